// The plugin job: made here, run in this process when it has administrator
// rights, else by the built program as the second instance ("--plugins"),
// which trusts only a job file the first instance could have made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "plattform/prozesse.h"
#include "reparatur/plugins.h"
#include "hilfe/umgebung.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using test::SetzeUmgebung;
using test::TempOrdner;

std::string unter(const std::string& basis, const std::string& rel) {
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

bool gibts(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(zuPfad(p), ec));
}

void schreibe(const std::string& p, const std::string& inhalt) {
  fs::create_directories(zuPfad(p).parent_path());
  std::ofstream(zuPfad(p), std::ios::binary) << inhalt;
}

std::vector<std::string> eintraege(const std::string& ordner) {
  std::vector<std::string> aus;
  std::error_code ec;
  for (auto it = fs::directory_iterator(zuPfad(ordner), ec); it != fs::directory_iterator(); it.increment(ec))
    aus.push_back(pfadText(it->path().filename()));
  return aus;
}

const auto echterLaeufer = plattform::fuehreErhoehtAus;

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

TEST(PluginAuftrag, OhneReposUndNamenGeschiehtNichts) {
  JobUmgebung u;
  u.laeufer([](const plattform::Befehl&) { return 0; });
  auto r = AktualisierePlugins(u.obs, {}, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  EXPECT_TRUE(u.gestartet.empty());
  EXPECT_TRUE(eintraege(u.temp).empty());
}

TEST(PluginAuftrag, AlsAdministratorImProzessOhneZweiteInstanz) {
  JobUmgebung u;
  pluginAdmin = [] { return true; };
  u.laeufer([](const plattform::Befehl&) { return 0; });
  auto r = AktualisierePlugins(u.obs, {}, {"alt", "../obs64"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0], "alt entfernt (2 Teile in die Sicherung verschoben)");
  EXPECT_EQ((*r)[1], "✗ ../obs64");
  EXPECT_TRUE((*r)[2].starts_with("Alte Plugin-Dateien gesichert in: " + unter(u.daten, "Plugin-Sicherungen")))
      << (*r)[2];
  EXPECT_TRUE(u.gestartet.empty());
  EXPECT_TRUE(eintraege(u.temp).empty()) << "the job and download folders are removed";
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
}

// A job that put nothing into the backup folder does not name it: the folder
// was never made.
TEST(PluginAuftrag, OhneGesicherteDateienKeinSicherungsordner) {
  JobUmgebung u;
  pluginAdmin = [] { return true; };
  auto r = AktualisierePlugins(u.obs, {}, {"fehlt", "../obs64"});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, (std::vector<std::string>{"✗ fehlt: keine Dateien gefunden", "✗ ../obs64"}));
  EXPECT_FALSE(gibts(unter(u.daten, "Plugin-Sicherungen")));
}

TEST(PluginAuftrag, AuftragsdateiUndAufrufDerZweitenInstanz) {
  JobUmgebung u;
  pluginAdmin = [] { return false; };
  std::string gelesen, ordner;
  u.laeufer([&](const plattform::Befehl& b) -> Ergebnis<int> {
    gelesen = test::leseAlles(b.argumente.at(1));
    ordner = pfadText(zuPfad(b.argumente.at(1)).parent_path());
    return fehler("abgelehnt");
  });
  auto r = AktualisierePlugins(u.obs, {"a/b"}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Die Plugin-Updates brauchen Administratorrechte. Windows hat nicht zugestimmt, an den "
                            "Plugins wurde nichts geändert.");
  ASSERT_EQ(u.gestartet.size(), 1u);
  EXPECT_EQ(u.gestartet[0].programm, plattform::eigenesProgramm());
  ASSERT_EQ(u.gestartet[0].argumente.size(), 2u);
  EXPECT_EQ(u.gestartet[0].argumente[0], "--plugins");
  EXPECT_EQ(pfadText(zuPfad(ordner).parent_path()), u.temp);
  EXPECT_TRUE(pfadText(zuPfad(ordner).filename()).starts_with("rirevedud-plugins-"));
  EXPECT_EQ(u.gestartet[0].argumente[1], unter(ordner, "auftrag.json"));
  auto j = leseJson(gelesen);
  ASSERT_TRUE(j);
  std::string sicherung = (*j)["sicherung"].text();
  EXPECT_EQ(gelesen, schreibeJson(Json::objekt({{"repos", Json(std::vector<std::string>{"a/b"})},
                                                {"entfernen", nullptr},
                                                {"programm", u.prog},
                                                {"sicherung", sicherung},
                                                {"ergebnis", unter(ordner, "ergebnis.json")},
                                                {"sprache", "de"}}),
                                  jsonKompakt));
  EXPECT_TRUE(sicherung.starts_with(unter(u.daten, "Plugin-Sicherungen")));
  EXPECT_TRUE(eintraege(u.temp).empty());
}

TEST(PluginAuftrag, ErgebnisdateiFehltOderIstKeineListe) {
  for (std::string inhalt : {std::string(""), std::string(R"({"zeilen":["a"]})"), std::string(R"(["a",1])"),
                             std::string("kein json")}) {
    JobUmgebung u;
    pluginAdmin = [] { return false; };
    u.laeufer([&](const plattform::Befehl& b) -> Ergebnis<int> {
      if (!inhalt.empty()) schreibe(unter(pfadText(zuPfad(b.argumente[1]).parent_path()), "ergebnis.json"), inhalt);
      return 0;
    });
    setzeSpracheWert("en");
    auto r = AktualisierePlugins(u.obs, {}, {"alt"});
    ASSERT_FALSE(r) << inhalt;
    EXPECT_EQ(r.error().text, "The plugin installation did not report a result. Please check in OBS that everything starts.");
    EXPECT_TRUE(eintraege(u.temp).empty());
  }
}

// The built program as the second instance, started unelevated through the
// same runner interface: the job's language wins over the system's.
TEST(PluginAuftrag, ZweiteInstanzFuehrtDenAuftragAusUndMeldetInDerSpracheDesAuftrags) {
  JobUmgebung u;
  pluginAdmin = [] { return false; };
  u.laeufer([](const plattform::Befehl& b) -> Ergebnis<int> {
    plattform::Befehl echt = b;
    echt.programm = QUORVA_PROGRAMM;
    echt.umgebung = {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}};
    auto aus = plattform::fuehreAus(echt, std::chrono::seconds(60));
    if (!aus) return std::unexpected(aus.error());
    return aus->code;
  });
  setzeSpracheWert("en");
  auto r = AktualisierePlugins(u.obs, {}, {"alt", "a/b", "fehlt"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ((*r)[0], "alt removed (2 parts moved to the backup)");
  EXPECT_EQ((*r)[1], "✗ a/b");
  EXPECT_EQ((*r)[2], "✗ fehlt: no files found");
  EXPECT_TRUE((*r)[3].starts_with("Old plugin files backed up to: ")) << (*r)[3];
  std::string sicherung = (*r)[3].substr(std::string("Old plugin files backed up to: ").size());
  EXPECT_EQ(test::leseAlles(unter(sicherung, "entfernt-alt/alt.dll")), "dll");
  EXPECT_EQ(test::leseAlles(unter(sicherung, "entfernt-alt/plugins/alt/bin/64bit/alt.dll")), "neu");
  EXPECT_TRUE(eintraege(u.temp).empty());
}

// A job file someone else could have written: the second instance does
// nothing and writes no result file, and ends with 0.
TEST(PluginAuftrag, FremdeAuftraegeWerdenNichtAusgefuehrt) {
  JobUmgebung u;
  std::string ordner = unter(u.temp, "rirevedud-plugins-0815");
  std::string ergebnis = unter(ordner, "ergebnis.json");
  std::string sicherung = unter(u.daten, "Plugin-Sicherungen/x");
  auto job = [&](Json repos, std::string prog, std::string sich, std::string erg, std::string sprache) {
    return schreibeJson(Json::objekt({{"repos", std::move(repos)},
                                      {"entfernen", Json(std::vector<std::string>{"alt"})},
                                      {"programm", prog},
                                      {"sicherung", sich},
                                      {"ergebnis", erg},
                                      {"sprache", sprache}}),
                        jsonKompakt);
  };
  auto repos = [](std::vector<std::string> v) { return Json(std::move(v)); };
  struct Fall {
    std::string was, ordner, inhalt;
  };
  const Fall faelle[] = {
      {"folder not the program's", unter(u.temp, "anders"), job(nullptr, u.prog, sicherung, unter(u.temp, "anders/ergebnis.json"), "de")},
      {"result elsewhere", ordner, job(nullptr, u.prog, sicherung, unter(u.temp, "ergebnis.json"), "de")},
      {"result under another name", ordner, job(nullptr, u.prog, sicherung, unter(ordner, "x.json"), "de")},
      {"no result file", ordner, job(nullptr, u.prog, sicherung, "", "de")},
      {"program without OBS", ordner, job(nullptr, u.t.pfad(), sicherung, ergebnis, "de")},
      {"relative program", ordner, job(nullptr, "OBS Programm", sicherung, ergebnis, "de")},
      {"relative backup", ordner, job(nullptr, u.prog, "Sicherung", ergebnis, "de")},
      {"repo climbing", ordner, job(repos({"a/.."}), u.prog, sicherung, ergebnis, "de")},
      {"repo with three parts", ordner, job(repos({"a/b/c"}), u.prog, sicherung, ergebnis, "de")},
      {"repo with a query", ordner, job(repos({"a/b?x=1"}), u.prog, sicherung, ergebnis, "de")},
      {"odd language", ordner, job(nullptr, u.prog, sicherung, ergebnis, "fr")},
      {"repos not a list", ordner, job(Json("a/b"), u.prog, sicherung, ergebnis, "de")},
      {"not JSON", ordner, "kein json"},
  };
  for (const auto& f : faelle) {
    std::string datei = unter(f.ordner, "auftrag.json");
    schreibe(datei, f.inhalt);
    EXPECT_FALSE(leseAuftrag(datei)) << f.was;
    FuehreAuftragsDateiAus(datei);
    EXPECT_FALSE(gibts(unter(f.ordner, "ergebnis.json"))) << f.was;
    EXPECT_FALSE(gibts(unter(u.temp, "ergebnis.json"))) << f.was;
    EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll"))) << f.was;
    fs::remove_all(zuPfad(f.ordner));
  }
  // The accepted form of the same job, for contrast.
  std::string datei = unter(ordner, "auftrag.json");
  schreibe(datei, job(repos({"a.b/c_d-e"}), u.prog, sicherung, ergebnis, "en"));
  ASSERT_TRUE(leseAuftrag(datei));

  // Through the built program: exit 0 and nothing touched.
  schreibe(datei, job(nullptr, u.t.pfad(), sicherung, ergebnis, "de"));
  auto aus = plattform::fuehreAus({.programm = QUORVA_PROGRAMM, .argumente = {"--plugins", datei}}, std::chrono::seconds(60));
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->code, 0);
  EXPECT_FALSE(gibts(ergebnis));
  EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
  EXPECT_FALSE(gibts(unter(u.daten, "Plugin-Sicherungen")));
}

}  // namespace
}  // namespace quorva::reparatur
