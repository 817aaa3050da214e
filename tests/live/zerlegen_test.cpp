// Scene breakdown and restart search against a simulated OBS whose render
// time is the sum of what is switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/ws.h"
#include "live/zerlegen.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using Antwort = FalschesObs::Antwort;
using namespace std::chrono_literals;

// Names double as keys: an item's name looks up its cost, its filters and, when szene or gruppe is
// set, its own entry in szenen. Ids repeat between scenes, so an id means something only together
// with the scene that holds it.
struct Item {
  int id;
  std::string name;
  bool an = true;
  bool szene = false, gruppe = false;
};
// kosten is added on top of the source's own cost while both the filter and the item carrying it
// are on.
struct Filter {
  std::string name;
  double kosten;
  bool an = true;
};

// The simulated OBS. Requests change the switches in szenen and filter, and GetStats computes the
// render time from those same switches, so turning something off lowers the next measurement by
// exactly its cost. The tests set the fields directly and read back the state and the recorded
// requests.
struct Baum {
  double grund = 1.0;
  std::string aktuell = "Haupt";
  std::map<std::string, std::vector<Item>> szenen;  // scenes and groups
  std::map<std::string, double> kosten;             // per source, when shown
  std::map<std::string, std::vector<Filter>> filter;
  std::map<std::string, Json> einstellungen;        // GetInputSettings answers
  // Both lists grow in order of arrival and are never emptied here; a test that runs several
  // breakdowns on one tree clears them in between.
  std::vector<std::string> gruppenAnfragen, wechsel;
  bool live = false;

  // Render time of a scene; a scene already on the path (a cycle) adds nothing.
  double render(const std::string& szene, std::vector<std::string> pfad = {}) {
    // pfad is passed by value, so only scenes above this one block it. Two Nest items side by side
    // both count, while the Nest inside Tief, reached through Nest, gives 0.
    if (std::find(pfad.begin(), pfad.end(), szene) != pfad.end()) return 0;
    pfad.push_back(szene);
    double s = 0;
    // operator[] may insert entries during the recursion; std::map keeps references to existing
    // elements valid, so this loop can go on.
    for (auto& it : szenen[szene]) {
      if (!it.an) continue;
      s += it.szene || it.gruppe ? render(it.name, pfad) : kosten[it.name];
      // An item's filters count for scenes and groups too, and drop out with the item: switching
      // Teuer off saves 2.0 + 1.25 + 0.1 = 3.35.
      for (auto& f : filter[it.name])
        if (f.an) s += f.kosten;
    }
    return s;
  }
  // Everything's switch state, to compare before and after.
  std::string zustand() {
    // Sources looked up without filters leave empty lists behind in filter. Those print nothing,
    // so lookups alone never change this text.
    std::string z;
    for (auto& [n, items] : szenen)
      for (auto& i : items) z += n + "/" + i.name + (i.an ? "+" : "-") + " ";
    for (auto& [n, fs] : filter)
      for (auto& f : fs) z += n + ":" + f.name + (f.an ? "+" : "-") + " ";
    return z;
  }

  Antwort operator()(const FalschesObs::Auftrag& a) {
    const Json& d = a.daten;
    if (a.typ == "GetStreamStatus") return {.daten = Json::objekt({{"outputActive", live}})};
    if (a.typ == "GetCurrentProgramScene") return {.daten = Json::objekt({{"currentProgramSceneName", aktuell}})};
    if (a.typ == "SetCurrentProgramScene") {
      // Recorded before the name is checked, so a refused switch shows up in wechsel as well,
      // while aktuell keeps its value.
      wechsel.push_back(d["sceneName"].text());
      if (!szenen.count(d["sceneName"].text())) return {.ok = false, .kommentar = "No scene"};
      aktuell = d["sceneName"].text();
      return {};
    }
    if (a.typ == "GetVideoSettings") return {.daten = Json::objekt({{"fpsNumerator", 60}, {"fpsDenominator", 1}})};
    // Computed anew at each request from the current switches; there is no averaging or delay as
    // the field's name might suggest.
    if (a.typ == "GetStats") return {.daten = Json::objekt({{"averageFrameRenderTime", grund + render(aktuell)}})};
    if (a.typ == "GetSceneItemList" || a.typ == "GetGroupSceneItemList") {
      std::string n = d["sceneName"].text();
      if (a.typ == "GetGroupSceneItemList") gruppenAnfragen.push_back(n);
      // Checked with count() before operator[] is used, since that would create the unknown scene
      // and answer with an empty list.
      if (!szenen.count(n)) return {.ok = false};
      Json l = Json::liste();
      // Scenes and groups both report a null inputKind and the scene source type; isGroup alone
      // tells them apart, and with it which list request fits.
      for (auto& i : szenen[n])
        l.anhaengen(Json::objekt({{"sceneItemId", i.id},
                                  {"sourceName", i.name},
                                  {"inputKind", i.szene || i.gruppe ? Json() : Json("color_source_v3")},
                                  {"sceneItemEnabled", i.an},
                                  {"isGroup", i.gruppe},
                                  {"sourceType", i.szene || i.gruppe ? "OBS_SOURCE_TYPE_SCENE" : "OBS_SOURCE_TYPE_INPUT"}}));
      return {.daten = Json::objekt({{"sceneItems", l}})};
    }
    if (a.typ == "SetSceneItemEnabled") {
      // The scene name is needed to pick the item: id 1 exists in Haupt, Klein, Nest and others.
      // An unknown id changes nothing and still gets a success answer.
      for (auto& i : szenen[d["sceneName"].text()])
        if (i.id == d["sceneItemId"].alsInt()) i.an = d["sceneItemEnabled"].wahr();
      return {};
    }
    if (a.typ == "GetSourceFilterList") {
      Json l = Json::liste();
      for (auto& f : filter[d["sourceName"].text()])
        l.anhaengen(Json::objekt({{"filterName", f.name}, {"filterEnabled", f.an}}));
      return {.daten = Json::objekt({{"filters", l}})};
    }
    if (a.typ == "SetSourceFilterEnabled") {
      for (auto& f : filter[d["sourceName"].text()])
        if (f.name == d["filterName"].text()) f.an = d["filterEnabled"].wahr();
      return {};
    }
    if (a.typ == "GetInputSettings") {
      // find() keeps a source without settings a failing request. NestQuelle is such a source, and
      // the breakdown has to get past it.
      auto it = einstellungen.find(d["inputName"].text());
      if (it == einstellungen.end()) return {.ok = false, .kommentar = "No input"};
      return {.daten = it->second};
    }
    return {.ok = false, .kommentar = "?"};
  }
};

// One line per point, so a comparison covers order, path, kind and value at once and a mismatch
// shows the whole list.
std::string zeilen(const std::vector<Kostenpunkt>& p) {
  std::string s;
  for (auto& k : p) s += k.Pfad + " | " + k.Art + " | " + schreibeJson(Json(k.Ms)) + "\n";
  return s;
}

// Haupt costs 0.15 + 0.149 + 0.2 + 3.35 + 2 × 0.9 + 0.35 = 5.999, and with grund 6.999. Nest is
// 0.5 plus 0.4 from GanzUnten two levels further down; Aus is off and adds nothing.
Baum beispiel() {
  Baum b;
  b.szenen["Haupt"] = {{1, "Genau"}, {2, "Knapp"}, {3, "Klein", true, true}, {4, "Teuer"}, {5, "Aus", false},
                       {6, "Nest", true, true}, {7, "Nest", true, true}, {8, "Gruppe", true, false, true}};
  b.szenen["Klein"] = {{1, "InKlein"}};
  b.szenen["Nest"] = {{1, "Tief", true, true}, {2, "NestQuelle"}};
  b.szenen["Tief"] = {{1, "Tiefer", true, true}, {2, "Nest", true, true}};  // a cycle back up
  b.szenen["Tiefer"] = {{1, "GanzUnten"}};
  b.szenen["Gruppe"] = {{1, "InGruppe"}};
  b.szenen["Andere"] = {};
  b.kosten = {{"Genau", 0.15}, {"Knapp", 0.149}, {"InKlein", 0.2},    {"Teuer", 2.0},
              {"Aus", 5.0},    {"NestQuelle", 0.5}, {"GanzUnten", 0.4}, {"InGruppe", 0.35}};
  b.filter["Teuer"] = {{"Blur", 1.25}, {"Billig", 0.1}, {"Schon aus", 3.0, false}};
  // Costs nothing and so cannot shift a result; it is there to show up in the requests if Klein's
  // filters are tried although Klein is too cheap.
  b.filter["Klein"] = {{"Nie probiert", 0}};
  auto art = [](const char* kind, Json einst) { return Json::objekt({{"inputKind", kind}, {"inputSettings", einst}}); };
  b.einstellungen["Genau"] = art("browser_source", Json::objekt({{"shutdown", true}, {"restart_when_active", true}}));
  b.einstellungen["Knapp"] =
      art("ffmpeg_source", Json::objekt({{"close_when_inactive", true}, {"is_local_file", false}}));
  // Same switch as Knapp but without is_local_file. Only an explicit false makes it a network
  // video, so Teuer must stay out of the restart list.
  b.einstellungen["Teuer"] = art("ffmpeg_source", Json::objekt({{"close_when_inactive", true}}));
  b.einstellungen["InKlein"] = art("dshow_input", Json::objekt({{"deactivate_when_not_showing", true}}));
  b.einstellungen["GanzUnten"] = art("dshow_input", Json::objekt({{"deactivate_when_not_showing", true}}));
  b.einstellungen["Aus"] = art("browser_source", Json::objekt({{"shutdown", true}}));
  // The text "true" instead of a boolean must not count as switched on.
  b.einstellungen["InGruppe"] = art("browser_source", Json::objekt({{"shutdown", "true"}}));
  return b;
}

// Runs the whole example once and checks the cost list, the restart list, the duration, the
// progress messages and that all switches are back.
TEST(SzeneZerlegen, PunkteGrenzenVerschachtelungUndRueckstellung) {
  Baum b = beispiel();
  std::string vorher = b.zustand();
  FalschesObs f;
  // std::ref lets the requests act on b itself; with a copy the later checks of b would see an
  // untouched tree.
  f.bearbeite = std::ref(b);
  uhr::TestUhr u;
  std::vector<std::string> meldungen;
  auto e = SzeneZerlegen(f.konfigOrdner(), "", [&](const std::string& t) { meldungen.push_back(t); });
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(b.zustand(), vorher);  // every item and filter as before
  EXPECT_TRUE(b.wechsel.empty());  // the current scene is measured without switching
  EXPECT_EQ(e->Szene, "Haupt");
  EXPECT_DOUBLE_EQ(e->BudgetMs, 1000.0 / 60);
  // The sum is 6.999 and is reported rounded.
  EXPECT_DOUBLE_EQ(e->BasisMs, 7.0);
  // Sorted by falling cost. Genau (0.15) is in and Knapp (0.149) is out although both round to
  // 0.15, so the limit applies to the unrounded value. Gruppe at 0.35 is entered, Klein at 0.2 is
  // not. Switching Tief off saves 0.4 in both Nest items, hence 0.8. GanzUnten would save as much
  // but lies too deep to be measured.
  EXPECT_EQ(zeilen(e->Punkte),
            "Teuer | quelle | 3.35\n"
            "Teuer › Blur | filter | 1.25\n"
            "Nest › NestQuelle | quelle | 1\n"  // shown twice through the two Nest items
            "Nest | szene | 0.9\n"
            "Nest | szene | 0.9\n"
            "Nest › Tief | szene | 0.8\n"
            "Nest › Tief › Tiefer | szene | 0.8\n"
            "Gruppe | szene | 0.35\n"
            "Gruppe › InGruppe | quelle | 0.35\n"
            "Klein | szene | 0.2\n"  // listed, but neither its filter tried nor entered
            "Genau | quelle | 0.15\n");
  // This search reaches further than the measuring: InKlein and GanzUnten appear here though
  // neither has a cost line. One source can give several entries, as Genau does. Aus is missing
  // because its item is off.
  EXPECT_EQ(zeilen(e->Neustart),
            "Genau | Browser: „Quelle herunterfahren, wenn nicht sichtbar“ | 0\n"
            "Genau | Browser: „Browser aktualisieren, wenn Szene aktiv wird“ | 0\n"
            "Knapp | Netzwerk-Video: „Datei schließen, wenn inaktiv“ (baut die Verbindung jedes Mal neu auf) | 0\n"
            "Klein › InKlein | Kamera: „Deaktivieren, wenn nicht angezeigt“ (Kamera startet jedes Mal neu) | 0\n"
            "Nest › Tief › Tiefer › GanzUnten | Kamera: „Deaktivieren, wenn nicht angezeigt“ (Kamera startet jedes "
            "Mal neu) | 0\n");
  EXPECT_EQ(b.gruppenAnfragen, (std::vector<std::string>{"Gruppe", "Gruppe"}));
  EXPECT_GE(e->Dauer, 36);  // 15 measurements of 2.4 s
  EXPECT_LT(e->Dauer, 40);
  ASSERT_FALSE(meldungen.empty());
  EXPECT_EQ(meldungen[0], "Grundmessung …");
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(), "Teuer › Blur"), meldungen.end());
  // Klein is not entered for measuring, so its content must not be announced either.
  EXPECT_EQ(std::find(meldungen.begin(), meldungen.end(), "Klein › InKlein"), meldungen.end());
  for (auto& a : f.auftraege())
    if (a.typ == "SetSourceFilterEnabled") {
      EXPECT_NE(a.daten["filterName"].text(), "Nie probiert");
      EXPECT_NE(a.daten["filterName"].text(), "Schon aus");
    }
  Json j = zuJson(*e);
  EXPECT_EQ(schreibeJson(j["punkte"].elemente().at(0)), R"({"pfad":"Teuer","art":"quelle","ms":3.35})");
  EXPECT_EQ(j["dauer"].zahlText(), std::to_string(e->Dauer));
}

// A scene without items must give empty arrays in the JSON, not null, and a base time of just
// grund.
TEST(SzeneZerlegen, LeereListenSindListen) {
  Baum b;
  b.szenen["Haupt"] = {};
  FalschesObs f;
  f.bearbeite = std::ref(b);
  uhr::TestUhr u;
  auto e = SzeneZerlegen(f.konfigOrdner(), "Haupt");
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_TRUE(b.wechsel.empty());  // already current: no switch
  Json j = zuJson(*e);
  // The duration depends on the clock, so it is taken out before the exact comparison and checked
  // by itself below.
  j.entferne("dauer");
  EXPECT_EQ(schreibeJson(j), R"({"szene":"Haupt","basisMs":1,"budgetMs":16.666666666666668,"punkte":[],"neustart":[]})");
  EXPECT_GE(e->Dauer, 2);
}

// Three runs on one tree: a switch there and back, a scene that does not exist, and a refusal
// while streaming.
TEST(SzeneZerlegen, AndereSzeneWirdGeschaltetUndZurueckgestellt) {
  Baum b = beispiel();
  FalschesObs f;
  f.bearbeite = std::ref(b);
  uhr::TestUhr u;
  auto e = SzeneZerlegen(f.konfigOrdner(), "Andere");
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Szene, "Andere");
  EXPECT_EQ(b.wechsel, (std::vector<std::string>{"Andere", "Haupt"}));
  EXPECT_EQ(b.aktuell, "Haupt");

  // Drops the two switches of the first run, so the next check sees only the failed one.
  b.wechsel.clear();
  e = SzeneZerlegen(f.konfigOrdner(), "Gibt es nicht");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Szene nicht gefunden: Gibt es nicht");
  // Just the refused attempt: the current scene never changed, so there is nothing to switch back.
  EXPECT_EQ(b.wechsel, (std::vector<std::string>{"Gibt es nicht"}));

  b.live = true;
  e = SzeneZerlegen(f.konfigOrdner(), "Andere");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Du bist gerade live. „Szene zerlegen“ schaltet Quellen kurz aus, das würden deine "
                            "Zuschauer sehen. Bitte nur, wenn du nicht streamst.");
}

// Odd requests fail and even ones answer with their own number, so the result reveals which
// samples were counted.
TEST(MesseRender, MittelDerGelungenenProben) {
  FalschesObs f;
  int n = 0;
  f.bearbeite = [&](const FalschesObs::Auftrag&) -> Antwort {
    ++n;
    if (n % 2) return {.ok = false};
    return {.daten = Json::objekt({{"averageFrameRenderTime", n}})};
  };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  uhr::TestUhr u;
  auto v0 = uhr::stetig();
  // Six requests, three of them answered: 12 / 3 = 4. Counting failures as zero would give 2.
  // Connecting must not reach the handler, or the numbers would shift.
  EXPECT_DOUBLE_EQ(messeRender(**c), (2 + 4 + 6) / 3.0);
  EXPECT_GE(uhr::stetig() - v0, 2400ms);
  EXPECT_LT(uhr::stetig() - v0, 4400ms);
  f.bearbeite = [](const FalschesObs::Auftrag&) -> Antwort { return {.ok = false}; };
  // With no sample at all the result is 0, not a division by zero.
  EXPECT_EQ(messeRender(**c), 0);
}

}  // namespace
}  // namespace quorva::live
