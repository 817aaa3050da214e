// The browser fixes load in a real OBS: copies merged and single-show
// overlays swapped for the master, then OBS starts on the result. Debian's
// OBS has no browser source but keeps such sources as placeholders with
// their settings and filters, so obs-websocket shows what the fix wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "analyse/pruefungen_browser.h"
#include "basis/bau.h"
#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"
#include "live/ws.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sammlung.h"
#include "reparatur/beheben.h"

namespace quorva::reparatur {
namespace {

// The scene's items by source name; their ids must be unique.
std::multiset<std::string> items(live::obsWS& c, const std::string& szene, std::map<std::string, long long>* ids = nullptr,
                                 const char* anfrage = "GetSceneItemList") {
  std::multiset<std::string> namen;
  std::set<long long> gesehen;
  auto r = c.Anfrage(anfrage, Json::objekt({{"sceneName", szene}}));
  EXPECT_TRUE(r) << szene << ": " << (r ? "" : r.error().text);
  if (!r) return namen;
  for (const auto& i : (*r)["sceneItems"].elemente()) {
    namen.insert(i["sourceName"].text());
    EXPECT_TRUE(gesehen.insert(i["sceneItemId"].alsInt()).second) << szene << ": id " << i["sceneItemId"].alsInt();
    if (ids) (*ids)[i["sourceName"].text()] = i["sceneItemId"].alsInt();
  }
  return namen;
}

TEST(BrowserEchtesObs, ZusammengelegteUndGetauschteSammlungLaedt) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  setzeSpracheWert("de");
  Bau alt = bau();
  bau().webDomain = "zelvo.de";
  bau().overlayPfad = "master";
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", test::fixtur("analyse/system.json")};
  test::EchtesObs o({.sammlung = test::fixtur("reparatur/browser.json"), .sammlungName = "Browser"});
  std::string ordner = o.konfigOrdner().string();
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", ordner};

  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec) << rec.error().text;
  obsLaeuft = [] { return false; };
  obsSchliessen = []() -> Ergebnis<bool> { return false; };
  auto a = Behebe(*rec, nullptr,
                  {{"browser_gleich", {"Chat 2::Chat", "Alerts Kopie::Alerts"}},
                   {"browser_statt_master", {"Show Quiz::Master", "Show Talk::Master Hochkant"}}});
  obsLaeuft = obs::ObsLaeuft;
  obsSchliessen = obs::SchliesseOBS;
  bau() = alt;
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Behoben, 2);
  for (const auto& z : a.ergebnis->Schritte) EXPECT_FALSE(z.starts_with("✗")) << z;

  auto gestartet = o.starte();
  ASSERT_TRUE(gestartet) << gestartet.error().text;
  auto c = live::Verbinde(ordner, 0);
  ASSERT_TRUE(c) << c.error().text;
  auto& ws = **c;

  auto szenen = ws.Anfrage("GetSceneList");
  ASSERT_TRUE(szenen) << szenen.error().text;
  std::set<std::string> szenenNamen;
  for (const auto& s : (*szenen)["scenes"].elemente()) szenenNamen.insert(s["sceneName"].text());
  EXPECT_EQ(szenenNamen, (std::set<std::string>{"Szene 1", "Szene 2", "Szene 3", "Hochkant", "Szene Chat"}));

  using M = std::multiset<std::string>;
  EXPECT_EQ(items(ws, "Szene 1"), (M{"Alerts", "Master", "Chat", "Datei"}));
  EXPECT_EQ(items(ws, "Szene 2"), (M{"Alerts", "Alerts", "Master"}));
  std::map<std::string, long long> ids3;
  EXPECT_EQ(items(ws, "Szene 3", &ids3), (M{"Alerts", "Master", "Alerts Klein", "Datei 2"}));
  EXPECT_EQ(items(ws, "Hochkant"), (M{"Master Hochkant", "Gruppe"}));
  EXPECT_EQ(items(ws, "Szene Chat"), (M{"Chat", "Lokal"}));
  EXPECT_EQ(items(ws, "Gruppe", nullptr, "GetGroupSceneItemList"), (M{"Master Hochkant"}));

  auto eingaben = ws.Anfrage("GetInputList");
  ASSERT_TRUE(eingaben) << eingaben.error().text;
  std::map<std::string, std::string> art;
  for (const auto& e : (*eingaben)["inputs"].elemente()) art[e["inputName"].text()] = e["unversionedInputKind"].text();
  for (const char* weg : {"Alerts Kopie", "Chat 2", "Show Quiz", "Show Talk"}) EXPECT_FALSE(art.contains(weg)) << weg;
  for (const char* da : {"Alerts", "Alerts Klein", "Chat", "Master", "Master Hochkant", "Lokal", "Datei", "Datei 2"})
    EXPECT_EQ(art[da], "browser_source") << da;

  // The kept sources keep their settings and filters.
  auto master = ws.Anfrage("GetInputSettings", Json::objekt({{"inputName", "Master"}}));
  ASSERT_TRUE(master) << master.error().text;
  EXPECT_EQ((*master)["inputSettings"]["url"].text(), "https://zelvo.de/overlay/master");
  auto filter = ws.Anfrage("GetSourceFilterList", Json::objekt({{"sourceName", "Alerts"}}));
  ASSERT_TRUE(filter) << filter.error().text;
  ASSERT_EQ((*filter)["filters"].elemente().size(), 1u);
  EXPECT_EQ((*filter)["filters"].elemente()[0]["filterName"].text(), "Farbe");

  // The master stands where the single show stood, at its position and scale.
  ASSERT_TRUE(ids3.contains("Master"));
  auto form = ws.Anfrage("GetSceneItemTransform", Json::objekt({{"sceneName", "Szene 3"}, {"sceneItemId", ids3["Master"]}}));
  ASSERT_TRUE(form) << form.error().text;
  const Json& f = (*form)["sceneItemTransform"];
  EXPECT_DOUBLE_EQ(f["positionX"].alsDouble(), 20.0);
  EXPECT_DOUBLE_EQ(f["positionY"].alsDouble(), 10.0);
  EXPECT_DOUBLE_EQ(f["scaleX"].alsDouble(), 0.5);
  EXPECT_DOUBLE_EQ(f["scaleY"].alsDouble(), 0.5);

  // An item the user adds gets an id of its own.
  auto neu = ws.Anfrage("CreateSceneItem", Json::objekt({{"sceneName", "Szene 3"}, {"sourceName", "Chat"}}));
  ASSERT_TRUE(neu) << neu.error().text;
  long long neuId = (*neu)["sceneItemId"].alsInt();
  for (const auto& [name, id] : ids3) EXPECT_NE(id, neuId) << name;
  EXPECT_EQ(items(ws, "Szene 3").size(), 5u);

  // OBS writes the collection back on exit: the placeholders keep their
  // settings and filters, and nothing the fix removed comes back.
  c->reset();  // closes the connection before OBS ends
  // The item just created makes OBS save the collection on its own; that
  // save is given time to end before OBS is asked to close (and save again).
  std::this_thread::sleep_for(std::chrono::seconds(1));
  o.stoppe();
  auto s = obs::LeseSammlung(o.sammlungPfad().string());
  if (!s) {
    // Seen once: the file gone after OBS ended. What OBS said, and what the folder holds.
    std::string da;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(o.sammlungPfad().parent_path(), ec))
      da += e.path().filename().string() + " ";
    FAIL() << s.error().text << "\nin the folder: " << da << "\nOBS said:\n" << o.ausgabe();
  }
  std::map<std::string, const Json*> quellen;
  for (const Json* q : s->Quellen()) quellen[obs::text((*q)["name"])] = q;
  for (const char* weg : {"Alerts Kopie", "Chat 2", "Show Quiz", "Show Talk"}) EXPECT_FALSE(quellen.contains(weg)) << weg;
  ASSERT_TRUE(quellen.contains("Master Hochkant"));
  EXPECT_EQ(obs::text(obs::einstellungen(*quellen["Master Hochkant"])["url"]), "https://zelvo.de/overlay/master?format=9x16");
  ASSERT_TRUE(quellen.contains("Alerts"));
  EXPECT_EQ(obs::liste((*quellen["Alerts"])["filters"]).size(), 1u);
  EXPECT_EQ(analyse::szenenMit(*s, "Master"), (std::vector<std::string>{"Szene 1", "Szene 2", "Szene 3"}));
}

}  // namespace
}  // namespace quorva::reparatur
