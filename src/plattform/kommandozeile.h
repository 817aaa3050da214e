#pragma once
// Windows has no argument vector: a child gets one command line and splits it
// itself, almost always with the rules of CommandLineToArgvW and the C
// runtime. These pure functions build such a line from a vector so that every
// argument arrives exactly as given. They do not depend on the system, so the
// rules are tested everywhere.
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

// The rows of `tasklist /FO CSV /NH`: "name","pid",... per line. Lines that
// are no such row (the "no tasks" notice in any language) are skipped. The
// path stays empty; tasklist does not name it.
std::vector<Prozess> leseTasklistCsv(std::string_view ausgabe);

}  // namespace quorva::plattform
