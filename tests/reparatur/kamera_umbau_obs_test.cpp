// Every camera-chain rebuild, carried out by the repair engine on a whole
// configuration folder, loads in a real OBS: items and their ids (also after
// the user adds one), filter order, enabled state and settings, crops, and
// the size of the shrunk scene as OBS itself computes it. Debian's OBS has no
// camera or effect filters; it keeps them as placeholders with their settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"
#include "live/ws.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;

struct Filter {
  std::string art, name;
  bool an;
  Json einstellungen;
};

std::vector<Filter> filterVon(live::obsWS& ws, const std::string& quelle) {
  std::vector<Filter> aus;
  auto r = ws.Anfrage("GetSourceFilterList", Json::objekt({{"sourceName", quelle}}));
  EXPECT_TRUE(r) << quelle << ": " << (r ? "" : r.error().text);
  if (!r) return aus;
  for (const auto& f : (*r)["filters"].elemente())
    aus.push_back({f["filterKind"].text(), f["filterName"].text(), f["filterEnabled"].wahr(), f["filterSettings"]});
  return aus;
}

// (source name, item id) of a scene, ids checked to be unique.
std::vector<std::pair<std::string, long long>> itemsVon(live::obsWS& ws, const std::string& szene) {
  std::vector<std::pair<std::string, long long>> aus;
  auto r = ws.Anfrage("GetSceneItemList", Json::objekt({{"sceneName", szene}}));
  EXPECT_TRUE(r) << szene << ": " << (r ? "" : r.error().text);
  if (!r) return aus;
  std::set<long long> ids;
  for (const auto& i : (*r)["sceneItems"].elemente()) {
    aus.emplace_back(i["sourceName"].text(), i["sceneItemId"].alsInt());
    EXPECT_TRUE(ids.insert(i["sceneItemId"].alsInt()).second) << szene << ": id " << i["sceneItemId"].alsInt();
  }
  return aus;
}

Json transform(live::obsWS& ws, const std::string& szene, long long id) {
  auto r = ws.Anfrage("GetSceneItemTransform", Json::objekt({{"sceneName", szene}, {"sceneItemId", id}}));
  EXPECT_TRUE(r) << szene << ": " << (r ? "" : r.error().text);
  return r ? (*r)["sceneItemTransform"] : Json();
}

TEST(KameraUmbauEchtesObs, JederUmbauLaedtInObs) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  setzeSpracheWert("de");
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", test::fixtur("analyse/system.json")};
  // The canvas of the harness's profile: 320 × 180.
  test::EchtesObs o({.sammlung = test::fixtur("reparatur/kamera.json"), .sammlungName = "Kamera"});
  std::string ordner = o.konfigOrdner().string();
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", ordner};
  // The camera's size comes from the log of an earlier start with it.
  fs::create_directories(o.konfigOrdner() / "logs");
  std::ofstream(o.konfigOrdner() / "logs" / "2026-12-17 10-00-00.txt", std::ios::binary)
      << "10:00:00.000: OBS 29.0.2 (linux)\n"
         "10:00:01.000: [DShow Device: 'Cam'] settings updated: \n"
         "10:00:01.000: \tvideo device: Cam\n"
         "10:00:01.000: \tresolution: 320x180\n";

  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec) << rec.error().text;
  obsLaeuft = [] { return false; };
  obsSchliessen = []() -> Ergebnis<bool> { return false; };
  auto a = Behebe(*rec, nullptr,
                  {{"kamera_umbau",
                    {"nv_leistung::Cam NV", "blur_ohne_nv::Hintergrund::Cam NV", "maske_zuschnitt::Maske",
                     "blur_klein::Hintergrund"}}});
  obsLaeuft = obs::ObsLaeuft;
  obsSchliessen = obs::SchliesseOBS;
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{
                "„Cam NV“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                "„Hintergrund“ zeigt jetzt „Cam“ direkt statt „Cam NV“",
                "„Maske“: Kamera zugeschnitten (links 80, oben 45, rechts 80, unten 45), 2 Filter ausgeschaltet "
                "(nicht gelöscht)",
                "„Hintergrund“: vor dem Blur auf 80x46 verkleinert, Radius 12.0 → 3.00, in 1 Szenen passend "
                "vergrößert"}));

  auto gestartet = o.starte();
  ASSERT_TRUE(gestartet) << gestartet.error().text;
  auto c = live::Verbinde(ordner, 0);
  ASSERT_TRUE(c) << c.error().text;
  auto& ws = **c;

  // The placeholders of the camera and the effect filters survived the load.
  auto eingaben = ws.Anfrage("GetInputList");
  ASSERT_TRUE(eingaben) << eingaben.error().text;
  std::set<std::string> namen;
  for (const auto& e : (*eingaben)["inputs"].elemente()) namen.insert(e["inputName"].text());
  EXPECT_TRUE(namen.contains("Cam"));
  auto cam = ws.Anfrage("GetInputSettings", Json::objekt({{"inputName", "Cam"}}));
  ASSERT_TRUE(cam) << cam.error().text;
  EXPECT_EQ((*cam)["inputSettings"]["resolution"].text(), "320x180");

  // Performance mode.
  auto nv = filterVon(ws, "Cam NV");
  ASSERT_EQ(nv.size(), 1u);
  EXPECT_EQ(nv[0].art, "nv_greenscreen_filter");
  EXPECT_EQ(nv[0].einstellungen["mode"].alsInt(), 1);

  // Camera directly: the background-removal scene's item became the camera,
  // with a fresh id; the user adds an item and gets yet another one.
  auto hg = itemsVon(ws, "Hintergrund");
  ASSERT_EQ(hg.size(), 1u);
  EXPECT_EQ(hg[0].first, "Cam");
  EXPECT_EQ(hg[0].second, 2);
  auto neu = ws.Anfrage("CreateSceneItem", Json::objekt({{"sceneName", "Hintergrund"}, {"sourceName", "Maske"}}));
  ASSERT_TRUE(neu) << neu.error().text;
  EXPECT_EQ((*neu)["sceneItemId"].alsInt(), 3);
  EXPECT_EQ(itemsVon(ws, "Hintergrund").size(), 2u);

  // Shrink before blur: the scale filter stands in front of the blur, both on.
  auto blur = filterVon(ws, "Hintergrund");
  ASSERT_EQ(blur.size(), 2u);
  EXPECT_EQ(blur[0].art, "scale_filter");
  EXPECT_EQ(blur[0].name, "OBS Quorva: verkleinern vor Blur");
  EXPECT_TRUE(blur[0].an);
  EXPECT_EQ(blur[0].einstellungen["resolution"].text(), "80x46");
  EXPECT_EQ(blur[1].art, "obs_composite_blur");
  EXPECT_TRUE(blur[1].an);
  EXPECT_EQ(blur[1].einstellungen["radius"].alsDouble(), 3);
  EXPECT_EQ(blur[1].einstellungen["center_x"].alsDouble(), 40);
  // OBS shrinks the scene to 80 × 46 and the item in "Haupt" enlarges it back.
  auto haupt = itemsVon(ws, "Haupt");
  ASSERT_EQ(haupt.size(), 2u);
  EXPECT_EQ(haupt[0].first, "Hintergrund");
  Json t = transform(ws, "Haupt", haupt[0].second);
  EXPECT_EQ(t["sourceWidth"].alsDouble(), 80);
  EXPECT_EQ(t["sourceHeight"].alsDouble(), 46);
  EXPECT_EQ(t["scaleX"].alsDouble(), 4);
  EXPECT_EQ(t["scaleY"].alsDouble(), 4);
  EXPECT_EQ(t["width"].alsDouble(), 320);

  // Mask to crop: the camera cropped to the mask's rectangle, every
  // expensive filter switched off and kept.
  auto maske = filterVon(ws, "Maske");
  ASSERT_EQ(maske.size(), 2u);
  EXPECT_EQ(maske[0].art, "advanced_masks_filter");
  EXPECT_FALSE(maske[0].an);
  EXPECT_EQ(maske[1].art, "shader_filter");
  EXPECT_FALSE(maske[1].an);
  auto mi = itemsVon(ws, "Maske");
  ASSERT_EQ(mi.size(), 1u);
  Json m = transform(ws, "Maske", mi[0].second);
  EXPECT_EQ(m["cropLeft"].alsInt(), 80);
  EXPECT_EQ(m["cropTop"].alsInt(), 45);
  EXPECT_EQ(m["cropRight"].alsInt(), 80);
  EXPECT_EQ(m["cropBottom"].alsInt(), 45);
  EXPECT_EQ(m["positionX"].alsDouble(), 80);
  EXPECT_EQ(m["positionY"].alsDouble(), 45);
  EXPECT_EQ(m["scaleX"].alsDouble(), 1);

  // Saved by OBS on exit and read back: the placeholders keep their settings.
  o.stoppe();
  auto gespeichert = obs::LeseSammlung(o.sammlungPfad().string());
  ASSERT_TRUE(gespeichert) << gespeichert.error().text;
  bool nvDa = false;
  for (const Json* q : gespeichert->Quellen())
    if (obs::text((*q)["name"]) == "Cam NV")
      for (const auto& f : obs::liste((*q)["filters"])) nvDa = nvDa || obs::einstellungen(f)["mode"].alsInt() == 1;
  EXPECT_TRUE(nvDa);
}

}  // namespace
}  // namespace quorva::reparatur
