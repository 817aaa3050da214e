#pragma once
// The OBS installations on this PC: the standard one and portable ones (a
// folder holding "bin" and "config" side by side), recognised from almost
// any path inside them, and the user's choice among them.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::obs {

struct Installation {
  std::string Art;       // "art": "normal" or "portable"
  std::string Programm;  // "programm": program folder; a portable installation's root
  std::string Ordner;    // "ordner": configuration folder
  std::string Name;      // "name"
  bool Laeuft = false;   // "laeuft"
  bool Aktiv = false;    // "aktiv"
  std::string LogZeit;   // "logZeit": newest log for the user; "" when none
};

Json installationJson(const Installation& i);

// Full paths of the running OBS programs. Replaceable.
extern std::function<std::vector<std::string>()> laufendeObsPfade;
// Start folders of the disk search. Replaceable.
extern std::function<std::vector<std::string>()> portableSuchorte;

// The portable installation a path points into (its root, bin folder,
// program file, config or config/obs-studio folder), when it is one.
std::optional<Installation> portableAus(std::string_view pfad);
// The root folder of the portable OBS a typed path stands for (the folder itself, its program file or
// program folder, "config" or "config/obs-studio"), before anything is checked on disk; "" for nothing.
std::string portableWurzel(std::string_view pfad);
// Roots of portable installations in the start folders and three levels below,
// until the time limit has passed.
std::vector<std::string> suchePortable(const std::vector<std::string>& start, std::chrono::milliseconds limit);
// The standard installation first (when its folder exists), then the portable
// ones. Updates the remembered roots and chooses a lone portable installation.
std::vector<Installation> FindeInstallationen(bool tief);
// Chooses the portable installation at the path, or the standard one for an empty path.
Ergebnis<Installation> WaehleInstallation(std::string_view pfad);
// The folder picker; "" when the user cancelled.
Ergebnis<std::string> ordnerDialog(std::string_view titel);

}  // namespace quorva::obs
