#pragma once
// Backups of the whole OBS configuration folder as zip archives in the backup
// folder: made and proven complete, listed with the backup zips found on the
// desktop, unpacked without letting an entry escape, and restored after a
// safety backup of the current state.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"
#include "obs/obs.h"

namespace quorva::obs {

struct Sicherung {
  std::string Datei;    // "datei": file name
  std::string Name;     // "name": display name, the file name as well
  std::string Zeit;     // "zeit": modification time for the user
  std::string Grund;    // "grund": archive comment, or the desktop note
  std::string Groesse;  // "groesse": size text
  bool Extern = false;  // "extern" (left out when false): on the desktop, examine only
  std::string pfad;     // full path (not sent)
  std::chrono::system_clock::time_point zeitpunkt{};  // sort key (not sent)
};

Json sicherungJson(const Sicherung& s);

// Folder names whose subtrees never go into a backup (browser caches, crash
// dumps, updates). Compared exactly with every folder's base name.
inline constexpr std::string_view nichtSichern[] = {"Cache",        "Code Cache", "GPUCache",      "blob_storage",
                                                    "Service Worker", "DawnCache", "GrShaderCache", "ShaderCache",
                                                    "crashes",      "updates"};

// "OBS-Sicherung-YYYY-MM-DD_HH-MM-SS.zip" of a local time.
std::string sicherungsName(std::chrono::system_clock::time_point zeit);

// Backs up obs.Ordner; returns the archive's path.
Ergebnis<std::string> ErstelleSicherung(const OBS& obs, std::string_view grund);
std::vector<Sicherung> ListeSicherungen();
std::vector<std::string> desktopOrdner();
std::string groesse(std::uint64_t bytes);

struct GefundeneSicherung {
  std::string pfad;
  bool extern_ = false;
};
Ergebnis<GefundeneSicherung> SicherungsPfad(std::string_view datei);

// Limits of one unpacking; an archive beyond them is refused before anything is written.
struct EntpackGrenzen {
  std::uint64_t maxEintraege = 100'000;
  std::uint64_t maxBytes = 4ull << 30;
  std::uint64_t verhaeltnisAb = 1u << 20;  // entries from this size on must not pack tighter than:
  std::uint64_t maxVerhaeltnis = 200;
};
// Unpacks into the folder. Entries that would land outside it, on it, or
// through a symbolic link are skipped; links are never followed or made.
Ergebnis<> Entpacke(const std::string& archiv, const std::string& ziel, const EntpackGrenzen& grenzen = {});

struct Wiederherstellung {
  std::string sicherheitsKopie;  // path of the backup made before; "" when none was made
  Ergebnis<> ergebnis;
};
// Restores a listed backup over obs.Ordner after backing up the current state.
Wiederherstellung StelleWiederHer(const OBS& obs, std::string_view datei);

}  // namespace quorva::obs
