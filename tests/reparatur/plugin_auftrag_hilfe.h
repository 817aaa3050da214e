#pragma once
// The plugin job's test environment: an OBS program folder with one plugin
// in both layouts, a temporary folder with a blank and a quote in its name,
// the data folder, and the first instance's form of a job.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "hilfe/signatur.h"
#include "hilfe/umgebung.h"
#include "obs/installation_merker.h"
#include "plattform/prozesse.h"
#include "reparatur/plugins.h"

namespace quorva::reparatur::pluginjob {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

inline std::string unter(const std::string& basis, const std::string& rel) {
  fs::path p = zuPfad(basis);
  std::size_t pos = 0;
  while (pos <= rel.size()) {
    auto s = rel.find('/', pos);
    if (s == std::string::npos) s = rel.size();
    if (s > pos) p /= zuPfad(rel.substr(pos, s - pos));
    pos = s + 1;
  }
  return pfadText(p);
}

inline bool gibts(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(zuPfad(p), ec));
}

inline void schreibe(const std::string& p, const std::string& inhalt) {
  fs::create_directories(zuPfad(p).parent_path());
  std::ofstream(zuPfad(p), std::ios::binary) << inhalt;
}

inline std::vector<std::string> eintraege(const std::string& ordner) {
  std::vector<std::string> aus;
  std::error_code ec;
  for (auto it = fs::directory_iterator(zuPfad(ordner), ec); it != fs::directory_iterator(); it.increment(ec))
    aus.push_back(pfadText(it->path().filename()));
  return aus;
}

inline const auto echterLaeufer = plattform::fuehreErhoehtAus;

// An OBS program folder with one plugin in both layouts, the temporary
// folder (with a blank and a quote in its name) and the data folder.
struct JobUmgebung {
  TempOrdner t;
  std::string prog = t / "OBS Programm";
  std::string temp = t / "Temp mit 'Quote";
  std::string programData = t / "ProgramData";
  std::string daten = t / "Daten";
  SetzeUmgebung tmp{"TMPDIR", temp};
  SetzeUmgebung tmpWin{"TEMP", temp};
  SetzeUmgebung tmpWin2{"TMP", temp};
  SetzeUmgebung pd{"ProgramData", programData};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", unter(daten, "Sicherungen")};
  obs::OBS obs;
  std::vector<plattform::Befehl> gestartet;
  JobUmgebung() {
    obs::vergissMerker();
    fs::create_directories(zuPfad(temp));
    schreibe(plattform::obsProgrammPfad(prog), "OBS");
    schreibe(unter(prog, "obs-plugins/64bit/alt.dll"), "dll");
    schreibe(unter(programData, "obs-studio/plugins/alt/bin/64bit/alt.dll"), "neu");
    obs.Programm = prog;
  }
  ~JobUmgebung() {
    obs::vergissMerker();
    pluginAdmin = plattform::istAdmin;
    pluginErhoeht = echterLaeufer;
  }
  // A stand-in for the elevated runner that records and answers.
  void laeufer(std::function<Ergebnis<int>(const plattform::Befehl&)> f) {
    pluginErhoeht = [this, f](const plattform::Befehl& b) {
      gestartet.push_back(b);
      return f(b);
    };
  }
};

// A job of the first instance's form that removes the plugin "alt".
inline std::string job(Json repos, const std::string& prog, const std::string& sich, const std::string& erg,
                const std::string& sprache) {
  return schreibeJson(Json::objekt({{"repos", std::move(repos)},
                                    {"entfernen", Json(std::vector<std::string>{"alt"})},
                                    {"programm", prog},
                                    {"sicherung", sich},
                                    {"ergebnis", erg},
                                    {"sprache", sprache}}),
                      jsonKompakt);
}

// Signed rules that name one plugin's repository, "a.b/c_d-e".
inline std::string regelnMitRepo(const quorva::test::TestSchluessel& schluessel) {
  return schluessel.umschlag(R"({"plugins":[{"name":"C","link":")" + bau().githubWeb + R"(/a.b/c_d-e/releases"}]})");
}

}  // namespace quorva::reparatur::pluginjob
