#pragma once
// The OBS set-up in question: its configuration and program folders, the
// settings file in use, the active scene collection and profile, and the
// newest log. Every examination, repair and live tool starts from this record.
#include <chrono>
#include <optional>
#include <string_view>
#include <string>

#include "basis/fehler.h"

namespace quorva::obs {

struct OBS {
  std::string Ordner;        // configuration folder (holds user.ini or global.ini, basic, logs)
  std::string Programm;      // program folder of the chosen installation (holds bin)
  std::string IniPfad;       // Ordner/user.ini or Ordner/global.ini
  std::string Sammlung;      // display name of the active scene collection
  std::string SammlungPfad;  // its JSON file; "" when none was found
  std::string Profil;        // folder name of the active profile; "" when none
  std::string ProfilPfad;    // that profile's basic.ini; "" without profile
  std::string LogPfad;       // newest log; "" when there is none
  std::chrono::system_clock::time_point LogZeit{};  // its modification time; zero when unknown
  std::string LogInhalt;     // a log handed in for viewing
  bool Ansicht = false;      // a handed-in log or backup is being viewed

  // The handed-in text, else the newest log's bytes as they are; "" on any failure.
  std::string LeseLog() const;
  // Starts OBS of the Programm folder and returns at once.
  Ergebnis<> StarteOBS() const;
};

// Configuration folder of the chosen installation: the remembered one, else
// RIREVEDUD_ORDNER, else the platform's standard OBS folder.
std::string obsOrdnerStandard();
// Program folder of the chosen installation: the remembered one, else
// RIREVEDUD_PROGRAMM, else the platform's standard program folder.
std::string obsProgrammStandard();

Ergebnis<OBS> FindeOBS();
// Builds the record for a configuration folder. Fails only when the folder is missing.
Ergebnis<OBS> FindeOBSIn(const std::string& ordner);

// The newest file of the folder whose lower-cased name ends with the
// extension (".json", ".txt"); "" when there is none.
std::string neuesteDatei(const std::string& ordner, std::string_view endung);

}  // namespace quorva::obs

namespace quorva::obs {

// Modification time of a path (following links); nullopt when its status cannot be read.
std::optional<std::chrono::system_clock::time_point> aenderungsZeit(const std::string& pfad);

}  // namespace quorva::obs
