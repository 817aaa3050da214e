#pragma once
// Windows has no argument vector: a child gets one command line and splits it
// itself, almost always with the rules of CommandLineToArgvW and the C
// runtime. These pure functions build such a line from a vector so that every
// argument arrives exactly as given. They do not depend on the system, so the
// rules are tested everywhere.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plattform/prozesse.h"

namespace quorva::plattform {

// One argument as the child's parser reads it back: unchanged when it holds no
// blank, tab, line feed, vertical tab or double quote and is not empty;
// otherwise in double quotes, each quote escaped with a backslash and the
// backslashes before a quote (or before the closing quote) doubled.
std::string windowsArgument(std::string_view argument);

// The program name comes first and is read by other rules (no escapes, a
// quote only ends it), so it is quoted only when it holds a blank or tab.
std::string windowsProgramm(std::string_view programm);

// The whole command line: program, then every argument, separated by one blank.
std::string windowsKommandozeile(std::string_view programm, const std::vector<std::string>& argumente);

// Only the arguments, separated by one blank (for Start-Process -ArgumentList).
std::string windowsArgumente(const std::vector<std::string>& argumente);

// The longest command line a new Windows process can be given, in UTF-16
// code units with its closing null (CreateProcess's limit).
inline constexpr std::size_t windowsZeilenGrenze = 32767;
// The length of a UTF-8 text in UTF-16 code units, as Windows counts it.
std::size_t windowsLaenge(std::string_view utf8);

// The PowerShell text (for -Command) that starts a Befehl with administrator
// rights through Windows's prompt, waits for it and prints "OBSQ_CODE=" and
// its exit code.
std::string erhoehtSkript(const Befehl& befehl);
// The unelevated call that asks for the prompt and runs `befehl` elevated:
// hidden PowerShell with erhoehtSkript, in `befehl`'s environment. This is
// what fuehreErhoehtAus runs on Windows.
Befehl erhoehterAufruf(const Befehl& befehl);

// PowerShell run hidden with the script on its own command line as
// -EncodedCommand (UTF-16LE in Base64): no character of the script reaches a
// command line as itself, and nothing outside the command line is read.
Befehl psKodiertBefehl(std::string_view skript);

// The exit code of psStarter when the file's bytes are not the ones hashed
// (or cannot be read): nothing of the file ran.
inline constexpr int psSkriptVeraendert = 86;
// What the caller says in that case (without a full stop).
std::string psSkriptVeraendertText();
// The small script that reads `datei` once into memory, compares the SHA-256
// of those bytes with `sha256Hex` and runs those same bytes (without their
// UTF-8 byte-order mark); the file is never read again. Other bytes are not
// run: it says so on standard error and ends with psSkriptVeraendert.
std::string psStarter(std::string_view datei, std::string_view sha256Hex);
// How a script that may have to run elevated is run: psKodiertBefehl(skript)
// when its elevated start (erhoehterAufruf) fits on a Windows command line,
// else psKodiertBefehl(psStarter) for the file `datei`, which the caller
// writes with exactly the UTF-8 byte-order mark and `skript`. What runs with
// administrator rights is then always what the program wrote, whatever
// happens to the file meanwhile.
Befehl psSkriptBefehl(std::string_view skript, std::string_view datei);

// The rows of `tasklist /FO CSV /NH`: "name","pid",... per line. Lines that
// are no such row (the "no tasks" notice in any language) are skipped. The
// path stays empty; tasklist does not name it.
std::vector<Prozess> leseTasklistCsv(std::string_view ausgabe);

}  // namespace quorva::plattform
