#pragma once
// The power plans of a PC as the powercfg lines of recorded Windows-change
// scripts leave them: which plan is active, and the plugged-in value of USB
// selective suspend each plan holds.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "windows/planung.h"

namespace quorva::test {

struct Energieplaene {
  std::string aktiv;
  std::map<std::string, std::string> usbNetz;  // plan GUID -> index as written
};

// Plays every "powercfg /setactive" and "powercfg /setacvalueindex" line of
// the scripts, in order, on a PC whose active plan is `aktiv`.
inline Energieplaene spielePowercfg(std::string aktiv, const std::vector<std::string>& skripte) {
  Energieplaene p{std::move(aktiv), {}};
  auto plan = [&](const std::string& name) { return name == "SCHEME_CURRENT" ? p.aktiv : name; };
  for (const std::string& skript : skripte) {
    std::istringstream zeilen(skript);
    for (std::string zeile; std::getline(zeilen, zeile);) {
      std::istringstream w(zeile);
      std::string befehl, art, ziel, gruppe, einstellung, wert;
      w >> befehl >> art >> ziel;
      if (befehl != "powercfg") continue;
      if (art == "/setactive") p.aktiv = plan(ziel);
      if (art == "/setacvalueindex" && (w >> gruppe >> einstellung >> wert) && gruppe == windows::usbGruppeGuid &&
          einstellung == windows::usbSparenGuid)
        p.usbNetz[plan(ziel)] = wert;
    }
  }
  return p;
}

}  // namespace quorva::test
