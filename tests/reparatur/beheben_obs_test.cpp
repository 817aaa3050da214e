// A repaired set-up loads in a real OBS: the repair runs on a configuration
// folder, then OBS starts on the result and obs-websocket shows every scene
// with the expected items, the profile value, and unique item ids after the
// user adds an item.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "analyse/behoben.h"
#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"
#include "live/ws.h"
#include "obs/ini.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;

std::multiset<std::string> items(live::obsWS& c, const std::string& szene, std::set<long long>* ids = nullptr,
                                 std::map<std::string, bool>* an = nullptr) {
  std::multiset<std::string> namen;
  auto r = c.Anfrage("GetSceneItemList", Json::objekt({{"sceneName", szene}}));
  EXPECT_TRUE(r) << szene << ": " << (r ? "" : r.error().text);
  if (!r) return namen;
  for (const auto& i : (*r)["sceneItems"].elemente()) {
    namen.insert(i["sourceName"].text());
    if (ids) {
      EXPECT_TRUE(ids->insert(i["sceneItemId"].alsInt()).second) << szene << ": id " << i["sceneItemId"].alsInt();
    }
    if (an) (*an)[i["sourceName"].text()] = i["sceneItemEnabled"].wahr();
  }
  return namen;
}

TEST(BehebenEchtesObs, ReparierteSammlungLaedtInObs) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  setzeSpracheWert("de");
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", test::fixtur("analyse/system.json")};
  test::EchtesObs o({.sammlung = test::fixtur("reparatur/vorher.json"), .sammlungName = "Reparatur"});
  std::string ordner = o.konfigOrdner().string();
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", ordner};

  // The set-up to repair: the fixture log (two sources on one device, a
  // failing network input, late camera audio) and a profile at 44.1 kHz.
  fs::create_directories(o.konfigOrdner() / "logs");
  fs::copy_file(test::fixtur("reparatur/ordner/logs/2026-12-17 10-00-00.txt"),
                o.konfigOrdner() / "logs" / "2026-12-17 10-00-00.txt");
  std::string profil = (o.konfigOrdner() / "basic/profiles/Test/basic.ini").string();
  auto ini = obs::LeseIni(profil);
  ASSERT_TRUE(ini);
  ini->Setze("Audio", "SampleRate", "44100");
  ASSERT_TRUE(ini->Speichern());

  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec) << rec.error().text;
  // This test's OBS is not running yet; any other OBS on the machine is not ours to close.
  obsLaeuft = [] { return false; };
  obsSchliessen = []() -> Ergebnis<bool> { return false; };
  const std::string wasapi =
      "wasapi::Cam::{0.0.1.00000000}.{5a1c7e2b-0000-4000-8000-000000000002}::Digital Audio Interface (Cam Link 4K)";
  auto a = Behebe(*rec, nullptr,
                  {{"geraet_doppelt", {"Cam 2::Cam"}},
                   {"netzquelle_ohne_signal", {"srt://127.0.0.1:9000?mode=listener"}},
                   {"tote_quellen", {"Altes Bild", "Cam Ton"}},
                   {"kamera_ton_aus", {wasapi}},
                   {"abtastrate", {}},
                   {"tonpuffer_begrenzen", {}}});
  obsLaeuft = obs::ObsLaeuft;
  obsSchliessen = obs::SchliesseOBS;
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Behoben, 6);

  auto gestartet = o.starte();
  ASSERT_TRUE(gestartet) << gestartet.error().text;
  auto c = live::Verbinde(ordner, 0);
  ASSERT_TRUE(c) << c.error().text;
  auto& ws = **c;

  auto szenen = ws.Anfrage("GetSceneList");
  ASSERT_TRUE(szenen) << szenen.error().text;
  std::set<std::string> szenenNamen;
  for (const auto& s : (*szenen)["scenes"].elemente()) szenenNamen.insert(s["sceneName"].text());
  EXPECT_EQ(szenenNamen, (std::set<std::string>{"Szene 1", "Szene 2", "Szene 3"}));

  std::map<std::string, bool> an;
  std::set<long long> ids1;
  EXPECT_EQ(items(ws, "Szene 1", &ids1, &an), (std::multiset<std::string>{"Cam", "Hintergrund", "Handy", "Cam Ton 2"}));
  EXPECT_FALSE(an["Handy"]);
  EXPECT_TRUE(an["Cam Ton 2"]);
  an.clear();
  EXPECT_EQ(items(ws, "Szene 2", nullptr, &an), (std::multiset<std::string>{"Cam", "Handy", "Cam Ton 2"}));
  EXPECT_FALSE(an["Handy"]);
  EXPECT_EQ(items(ws, "Szene 3"), (std::multiset<std::string>{"Cam", "Cam", "Cam Ton 2"}));

  auto eingaben = ws.Anfrage("GetInputList");
  ASSERT_TRUE(eingaben) << eingaben.error().text;
  std::map<std::string, std::string> art;
  for (const auto& e : (*eingaben)["inputs"].elemente()) art[e["inputName"].text()] = e["unversionedInputKind"].text();
  for (const char* weg : {"Cam 2", "Altes Bild", "Cam Ton"}) EXPECT_FALSE(art.contains(weg)) << weg;
  for (const char* da : {"Cam", "Handy", "Hintergrund", "Cam Ton 2"}) EXPECT_TRUE(art.contains(da)) << da;
  EXPECT_EQ(art["Cam Ton 2"], "wasapi_input_capture");

  auto handy = ws.Anfrage("GetInputSettings", Json::objekt({{"inputName", "Handy"}}));
  ASSERT_TRUE(handy) << handy.error().text;
  EXPECT_TRUE((*handy)["inputSettings"]["close_when_inactive"].wahr());
  auto rate = ws.Anfrage("GetProfileParameter",
                         Json::objekt({{"parameterCategory", "Audio"}, {"parameterName", "SampleRate"}}));
  ASSERT_TRUE(rate) << rate.error().text;
  EXPECT_EQ((*rate)["parameterValue"].text(), "48000");

  // The user adds an item in OBS: it must not get the id of the item the
  // repair added.
  auto neu = ws.Anfrage("CreateSceneItem", Json::objekt({{"sceneName", "Szene 1"}, {"sourceName", "Hintergrund"}}));
  ASSERT_TRUE(neu) << neu.error().text;
  EXPECT_FALSE(ids1.contains((*neu)["sceneItemId"].alsInt())) << (*neu)["sceneItemId"].alsInt();
  std::set<long long> danach;
  EXPECT_EQ(items(ws, "Szene 1", &danach).size(), 5u);
  EXPECT_EQ(danach.size(), 5u);
}

}  // namespace
}  // namespace quorva::reparatur
