#pragma once
// Deep facts of the Windows scan: disk health and SMART counters, volume fill
// levels, TRIM, memory modules, ACPI temperatures, drivers not from
// Microsoft, the newest Windows update, hardware entries of the System event
// log, DNS and ping measurements, services and scheduled tasks of other
// programs, antivirus state, a DirectX user setting and the boot
// configuration. Gathered by the embedded script wintief.ps1 (it pings and
// waits, so it takes a while), or read from RIREVEDUD_WINTIEF_JSON. Only
// internal builds read them, and only for the deep scan.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva::windows {

// A "number or absent" is std::optional<long long>, a "flag or absent"
// std::optional<bool>. A missing text is empty, a missing list empty, a
// missing plain number 0, a missing plain flag false. GB values carry one
// decimal.
struct WinTief {
  bool SmartLesbar = false;  // the reliability counters of at least one disk could be read
  struct Platte {
    std::string Name, Art, Bus, Gesundheit, Status;  // Art: media type, "SSD" or a number
    double GroesseGB = 0;
    std::optional<long long> Temp, Verschleiss, LeseFehler, SchreibFehler, Stunden;
  };
  std::vector<Platte> Datentraeger;
  struct Laufwerk {
    std::string Buchstabe;
    double FreiGB = 0, GroesseGB = 0;
    std::string Dateisystem;
  };
  std::vector<Laufwerk> Laufwerke;
  std::string TrimRoh;  // fsutil behavior query DisableDeleteNotify
  struct RAMModul {
    std::string Platz;
    double GB = 0;
    long long Takt = 0, TaktAktiv = 0;  // rated and configured clock in MHz
    long long Typ = 0;                  // SMBIOS memory type: 26 DDR4, 34 DDR5
    std::string Hersteller, Teil;
  };
  std::vector<RAMModul> RAMModule;
  long long RAMPlaetze = 0;  // memory slots of the board
  bool TempLesbar = false;
  struct Zone {
    std::string Name;
    double C = 0;
  };
  std::vector<Zone> Temperaturen;
  struct Geraetetreiber {
    std::string Klasse, Name, Hersteller, Version, Datum;  // Datum: yyyy-MM-dd
  };
  std::vector<Geraetetreiber> Treiber;
  std::string LetztesUpdate, LetztesUpdateKB;  // yyyy-MM-dd and the HotFixID
  bool EreignisseLesbar = false;
  struct Gruppe {
    long long Id = 0;
    std::string Text;
    long long Anzahl = 0;
    std::string Letztes;  // yyyy-MM-dd HH:mm, local time
  };
  struct Ereignis {
    std::string Art;  // "whea", "kernelpower", "disk", "ntfs", "bluescreen", "gpu"
    long long Anzahl = 0;
    std::string Letztes;
    std::string Ids;
    std::vector<Gruppe> Details;
  };
  std::vector<Ereignis> Ereignisse;
  std::vector<std::string> DNS;
  std::optional<bool> DNSOk;
  std::optional<long long> DNSMs;
  struct Ping {
    std::string Ziel, Art;  // Art: "router" or "internet"
    long long Gesendet = 0, Angekommen = 0;
    double MittelMs = 0;
    long long MaxMs = 0;
  };
  std::vector<Ping> Pings;
  struct Dienst {
    std::string Name, Anzeige, Pfad;
  };
  std::vector<Dienst> Dienste;
  struct Aufgabe {
    std::string Name, Pfad, Ausloser;  // Ausloser: trigger class names joined by ","
  };
  std::vector<Aufgabe> Aufgaben;
  bool DefenderLesbar = false;
  std::optional<bool> Echtzeit;
  std::optional<long long> ScanTag;     // 0 every day, 1-7 a weekday, 8 never
  std::optional<long long> ScanMinute;  // minutes after midnight
  std::vector<std::string> Virenscanner;
  std::string DXEinstellung;  // DirectXUserGlobalSettings, "Key=Value;" pairs
  std::string BCDRoh;         // bcdedit /enum {current}
};

// The host the script resolves for the DNS test; the DNS findings name it.
inline constexpr std::string_view tiefTestHost = "twitch.tv";

// The facts as the script's JSON object; nullopt for anything else (a
// byte-order mark, invalid UTF-8, a value of the wrong type, a fraction or an
// out-of-range value where a whole number belongs): all or nothing. Keys
// match exactly, else ignoring letter case; null is absent.
std::optional<WinTief> leseWinTiefJson(std::string_view json);
// Internal builds only: reads RIREVEDUD_WINTIEF_JSON when set, else runs the
// script; nullopt when there are no facts. The script pings two targets 20
// times each (up to 44 seconds alone) and reads the event log; past the time
// limit it is ended, so that a hung PowerShell cannot hold the scan (and the
// operation lock) for ever.
inline constexpr std::chrono::seconds tiefZeitlimit{180};
std::optional<WinTief> LeseWinTief(std::chrono::milliseconds zeitlimit = tiefZeitlimit);

// A disk's health text is healthy: empty, "healthy" or "0" after trimming,
// in any letter case.
bool gesund(std::string_view gesundheit);

}  // namespace quorva::windows
