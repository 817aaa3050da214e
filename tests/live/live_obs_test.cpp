// The live measurements against a real OBS with obs-websocket under Xvfb.
#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "basis/uhr.h"
#include "hilfe/echtes_obs.h"
#include "live/kamera.h"
#include "live/routen.h"
#include "live/stand.h"
#include "live/ton.h"
#include "live/ws.h"
#include "live/zerlegen.h"
#include "shell/app.h"

namespace quorva::live {
namespace {

// One OBS for the whole suite: starting it takes seconds.
class EchtesObsTest : public ::testing::Test {
 protected:
  // A failed start is not reported here: the text is kept and obs stays null, so that SetUp can
  // fail each test with the reason. If OBS is not installed, nothing is started and SetUp skips
  // instead.
  static void SetUpTestSuite() {
    if (!test::echtesObsDa()) return;
    obs = new test::EchtesObs({.sammlung = test::fixtur("live/Live.json")});
    auto r = obs->starte();
    if (!r) {
      startFehler = r.error().text;
      delete obs;
      obs = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete obs;
    obs = nullptr;
  }
  void SetUp() override {
    // Both a skip and a fatal failure in SetUp keep the test body from running, so the tests may
    // use obs without checking it.
    if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
    ASSERT_NE(obs, nullptr) << startFehler;
  }
  std::string ordner() const { return obs->konfigOrdner().string(); }

  // Static because googletest creates a new fixture object for each test. The tests share one
  // running OBS, so whatever a test changes in it, such as scene or audio offset, has to be put
  // back for the next.
  static inline test::EchtesObs* obs = nullptr;
  static inline std::string startFehler;
};

TEST_F(EchtesObsTest, AnmeldungUndAnfrage) {
  auto c = Verbinde(ordner(), 0);
  ASSERT_TRUE(c) << c.error().text;
  auto v = (*c)->Anfrage("GetVersion");
  ASSERT_TRUE(v) << v.error().text;
  EXPECT_EQ((*v)["rpcVersion"].alsInt(), 1);
  EXPECT_EQ((*v)["obsWebSocketVersion"].text().substr(0, 2), "5.");
  auto falsch = (*c)->Anfrage("GetInputSettings", Json::objekt({{"inputName", "gibt es nicht"}}));
  ASSERT_FALSE(falsch);
  // A refused request comes back as an error with the request's name in front; rfind with position
  // 0 tests for that prefix.
  EXPECT_EQ(falsch.error().text.rfind("GetInputSettings: ", 0), 0u) << falsch.error().text;
  EXPECT_FALSE(obs->logPfad().empty());
}

TEST_F(EchtesObsTest, StatusLeistungUndSzenenkosten) {
  LiveStatus s = LiveStand(ordner());
  ASSERT_TRUE(s.Bereit) << s.Text;
  EXPECT_FALSE(s.Streamt);
  EXPECT_FALSE(s.Nimmt);
  EXPECT_EQ(s.Szene, "Haupt");
  EXPECT_DOUBLE_EQ(s.FPSZiel, 30);

  // llvmpipe timings are real but not asserted: only the shape.
  auto l = Leistungstest(ordner(), 2);
  ASSERT_TRUE(l) << l.error().text;
  EXPECT_EQ(l->Sekunden, 2);
  // One render value per second measured.
  EXPECT_EQ(l->RenderMs.size(), 2u);
  // The time one frame may take at the 30 FPS checked above: 1000 / 30 = 33.33 ms.
  EXPECT_NEAR(l->BudgetMs, 33.33, 0.01);
  EXPECT_GT(l->RenderMittel, 0);
  EXPECT_GE(l->RenderMax, l->RenderMittel);
  ASSERT_FALSE(l->Befunde.empty());
  EXPECT_EQ(l->Befunde[0].ID, "live_render");

  auto k = SzenenMessen(ordner());
  ASSERT_TRUE(k) << k.error().text;
  std::map<std::string, SzenenKosten> nach;
  for (auto& z : k->Szenen) nach[z.Name] = z;
  ASSERT_EQ(nach.size(), 3u) << schreibeJson(zuJson(*k));  // the separator and the blank scene are left out
  EXPECT_EQ(nach["Haupt"].Quellen, 7);
  EXPECT_EQ(nach["Haupt"].Filter, 4);
  EXPECT_EQ(nach["Verschachtelt"].Quellen, 2);
  EXPECT_EQ(nach["Verschachtelt"].Filter, 1);
  EXPECT_EQ(nach["Zweite"].Quellen, 1);
  // Counts cannot be negative, so a sum of 0 means that neither a browser nor a camera was
  // counted.
  EXPECT_EQ(nach["Zweite"].Browser + nach["Zweite"].Kameras, 0);
  // Measuring the scenes must end on the program scene it began with.
  EXPECT_EQ(LiveStand(ordner()).Szene, "Haupt");
}

TEST_F(EchtesObsTest, PegelVersatzUndSyncAufnahme) {
  auto q = TonCheck(ordner(), 3);
  ASSERT_TRUE(q) << q.error().text;
  std::map<std::string, TonQuelle> nach;
  for (auto& t : *q) nach[t.Name] = t;
  // Without these two checks, operator[] below would insert an empty TonQuelle for a missing
  // source and the failure would look like a wrong level.
  ASSERT_TRUE(nach.count("Ton -6")) << schreibeJson(Json::liste());
  ASSERT_TRUE(nach.count("Ton 0"));
  EXPECT_EQ(nach["Ton -6"].Stufe, "gut") << nach["Ton -6"].SpitzeDB;
  // The tone peaks at -6 dB; a reading from -6.6 to -5.4 passes.
  EXPECT_NEAR(nach["Ton -6"].SpitzeDB, -6.0, 0.6);
  EXPECT_EQ(nach["Ton 0"].Stufe, "rot") << nach["Ton 0"].SpitzeDB;
  // A tone at full scale must be counted as clipping at least once in the three seconds.
  EXPECT_GE(nach["Ton 0"].Clipping, 1);

  auto quellen = Tonquellen(ordner());
  ASSERT_TRUE(quellen) << quellen.error().text;
  // Only the microphone is listed, although the level check above also knows the two test tones.
  ASSERT_EQ(quellen->size(), 1u);
  EXPECT_EQ((*quellen)[0]["name"].text(), "Mikro");
  EXPECT_EQ((*quellen)[0]["art"].text(), "pulse_input_capture");
  ASSERT_TRUE(SetzeVersatz(ordner(), "Mikro", 250));
  quellen = Tonquellen(ordner());
  ASSERT_TRUE(quellen);
  EXPECT_EQ((*quellen)[0]["versatz"].alsInt(), 250);
  // Back to 0, since the following tests see the same OBS.
  ASSERT_TRUE(SetzeVersatz(ordner(), "Mikro", 0));

  auto pfad = SyncAufnahme(ordner(), 2);
  ASSERT_TRUE(pfad) << pfad.error().text;
  EXPECT_EQ(std::filesystem::path(*pfad).parent_path(), obs->aufnahmeOrdner());
  // More than an empty file or a bare header, so something was really recorded.
  EXPECT_GT(std::filesystem::file_size(*pfad), 1000u);
  EXPECT_FALSE(LiveStand(ordner()).Nimmt);
}

// Every item's and every filter's switch state, as one text.
std::string schaltzustand(obsWS& c) {
  std::string z;
  // The flag marks groups: their items have to be asked for with a request of their own. Scenes
  // arrive as objects with a sceneName, groups as plain strings.
  std::vector<std::pair<std::string, bool>> behaelter;
  Json szenen = c.Anfrage("GetSceneList").value_or(Json());
  Json gruppen = c.Anfrage("GetGroupList").value_or(Json());
  for (const Json& s : szenen["scenes"].elemente()) behaelter.push_back({s["sceneName"].text(), false});
  for (const Json& g : gruppen["groups"].elemente()) behaelter.push_back({g.text(), true});
  for (auto& [name, gruppe] : behaelter) {
    auto items = c.Anfrage(gruppe ? "GetGroupSceneItemList" : "GetSceneItemList", Json::objekt({{"sceneName", name}}));
    if (!items) {  // obs-websocket refuses a blank scene name
      // The refusal goes into the text instead of ending the walk, so it compares equal before and
      // after like any other state.
      z += name + ": " + items.error().text + " ";
      continue;
    }
    for (const Json& i : (*items)["sceneItems"].elemente()) {
      // "+" stands for on and "-" for off, e.g. "Gruppe/Farbe Gruen+ ". The item's filters follow
      // in the same form, so one changed switch makes the whole text differ.
      z += name + "/" + i["sourceName"].text() + (i["sceneItemEnabled"].wahr() ? "+ " : "- ");
      auto f = c.Anfrage("GetSourceFilterList", Json::objekt({{"sourceName", i["sourceName"].text()}}));
      if (f)
        for (const Json& x : (*f)["filters"].elemente())
          z += x["filterName"].text() + (x["filterEnabled"].wahr() ? "+ " : "- ");
    }
  }
  return z;
}

TEST_F(EchtesObsTest, SzeneZerlegenStelltAllesWiederHer) {
  auto c = Verbinde(ordner(), 0);
  ASSERT_TRUE(c) << c.error().text;
  std::string vorher = schaltzustand(**c);
  // Makes sure the fixture has an item switched on inside a group and something switched off.
  // Otherwise the comparisons below could pass without ever having covered these states.
  ASSERT_NE(vorher.find("Gruppe/Farbe Gruen+"), std::string::npos) << vorher;
  ASSERT_NE(vorher.find("Aus-"), std::string::npos) << vorher;

  auto e = SzeneZerlegen(ordner(), "Verschachtelt");
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Szene, "Verschachtelt");
  EXPECT_GT(e->BasisMs, 0);
  EXPECT_TRUE(e->Neustart.empty());
  // Taking the scene apart switches things off to measure them; afterwards the state must match
  // the first snapshot in full.
  EXPECT_EQ(schaltzustand(**c), vorher);
  EXPECT_EQ(LiveStand(ordner()).Szene, "Haupt");

  // An empty name means the current program scene, which is "Haupt" again after the first run.
  e = SzeneZerlegen(ordner(), "");
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Szene, "Haupt");
  for (auto& p : e->Punkte) EXPECT_NE(p.Pfad, "Versteckt");  // hidden items are not measured
  EXPECT_EQ(schaltzustand(**c), vorher);
  EXPECT_EQ(LiveStand(ordner()).Szene, "Haupt");
}

TEST_F(EchtesObsTest, KameraNurFuerAufnahmegeraeteUndBildHelligkeit) {
  bool gemerkt = false;
  auto e = KameraUmstellen(ordner(), "Bild", [&](auto&) { gemerkt = true; });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Das geht nur bei Videoaufnahmegeräten (Kamera, Capture-Karte).");
  e = KameraUmstellen(ordner(), "Gibt es nicht", [&](auto&) { gemerkt = true; });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Quelle nicht gefunden: Gibt es nicht");
  // A refused source must not leave a mark; the callback belongs to a switch that was really
  // tried.
  EXPECT_FALSE(gemerkt);

  auto c = Verbinde(ordner(), 0);
  ASSERT_TRUE(c);
  Helligkeit rot = bildHelligkeit(**c, "Farbe Rot");  // 0xFF0000FF in OBS's ABGR: pure red, luma ~76
  ASSERT_TRUE(rot.ok);
  EXPECT_FALSE(istSchwarz(rot));
  // With the usual luma weights pure red gives 0.299 × 255 = 76.2; the margin of 3 leaves room for
  // rounding and colour conversion.
  EXPECT_NEAR(rot.mittel, 76, 3);
  EXPECT_FALSE(bildHelligkeit(**c, "Gibt es nicht").ok);
}

// The route records for real and the recording is served by "/live-datei"
// to the holder of its key only.
TEST_F(EchtesObsTest, SyncAufnahmeUeberDieRouteUndLiveDatei) {
  auto app = shell::NeueApp();
  ASSERT_TRUE(app);
  // Port 0 lets the system pick a free one, so the real port has to be taken from the returned
  // address.
  auto adresse = shell::Starte(**app, "0");
  ASSERT_TRUE(adresse) << adresse.error().text;
  int port = std::stoi(adresse->substr(std::string("http://127.0.0.1:").size()));
  shell::App& a = **app;
  LiveDienste d{.findeObs = [this]() -> Ergebnis<std::string> { return ordner(); },
                .merkeAufnahme = [&a](const std::string& k, const std::string& p) {
                  // The server answers on threads of its own, so key and path are replaced
                  // together under the app's mutex.
                  std::lock_guard l(a.dateiMu);
                  a.dateiSchluessel = k;
                  a.dateiPfad = p;
                }};
  // 16 s of recording would make the suite slow; the clock seam shortens the wait.
  uhr::ersetze({.schlafe = [](uhr::Dauer) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }});
  // A sleep now takes 1.5 s whatever length was asked for, so the 16 s recording shrinks to about
  // that.
  auto r = liveSyncAufnahme(d, {});
  // Undone before the first assertion that could leave the test, or later tests would run with the
  // shortened sleep.
  uhr::ersetze({});
  ASSERT_TRUE(r) << r.error().text;
  std::string pfad = (*r)["pfad"].text(), url = (*r)["url"].text();
  ASSERT_TRUE(std::filesystem::exists(pfad)) << pfad;
  auto groesse = std::filesystem::file_size(pfad);
  EXPECT_GT(groesse, 1000u);

  httplib::Client c("127.0.0.1", port);
  auto ganz = c.Get(url);
  ASSERT_TRUE(ganz);
  EXPECT_EQ(ganz->status, 200);
  // The whole file arrives, not a part of it; the signature check below covers the beginning of
  // the content.
  EXPECT_EQ(ganz->body.size(), groesse);
  EXPECT_EQ(ganz->get_header_value("Content-Type"), "video/x-matroska");
  EXPECT_EQ(ganz->body.substr(0, 4), std::string("\x1a\x45\xdf\xa3", 4));  // the Matroska (EBML) signature
  // One digit off (a key ending in "0" gets a "1": a fixed "0" would be the key itself once in 16 runs).
  std::string daneben = url.substr(0, url.size() - 1) + (url.back() == '0' ? "1" : "0");
  // No key, a wrong key of the right length and an empty key are all turned away in the same
  // manner.
  for (std::string falsch : {std::string("/live-datei"), daneben, std::string("/live-datei?k=")}) {
    auto nein = c.Get(falsch);
    ASSERT_TRUE(nein);
    EXPECT_EQ(nein->status, 403) << falsch;
  }
  shell::Stoppe(a);
}

TEST(EchtesObsHarness, FalschesPasswortWirdAbgelehnt) {
  if (!test::echtesObsDa()) GTEST_SKIP();
  // An OBS of its own instead of the shared one, because this test spoils the settings file and
  // stops the program.
  test::EchtesObs o;
  ASSERT_TRUE(o.starte()) ;
  // Rewritten while OBS is already running: the server still expects its own password, but
  // Verbinde reads "falsch" from the file.
  test::schreibeWsKonfig(o.konfigOrdner(), o.port(), "falsch");
  auto c = Verbinde(o.konfigOrdner().string(), 0);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text, anmeldungAbgelehntText());
  o.stoppe();
  EXPECT_FALSE(o.laeuft());
  auto zu = Verbinde(o.konfigOrdner().string(), 0);
  // With the process gone the same call gives a different error, so a closed OBS can be told from
  // a rejected password.
  ASSERT_FALSE(zu);
  EXPECT_TRUE(istObsZu(zu.error()));
}

}  // namespace
}  // namespace quorva::live
