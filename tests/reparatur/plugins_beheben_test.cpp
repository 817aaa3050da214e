// The repair engine's plugin step: the ticked release links and plugin names
// of all findings go into one job after the other changes, each repository
// once; its lines are charged to the findings that asked for them.
#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "analyse/behoben.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "obs/prozess.h"
#include "plattform/prozesse.h"
#include "reparatur/beheben.h"
#include "reparatur/plugins.h"
#include "reparatur/reparatur_hilfe.h"
#include "hilfe/testserver.h"
#include "hilfe/zip_bauen.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using analyse::Wahl;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

// One progress message as Behebe hands it to the callback, its kind and its text. The comparison
// lets the tests search the recorded messages with std::find.
struct Meldung {
  std::string art, text;
  bool operator==(const Meldung&) const = default;
};


// A fixable finding with a single change of the given kind. Each entry uses the same text for its
// first two fields, so a test can tick it with the very link or name it passed in.
analyse::Befund befund(std::string id, std::string art, std::vector<std::string> eintraege) {
  analyse::Befund b;
  b.ID = id;
  b.Titel = "Titel " + id;
  b.Behebbar = true;
  b.Aenderungen = {{.Art = std::move(art)}};
  for (auto& e : eintraege) b.Eintraege.push_back({e, e, "", true});
  return b;
}

class PluginsBeheben : public ::testing::Test {
 protected:
  // The order matters: the program file must exist and the remembered installation be forgotten
  // before FindeOBSIn runs, or rec.Programm would not be the folder of this test.
  void SetUp() override {
    fs::copy(test::fixturePfad("ordner"), zuPfad(t / "obs"), fs::copy_options::recursive);
    fs::create_directories(zuPfad(plattform::obsProgrammPfad(prog)).parent_path());
    std::ofstream(zuPfad(plattform::obsProgrammPfad(prog))) << "OBS";
    fs::create_directories(zuPfad(prog) / "obs-plugins" / "64bit");
    // The plugin exists in the program folder only, unlike in JobUmgebung, so its removal reports
    // one part instead of two.
    std::ofstream(zuPfad(prog) / "obs-plugins" / "64bit" / "alt.dll") << "alt";
    obs::vergissMerker();
    auto o = obs::FindeOBSIn(t / "obs");
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    ASSERT_EQ(rec.Programm, prog);
    // OBS counts as not running, whatever runs on the machine, so the repair can go ahead.
    obsLaeuft = [] { return false; };
    obsSchliessen = []() -> Ergebnis<bool> { return false; };
    // The real analysis runs on the copied fixture and the findings in dazu are appended. They are
    // read when the analysis is called, so a test can fill dazu after SetUp. A failed analysis is
    // passed on unchanged.
    untersuchung = [this](obs::OBS o, analyse::RegelnZeiger r) {
      auto u = analyse::Untersuche(o, r);
      if (u) u->first.insert(u->first.end(), dazu.begin(), dazu.end());
      return u;
    };
    // Both addresses point at the local servers: the API answers for the latest release, the web
    // server delivers its file and is also the host that plugin links must have.
    bau().githubApi = api.url();
    bau().githubWeb = web.url();
    api.s.Get("/repos/ich/gut/releases/latest", [this](const httplib::Request&, httplib::Response& res) {
      // Counts the release queries, which shows whether a repository was updated twice or not at
      // all.
      ++anfragen;
      res.set_content(schreibeJson(Json::objekt(
                          {{"tag_name", "2.0"},
                           {"assets", Json::liste({Json::objekt({{"name", "gut-windows-x64.zip"},
                                                                 {"browser_download_url", web.url("/gut.zip")}})})}})),
                      "application/json");
    });
    web.s.Get("/gut.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(quorva::test::zipAus({{"bin/64bit/gut.dll", "neu"}}), "application/zip");
    });
  }
  // These hooks are global and some hold a pointer to this fixture, so they must be put back
  // before it is destroyed; a later test would otherwise call into a dead object.
  void TearDown() override {
    untersuchung = analyse::Untersuche;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    pluginAdmin = plattform::istAdmin;
    pluginErhoeht = plattform::fuehreErhoehtAus;
    bau().githubApi = altApi;
    bau().githubWeb = altWeb;
    obs::vergissMerker();
  }
  BehebenAntwort behebe(const std::vector<Wahl>& w) {
    // Every message is recorded in the order it arrives, beside the lines that the answer itself
    // carries.
    return Behebe(rec, nullptr, w, [this](const std::string& a, const std::string& s) { meldungen.push_back({a, s}); });
  }
  // Built from the web server's address, because that is what githubWeb is set to during the test;
  // a link to another host is not taken for a plugin's page.
  std::string link(const std::string& repo) { return web.url("/" + repo + "/releases"); }

  // Declared first, since the members below build their paths from it; it is therefore also
  // destroyed last, after the environment variables are restored.
  TempOrdner t;
  std::string prog = t / "Programm";
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung programm{"RIREVEDUD_PROGRAMM", prog};
  SetzeUmgebung pd{"ProgramData", t / "ProgramData"};
  SetzeUmgebung tmp{"TMPDIR", t.pfad()};
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  quorva::test::TestServer api, web;
  // Taken while the fixture is constructed, before SetUp redirects the addresses, so that TearDown
  // can restore them.
  std::string altApi = bau().githubApi, altWeb = bau().githubWeb;
  obs::OBS rec;
  std::vector<analyse::Befund> dazu;
  std::vector<Meldung> meldungen;
  int anfragen = 0;
};

TEST_F(PluginsBeheben, EinAuftragNachAllenBefundenJedesRepoEinmalZeilenBeiDenBefunden) {
  pluginAdmin = [] { return true; };
  // The first and third finding share a repository. The second and third each hold one good and
  // one bad entry, to show that a finding counts as repaired only when all it asked for succeeded.
  dazu = {befund("t_updates", "plugins_aktualisieren", {link("ich/gut")}),
          befund("t_entfernen", "plugins_entfernen", {"alt", "../obs64"}),
          befund("t_noch_mal", "plugins_aktualisieren", {link("ich/gut"), "https://example.com/ich/gut"})};
  // "abtastrate" is not in dazu; it comes from the analysis of the fixture and stands for an
  // ordinary repair beside the plugin job.
  auto a = behebe({{"t_updates", {link("ich/gut")}},
                   {"t_entfernen", {"alt", "../obs64"}},
                   {"t_noch_mal", {link("ich/gut"), "https://example.com/ich/gut"}},
                   {"abtastrate", {}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  EXPECT_EQ(anfragen, 1) << "one repository, asked for twice, is updated once";
  ASSERT_GE(z.size(), 5u);
  // The bad link is reported where its finding runs; the plugin lines come
  // after every finding, the backup folder last.
  auto pos = [&](const std::string& s) { return std::find(z.begin(), z.end(), s) - z.begin(); };
  // pos gives z.size() for a line that is missing, which is why the positions are held against the
  // size before gut is used as an index.
  auto schlecht = pos("✗ „https://example.com/ich/gut“ ist keine GitHub-Seite eines Plugins, es wurde nichts geändert");
  auto abtast = std::find_if(z.begin(), z.end(), [](const std::string& s) { return s.starts_with("Profil: SampleRate"); }) - z.begin();
  auto gut = pos("✓ gut auf 2.0 aktualisiert");
  ASSERT_LT(schlecht, static_cast<long>(z.size()));
  ASSERT_LT(gut, static_cast<long>(z.size()));
  EXPECT_LT(schlecht, gut);
  // A missing sample rate line fails here too: its position would be z.size(), which is greater
  // than gut.
  EXPECT_LT(abtast, gut);
  // Ticked names of one finding come in no fixed order.
  EXPECT_EQ((std::set<std::string>{z[gut + 1], z[gut + 2]}),
            (std::set<std::string>{"alt entfernt (1 Teile in die Sicherung verschoben)", "✗ ../obs64"}));
  // The update line is followed by the two lines for the names, so the backup folder stands three
  // places after it.
  EXPECT_TRUE(z[gut + 3].starts_with("Alte Plugin-Dateien gesichert in: ")) << z[gut + 3];
  EXPECT_EQ(std::count(z.begin(), z.end(), "✓ gut auf 2.0 aktualisiert"), 1);
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(),
                      Meldung{"laeuft", "Plugins werden geladen und installiert (Windows fragt nach Adminrechten) …"}),
            meldungen.end());
  // The messages carry their outcome in the kind, "ok" or "fehler", and so lack the mark that
  // begins the same line among the steps.
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(), Meldung{"ok", "gut auf 2.0 aktualisiert"}), meldungen.end());
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(), Meldung{"fehler", "../obs64"}), meldungen.end());

  auto behoben = analyse::leseBehoben();
  EXPECT_TRUE(behoben.contains("t_updates"));
  EXPECT_FALSE(behoben.contains("t_entfernen")) << "one of its names failed";
  EXPECT_FALSE(behoben.contains("t_noch_mal")) << "one of its links names no repository";
  EXPECT_TRUE(behoben.contains("abtastrate"));
  // The archive held bin/64bit/gut.dll, and its content lands below a folder named after the
  // plugin in ProgramData, not in the program folder.
  EXPECT_TRUE(fs::exists(zuPfad(t / "ProgramData/obs-studio/plugins/gut/bin/64bit/gut.dll")));
  EXPECT_FALSE(fs::exists(zuPfad(prog) / "obs-plugins" / "64bit" / "alt.dll"));
}

// The refused prompt ends the plugin job only. The repair as a whole still succeeds, and the
// finding that has nothing to do with plugins is recorded as repaired.
TEST_F(PluginsBeheben, FehlgeschlagenerAuftragIstEineZeileUndStempeltKeinenPluginBefund) {
  pluginAdmin = [] { return false; };
  pluginErhoeht = [](const plattform::Befehl&) -> Ergebnis<int> { return fehler("abgelehnt"); };
  dazu = {befund("t_updates", "plugins_aktualisieren", {link("ich/gut")}),
          befund("t_entfernen", "plugins_entfernen", {"alt"})};
  auto a = behebe({{"t_updates", {link("ich/gut")}}, {"t_entfernen", {"alt"}}, {"abtastrate", {}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  const std::string zeile =
      "✗ Plugins: Die Plugin-Updates brauchen Administratorrechte. Windows hat nicht zugestimmt, an den Plugins "
      "wurde nichts geändert.";
  // Two findings asked for plugin work, but they share one job, so its failure is reported once
  // and not per finding.
  EXPECT_EQ(std::count(z.begin(), z.end(), zeile), 1);
  // Nothing was asked of the release server: the downloads belong to the job, which never ran.
  EXPECT_EQ(anfragen, 0);
  auto behoben = analyse::leseBehoben();
  EXPECT_FALSE(behoben.contains("t_updates"));
  EXPECT_FALSE(behoben.contains("t_entfernen"));
  EXPECT_TRUE(behoben.contains("abtastrate"));
  EXPECT_TRUE(fs::exists(zuPfad(prog) / "obs-plugins" / "64bit" / "alt.dll"));
}

}  // namespace
}  // namespace quorva::reparatur
