#pragma once
// PC facts that OBS's own files do not hold: BIOS and mainboard, graphics
// drivers, Windows version, power plan, two registry values, processes,
// autostart entries, audio recording devices and drives. Gathered by the
// embedded script pc_fakten.ps1, or read from RIREVEDUD_SYSTEM_JSON.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva::windows {

struct SystemInfo {
  struct Bios {
    std::string Hersteller, Version, Datum;
  } BIOS;
  struct Brett {
    std::string Hersteller, Produkt;
  } Board;
  struct GPU {
    std::string Name, Version, Datum;
  };
  std::vector<GPU> GPUs;
  struct System {
    std::string Name, Build;
  } OS;
  std::string Energieplan;
  std::optional<long long> KameraTeilen;
  std::optional<long long> GameDVR;
  std::vector<std::string> Prozesse;
  struct Aufnahmegeraet {
    std::string ID, Name, Geraet;
    bool Aktiv = false;
  };
  std::vector<Aufnahmegeraet> Aufnahmegeraete;
  struct Autostarteintrag {
    std::string Ort, Name, Befehl;
  };
  std::vector<Autostarteintrag> Autostart;
  struct Laufwerk {
    std::string Name;
    double Frei = 0, Belegt = 0;
  };
  std::vector<Laufwerk> Laufwerke;
};

// The facts as the script's JSON object; nullopt when it is no object of this shape.
std::optional<SystemInfo> leseSystemJson(std::string_view json);
// Runs the script (or reads RIREVEDUD_SYSTEM_JSON); nullopt when there are no facts.
// The script gets a time limit so that a hung PowerShell cannot hold an
// examination (and the operation lock) for ever.
std::optional<SystemInfo> LeseSystem();

// The raw output of one facts script: the file the environment variable names
// when it is set, else the embedded script run in a hidden PowerShell for at
// most `zeitlimit` (without the byte-order mark PowerShell may put in front).
// Empty when there is nothing to read.
std::string faktenBytes(const char* variable, std::string_view skriptName, std::chrono::milliseconds zeitlimit);
inline constexpr std::chrono::seconds systemZeitlimit{90};

// Age of a "yyyy-MM-dd" date in months (days / 30.4); -1 when it does not parse.
double alterMonate(std::string_view datum);

}  // namespace quorva::windows
