#include "obs/installation.h"

#include <gtest/gtest.h>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/installation_merker.h"
#include "obs/obs_hilfe.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;
using test::SetzeUmgebung;
using test::TempOrdner;

// A private data folder, standard folder and process list.
struct Umfeld {
  TempOrdner t;
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung ordner{"RIREVEDUD_ORDNER", t / "standard/obs-studio"};
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  std::vector<std::string> laufend;
  Umfeld() {
    vergissMerker();
    setzeSpracheWert("en");
    laufendeObsPfade = [this] { return laufend; };
    portableSuchorte = [this] { return std::vector<std::string>{t / "heim"}; };
  }
  ~Umfeld() {
    vergissMerker();
    setzeSpracheWert("de");
    laufendeObsPfade = [] {
      std::vector<std::string> p;
      if (auto l = plattform::prozesseNamens(plattform::obsBildName()))
        for (auto& x : *l) p.push_back(x.pfad);
      return p;
    };
  }
  // A portable OBS: root/bin/<program> and root/config/obs-studio.
  std::string portabel(const std::string& rel) {
    fs::path w = zuPfad(t / rel);
    test::schreibe(zuPfad(plattform::obsProgrammPfad(pfadText(w))), "");
    fs::create_directories(w / "config" / "obs-studio");
    return pfadText(w);
  }
  std::string merkerDatei() { return test::lies(zuPfad(t / "daten/installation.json")); }
};

// The configuration folder of a portable OBS, as the program writes it.
std::string konfigVon(const std::string& wurzel) { return pfadText(zuPfad(wurzel) / "config" / "obs-studio"); }

TEST(Installation, SchreibweisenEinesPfads) {
  Umfeld u;
  std::string w = u.portabel("OBS Portable");
  std::string prog = plattform::obsProgrammPfad(w);
  std::string bin = pfadText(zuPfad(prog).parent_path());
  std::string gross = bin;
  for (std::size_t i = w.size(); i < gross.size(); ++i) gross[i] = static_cast<char>(std::toupper(gross[i]));
  std::string rueck = w + "/config/obs-studio";
  std::replace(rueck.begin(), rueck.end(), '/', '\\');
  const std::string schreibweisen[] = {w, "  " + w + "/  ", "\"" + bin + "\"", prog, w + "/config",
                                       rueck, w + "/config/obs-studio/", gross, w + "/./bin/../config"};
  for (const auto& s : schreibweisen) {
    auto i = portableAus(s);
    ASSERT_TRUE(i) << s;
    EXPECT_EQ(i->Programm, w) << s;
    EXPECT_EQ(i->Ordner, konfigVon(w)) << s;
    EXPECT_EQ(i->Name, "Portable: " + w) << s;
    EXPECT_EQ(i->Art, "portable");
    EXPECT_FALSE(i->Aktiv);
  }
  // Program without config, config without program, nothing at all.
  test::schreibe(zuPfad(plattform::obsProgrammPfad(u.t / "nurbin")), "");
  fs::create_directories(zuPfad(u.t / "nurconfig/config/obs-studio"));
  for (const std::string& s : {u.t / "nurbin", u.t / "nurconfig", std::string("  "), std::string("\"\""),
                               std::string("."), u.t / "fehlt"})
    EXPECT_FALSE(portableAus(s)) << s;
}

TEST(Installation, PortablesObsAnDerWurzelEinesLaufwerks) {
  // A portable OBS unpacked straight onto a stick: its root is the drive's root, never the drive-relative "E:".
  struct Fall {
    const char* eingabe;
    const char* wurzel;
  };
#ifdef _WIN32
  const Fall faelle[] = {{"E:\\", "E:\\"}, {"E:", "E:\\"}, {"E:/", "E:\\"}, {"\"E:\\\"", "E:\\"},
                         {"E:\\bin\\64bit\\obs64.exe", "E:\\"}, {"E:\\bin\\64bit", "E:\\"},
                         {"e:\\config\\obs-studio", "e:\\"}, {"E:\\config", "E:\\"}, {"E:\\OBS\\config", "E:\\OBS"}};
  EXPECT_EQ(plattform::obsProgrammPfad("E:\\"), "E:\\bin\\64bit\\obs64.exe");
#else
  const Fall faelle[] = {{"/", "/"}, {"/bin/obs", "/"}, {"/config/obs-studio", "/"}, {"/media/stick/config", "/media/stick"}};
#endif
  for (const Fall& f : faelle) EXPECT_EQ(portableWurzel(f.eingabe), f.wurzel) << f.eingabe;
}

TEST(Installation, OhneMerkerIstStandardAktiv) {
  Umfeld u;
  fs::create_directories(zuPfad(u.t / "standard/obs-studio/logs"));
  test::schreibe(zuPfad(u.t / "standard/obs-studio/logs/a.txt"), "log");
  auto liste = FindeInstallationen(false);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].Art, "normal");
  EXPECT_EQ(liste[0].Name, "Installed OBS");
  EXPECT_EQ(liste[0].Ordner, u.t / "standard/obs-studio");
  EXPECT_EQ(liste[0].Programm, plattform::obsProgrammStandardOrdner());
  EXPECT_TRUE(liste[0].Aktiv);
  EXPECT_FALSE(liste[0].Laeuft);
  EXPECT_FALSE(liste[0].LogZeit.empty());
  EXPECT_FALSE(fs::exists(zuPfad(u.t / "daten/installation.json")));  // nothing changed, nothing written
}

TEST(Installation, EinzigePortableWirdGewaehlt) {
  Umfeld u;
  std::string w = u.portabel("heim/Desktop/OBS");
  auto liste = FindeInstallationen(true);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].Programm, w);
  EXPECT_TRUE(liste[0].Aktiv);
  auto m = ladeMerker();
  EXPECT_EQ(m.Art, "portable");
  EXPECT_EQ(m.Ordner, konfigVon(w));
  EXPECT_EQ(m.Bekannt, std::vector<std::string>{w});
  // Written to disk: a new process finds the same choice.
  vergissMerker();
  EXPECT_EQ(ladeMerker().Programm, w);
  EXPECT_NE(u.merkerDatei().find("\"art\": \"portable\""), std::string::npos);
}

TEST(Installation, LaufendePortableUndVerschwundene) {
  Umfeld u;
  fs::create_directories(fs::path(u.t / "standard/obs-studio"));
  std::string a = u.portabel("a/OBS");
  std::string b = u.portabel("b/OBS");
  // A running portable OBS that is not known yet.
  u.laufend = {plattform::obsProgrammPfad(a)};
  auto liste = FindeInstallationen(false);
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].Art, "normal");
  EXPECT_FALSE(liste[0].Laeuft);
  EXPECT_TRUE(liste[0].Aktiv);
  EXPECT_EQ(liste[1].Programm, a);
  EXPECT_TRUE(liste[1].Laeuft);
  EXPECT_FALSE(liste[1].Aktiv);
  EXPECT_EQ(ladeMerker().Bekannt, std::vector<std::string>{a});

  // Choose b; then b's folder goes away: standard again, and b leaves the known roots.
  ASSERT_TRUE(WaehleInstallation(b));
  EXPECT_EQ(ladeMerker().Bekannt, (std::vector<std::string>{a, b}));
  u.laufend.clear();
  liste = FindeInstallationen(false);
  EXPECT_TRUE(liste[2].Aktiv);
  fs::remove_all(fs::path(b).parent_path());
  vergissMerker();
  liste = FindeInstallationen(false);
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_TRUE(liste[0].Aktiv);
  EXPECT_EQ(ladeMerker().Bekannt, std::vector<std::string>{a});

  // The standard OBS running from another folder shows as the standard one.
  u.laufend = {"/opt/obs-anders/bin/obs"};
  liste = FindeInstallationen(false);
  EXPECT_TRUE(liste[0].Laeuft);
  EXPECT_FALSE(liste[1].Laeuft);
  u.laufend = {"/opt/obs-anders/bin/obs", plattform::obsProgrammPfad(a)};
  liste = FindeInstallationen(false);
  EXPECT_FALSE(liste[0].Laeuft);
  EXPECT_TRUE(liste[1].Laeuft);
}

TEST(Installation, Waehlen) {
  Umfeld u;
  std::string w = u.portabel("p/OBS");
  auto r = WaehleInstallation(u.t / "p");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "There is no portable OBS in this folder. Pick the folder that contains the subfolders “bin” and “config”.");
  EXPECT_FALSE(fs::exists(u.t / "daten/installation.json"));
  r = WaehleInstallation(" \"" + w + "/config\" ");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Aktiv);
  EXPECT_EQ(r->Programm, w);
  EXPECT_TRUE(istPortabel());
  ASSERT_TRUE(WaehleInstallation(w));  // the root is not added twice
  EXPECT_EQ(ladeMerker().Bekannt, std::vector<std::string>{w});
  r = WaehleInstallation("  ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Art, "normal");
  EXPECT_EQ(r->Name, "Installed OBS");
  EXPECT_TRUE(r->Aktiv);
  auto m = ladeMerker();
  EXPECT_EQ(m.Ordner, "");
  EXPECT_EQ(m.Art, "");
  EXPECT_EQ(m.Bekannt, std::vector<std::string>{w});
  EXPECT_EQ(schreibeJson(installationJson(*r), jsonKompakt),
            R"({"art":"normal","programm":"","ordner":"","name":"Installed OBS","laeuft":false,"aktiv":true,"logZeit":""})");
}

TEST(Installation, SucheMitGrenzen) {
  Umfeld u;
  fs::path h = zuPfad(u.t / "heim");
  std::string tief = u.portabel("heim/1/2/3/OBS");  // four levels down: too deep
  std::string ok = u.portabel("heim/1/2/OBS");
  u.portabel("heim/Windows/OBS");
  u.portabel("heim/.versteckt/OBS");
  u.portabel("heim/node_modules/OBS");
  fs::create_directories(h / "link");
#ifndef _WIN32
  // A link back into the searched tree is not followed. (The standard
  // library here makes no links on Windows.)
  fs::create_directory_symlink(h / "1", h / "link" / "zu");
#endif
  std::string direkt = u.portabel("heim/direkt");
  auto gefunden = suchePortable({pfadText(h), pfadText(h / "direkt")}, std::chrono::seconds(4));
  std::sort(gefunden.begin(), gefunden.end());
  EXPECT_EQ(gefunden, (std::vector<std::string>{ok, direkt}));
  (void)tief;

  // The deadline is tested on entering each folder: a clock that moves one
  // second per reading lets the search enter two folders within two seconds.
  long lesungen = 0;
  uhr::ersetze({.stetig = [&] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++lesungen); }});
  EXPECT_EQ(suchePortable({pfadText(h / "leer1"), pfadText(h / "leer2"), direkt}, std::chrono::seconds(2)),
            std::vector<std::string>{});
  lesungen = 0;
  EXPECT_EQ(suchePortable({pfadText(h / "leer1"), direkt}, std::chrono::seconds(2)), std::vector<std::string>{direkt});
  uhr::ersetze({});
}

TEST(Installation, OrdnerDialogAbbruch) {
  // The picker is the platform's; without a display it fails with the fixed text.
  SetzeUmgebung keinDisplay{"DISPLAY", std::nullopt};
  SetzeUmgebung keinWayland{"WAYLAND_DISPLAY", std::nullopt};
  setzeSpracheWert("en");
  auto r = ordnerDialog("Pick");
  setzeSpracheWert("de");
  if (!r) EXPECT_EQ(r.error().text, "The folder picker could not be opened.");
  else EXPECT_EQ(*r, "");
}

}  // namespace
}  // namespace quorva::obs
