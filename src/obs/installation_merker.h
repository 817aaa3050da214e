#pragma once
// The remembered installation choice ("installation.json" in the data folder):
// which OBS the program examines and repairs. Read from disk once per process;
// from then on the cached value is the truth, replaced whole by every save.
#include <optional>
#include <string>
#include <vector>

namespace quorva::obs {

struct installationsMerker {
  std::string Programm;  // program folder of the chosen installation; "" for the standard one
  std::string Ordner;    // configuration folder of the chosen installation; "" for the standard one
  std::string Art;       // "portable" or ""
  std::optional<std::vector<std::string>> Bekannt;  // roots of every portable installation seen; null when never set
};

std::string installationsDatei();
// The remembered choice (a copy; change it and save it with speichereMerker).
installationsMerker ladeMerker();
// Replaces the cached choice and writes the file; write errors are ignored.
void speichereMerker(const installationsMerker& wahl);
installationsMerker gewaehlteInstallation();
bool istPortabel();
// Plugin folder of the newer layout: <ordner>/plugins for a chosen portable
// installation, else <ProgramData>/obs-studio/plugins.
std::string pluginZusatzOrdner();
// The ProgramData folder ("C:\ProgramData" when the variable is empty on Windows).
std::string programData();

// The file's exact form: two-blank indentation, all four keys, no line end.
std::string merkerJson(const installationsMerker& wahl);
// Forgets the cache (tests: a new "process").
void vergissMerker();

}  // namespace quorva::obs
