#pragma once
// Processes: the operating system's part of finding, ending and starting
// programs. Every child is started from an argument vector, never through a
// shell, so no outside text can change what runs.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/fehler.h"

namespace quorva::plattform {

struct Prozess {
  long pid = 0;
  std::string name;  // image name as the system lists it ("obs64.exe" / "obs")
  std::string pfad;  // full path of the executable; "" when the system does not say
};

// OBS's image name on this system and its executable below a program folder.
std::string obsBildName();
std::string obsProgrammPfad(const std::string& programmOrdner);

// Running processes with this image name (case-insensitive where the system is).
Ergebnis<std::vector<Prozess>> prozesseNamens(std::string_view bildName);
// Asks every process with this image name to end (SIGINT / taskkill), or
// ends it at once when erzwingen holds (SIGKILL / taskkill /F).
Ergebnis<> beendeProzesse(std::string_view bildName, bool erzwingen);
// Ends every process of this program (its name without ".exe") at once,
// together with everything each of them started: taskkill /F /T /IM name.exe
// on Windows, SIGKILL to each and its descendants elsewhere. None running is
// success. A name that is empty or holds a wildcard or a path (*, ?, /, \)
// is refused: taskkill would read it as a pattern.
Ergebnis<> beendeMitKindern(std::string_view programmName);
// Not empty, and no *, ?, / or \ in it.
inline bool istProgrammName(std::string_view name) {
  return !name.empty() && name.find_first_of("*?/\\") == std::string_view::npos;
}

struct Befehl {
  std::string programm;                  // a path, or a name looked up on PATH
  std::vector<std::string> argumente;    // without the program itself
  std::string ordner;                    // working folder; "" = the current one
  std::vector<std::pair<std::string, std::string>> umgebung;  // added to the environment
  bool versteckt = true;                 // no window, no console (Windows); no effect elsewhere
};

// Starts and does not wait. Errors only when the program could not be started.
Ergebnis<> starteLosgeloest(const Befehl& befehl);

struct Ausgabe {
  int code = -1;
  std::string aus;     // standard output
  std::string fehler;  // standard error
};
// Runs and waits, capturing both outputs; standard input is empty. Past the
// time limit the child and everything it started are killed and the call
// fails. A program ended by a signal reports 128 + the signal number as its
// code. Output that programs started by the child keep open is read only for a
// short moment after the child itself has ended.
Ergebnis<Ausgabe> fuehreAus(const Befehl& befehl, std::chrono::milliseconds zeitlimit = std::chrono::seconds(60));

// What a console program wrote, as UTF-8: on Windows console tools write in
// the OEM code page (the one cmd shows); elsewhere the bytes stay as they are.
std::string ausKonsole(std::string_view bytes);

// Runs with administrator rights and waits for the end; Ergebnis is the exit
// code. Where the system has no such prompt this fails with a plain reason.
Ergebnis<int> fuehreErhoehtAus(const Befehl& befehl);
// The same with a time limit that includes the time the user spends at the
// prompt; past it the waiting ends with an error (the elevated program itself
// is beyond this process's reach and may go on).
Ergebnis<int> fuehreErhoehtAusBis(const Befehl& befehl, std::chrono::milliseconds zeitlimit);

// PowerShell, reg and the registry are there: this is Windows. Elsewhere the
// program's scripted Windows changes are not possible at all, and neither is
// swapping in the program file the maker publishes (a Windows program).
bool windowsWerkzeuge();

// The process runs with administrator rights.
bool istAdmin();
// Full path of this program's own executable.
std::string eigenesProgramm();
// This process's id as the system's process lists show it.
long eigeneProzessId();
// This program's arguments (without the program itself) in UTF-8. On Windows
// main's argv is in the ANSI code page, which cannot hold every file name;
// the arguments are read from the wide command line instead.
std::vector<std::string> eigeneArgumente(int argc, char** argv);

}  // namespace quorva::plattform
