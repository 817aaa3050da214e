#pragma once
// The PC checks: old graphics driver and BIOS, a power plan that saves
// energy, Game Bar background recording, Windows 10 and little free space on
// the recording drive, all from the PC facts (system.h) of the context. Two
// of them are fixed directly by SystemAendern, without backup or journal:
// the user switches back in Windows' own settings.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "basis/fehler.h"
#include "plattform/prozesse.h"

namespace quorva::windows {

// Windows' public power-plan GUIDs.
inline constexpr std::string_view planHoechstleistung = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view planUltimativ = "e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr std::string_view planEnergiesparen = "a1841308-3541-4fab-bc81-f71556f20b4a";

// Each returns nothing when the context has no PC facts (or, for the
// free-space check, no profile settings).
std::vector<analyse::Befund> pruefeTreiber(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeBIOS(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeEnergieplan(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeGameDVR(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWindows(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeSpeicherplatz(const analyse::Kontext& k);

// The command lines of the two direct fixes ("system_gamedvr",
// "system_energieplan"): hidden, no working folder, no extra environment.
plattform::Befehl gameDvrBefehl();
plattform::Befehl energieplanBefehl();

// How SystemAendern runs a command: plattform::fuehreAus unless a test
// replaces it. Neither fix needs administrator rights (both change the
// current user's settings), so there is no elevated runner.
using Laeufer = std::function<Ergebnis<plattform::Ausgabe>(const plattform::Befehl&, std::chrono::milliseconds)>;
extern Laeufer systemLaeufer;
inline constexpr std::chrono::seconds aenderungsZeitlimit{90};

// Carries out a direct fix. The result line on success; a run that fails to
// start or ends with a non-zero code gives the error "line: output" (the
// tool's standard and error output together, trimmed). Other kinds: "".
Ergebnis<std::string> SystemAendern(std::string_view art);

}  // namespace quorva::windows
