// Live status, render-load test and scene costs against the scripted fake server.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <deque>
#include <map>
#include <set>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/stand.h"
#include "live/ws.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using Antwort = FalschesObs::Antwort;
using namespace std::chrono_literals;

// Scope guard for the program-wide language. The destructor sets "de" and not the previous value,
// so every test without a guard can compare German texts, even after an ASSERT has left another
// test early.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Builds one GetStats answer. The four frame counters are running totals, as in OBS, so a caller
// that wants losses has to subtract two answers; left at 0 they describe a run without any frames.
// Watch the order of the arguments: render time, fps, CPU, then skipped before total for render
// and for output.
Json stats(double render, double fps = 30, double cpu = 1, double rs = 0, double rt = 0, double os = 0,
           double ot = 0) {
  return Json::objekt({{"cpuUsage", cpu},
                       {"memoryUsage", 100.0},
                       {"activeFps", fps},
                       {"averageFrameRenderTime", render},
                       {"renderSkippedFrames", rs},
                       {"renderTotalFrames", rt},
                       {"outputSkippedFrames", os},
                       {"outputTotalFrames", ot}});
}

// Walks through the three ways to end up without a connection, and each must give its own Grund:
// no configuration at all, a server that accepts but stays silent, and a server that refuses the
// password.
TEST(LiveStand, OhneVerbindungGrundUndText) {
  Sprache en("en");
  test::TempOrdner leer;
  LiveStatus s = LiveStand(leer.pfad());
  EXPECT_FALSE(s.Bereit);
  EXPECT_EQ(s.Grund, "ws-aus");
  EXPECT_EQ(s.Text, "OBS remote control (obs-websocket) is off. OBS Quorva can turn it on for you; OBS restarts "
                    "briefly for that.");
  // Compares the text as a whole, so the order of the keys and the presence of the default values
  // count too. s.Text can be pasted in unescaped because it holds neither quotes nor backslashes.
  EXPECT_EQ(schreibeJson(zuJson(s)),
            R"({"bereit":false,"grund":"ws-aus","text":")" + s.Text +
                R"(","streamt":false,"nimmt":false,"szene":"","fpsZiel":0})");

  FalschesObs stumm({.stumm = true});
  {
    // The silent server is only given up after a time limit. The injected clock carries that wait,
    // and the block ends it before the next case connects.
    uhr::TestUhr u;
    s = LiveStand(stumm.konfigOrdner());
  }
  EXPECT_EQ(s.Grund, "obs-zu");
  EXPECT_EQ(s.Text, "OBS is not running. Start OBS so the live test can measure.");

  // The server expects "a" while the configuration written below says "b", so the login itself
  // fails. That is reported as "fehler", with the same text the connection code gives for a
  // refused login.
  FalschesObs pw({.passwort = "a"});
  test::TempOrdner o;
  test::schreibeWsKonfig(o.pfad(), pw.port(), "b");
  s = LiveStand(o.pfad());
  EXPECT_EQ(s.Grund, "fehler");
  EXPECT_EQ(s.Text, anmeldungAbgelehntText());
}

// A status is put together from several requests, and one that fails must not spoil the others:
// the failed GetRecordStatus just leaves Nimmt false while Bereit stays true.
TEST(LiveStand, VerbundenLiestStatus) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetStreamStatus") return {.daten = Json::objekt({{"outputActive", true}})};
    if (a.typ == "GetRecordStatus") return {.ok = false};
    if (a.typ == "GetCurrentProgramScene") return {.daten = Json::objekt({{"currentProgramSceneName", "Spiel"}})};
    if (a.typ == "GetVideoSettings")
      return {.daten = Json::objekt({{"fpsNumerator", 60000}, {"fpsDenominator", 1001}})};
    return {};
  };
  LiveStatus s = LiveStand(f.konfigOrdner());
  EXPECT_TRUE(s.Bereit);
  EXPECT_EQ(s.Grund, "");
  EXPECT_TRUE(s.Streamt);
  EXPECT_FALSE(s.Nimmt);
  EXPECT_EQ(s.Szene, "Spiel");
  // OBS gives the frame rate as a fraction: 60000 / 1001 = 59.94.
  EXPECT_NEAR(s.FPSZiel, 59.94, 0.001);

  // Second server: a denominator of 0 must give a target of 0 instead of a division by zero, and a
  // failed scene request leaves the name empty. Bereit still holds, since it speaks of the
  // connection and not of the answers.
  FalschesObs null;
  null.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetVideoSettings") return {.daten = Json::objekt({{"fpsNumerator", 30}, {"fpsDenominator", 0}})};
    return {.ok = false};
  };
  s = LiveStand(null.konfigOrdner());
  EXPECT_TRUE(s.Bereit);
  EXPECT_EQ(s.FPSZiel, 0);
  EXPECT_EQ(s.Szene, "");
}

// A run of 3 seconds takes four GetStats answers: one as the starting point for the counters and
// then one per second. Render times, fps and CPU come from the last three only.
TEST(Leistungstest, SammeltJedeSekundeUndRechnetVerluste) {
  FalschesObs f;
  // From the first to the last answer the skipped render frames go from 100 to 102 and the total
  // from 1000 to 1400, so 2 of 400 are lost. The output side gives 9 - 7 = 2 of 900 - 500 = 400 as
  // well.
  std::deque<Json> folge = {stats(5, 30, 10, 100, 1000, 7, 500), stats(4.004, 29, 20, 101, 1100, 7, 600),
                            stats(6.125, 28.5, 30, 102, 1200, 8, 700), stats(5, 30, 30, 102, 1400, 9, 900)};
  f.bearbeite = [&](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetVideoSettings") return {.daten = Json::objekt({{"fpsNumerator", 60}, {"fpsDenominator", 1}})};
    if (a.typ == "GetStats") {
      // Each request uses up one answer, so the queue must hold exactly as many as the run asks
      // for, here seconds + 1. Change the duration and the list has to change with it.
      Json s = folge.front();
      folge.pop_front();
      return {.daten = s};
    }
    return {};
  };
  uhr::TestUhr u;
  auto v0 = uhr::stetig();
  auto e = Leistungstest(f.konfigOrdner(), 3);
  ASSERT_TRUE(e) << e.error().text;
  // Measured on the injected clock: three waits of a second, with some room for short extra ones,
  // and no real waiting.
  EXPECT_GE(uhr::stetig() - v0, 3s);
  EXPECT_LT(uhr::stetig() - v0, 5s);
  EXPECT_EQ(e->Sekunden, 3);
  // The list for the page is rounded to two decimals (4.004 becomes 4, 6.125 becomes 6.13), while
  // maximum and mean below are taken from the unrounded values.
  EXPECT_EQ(e->RenderMs, (std::vector<double>{4.0, 6.13, 5.0}));
  EXPECT_DOUBLE_EQ(e->RenderMax, 6.125);
  EXPECT_DOUBLE_EQ(e->RenderMittel, (4.004 + 6.125 + 5) / 3);
  EXPECT_DOUBLE_EQ(e->FPSMin, 28.5);
  // The mean of 20, 30 and 30; the 10 from the starting answer does not count.
  EXPECT_DOUBLE_EQ(e->CPU, 80.0 / 3);
  EXPECT_DOUBLE_EQ(e->RenderVerloren, 2.0 / 400 * 100);  // exactly 0.5 %: red
  EXPECT_DOUBLE_EQ(e->OutputVerloren, 2.0 / 400 * 100);
  // The mean of about 5.04 ms fills only some 30 % of the 16.7 ms budget, so the red verdict comes
  // from the lost frames alone. The same 0.5 % on the output side adds the encoder finding.
  ASSERT_EQ(e->Befunde.size(), 2u);
  EXPECT_EQ(e->Befunde[0].ID, "live_render");
  EXPECT_EQ(e->Befunde[0].Stufe, "rot");
  EXPECT_EQ(e->Befunde[1].ID, "live_encoder");
  Json j = zuJson(*e);
  EXPECT_EQ(schreibeJson(j["renderMs"]), "[4,6.13,5]");
  EXPECT_EQ(j["befunde"].groesse(), 2u);
}

// Fails once at the very first answer, the starting point, and once at the third, in the middle of
// the run. Either way the whole test ends with the error of that request, and no partial result
// comes back.
TEST(Leistungstest, FehlerDerStatistikBeendetDenTest) {
  for (int scheitern : {1, 3}) {
    FalschesObs f;
    int n = 0;
    f.bearbeite = [&](const FalschesObs::Auftrag& a) -> Antwort {
      if (a.typ == "GetStats" && ++n == scheitern) return {.ok = false, .kommentar = "kaputt"};
      return {.daten = stats(1)};
    };
    uhr::TestUhr u;
    auto e = Leistungstest(f.konfigOrdner(), 10);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text, "GetStats: kaputt");
  }
  // Without a configuration the text differs from the one LiveStand gives for the same state: this
  // one tells the user what to click.
  test::TempOrdner leer;
  auto e = Leistungstest(leer.pfad(), 10);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Die Fernsteuerung von OBS ist aus. Bitte oben „Fernsteuerung einschalten“.");
}

// Load is the mean render time as a share of the frame budget, red from 80 % and yellow from 50 %.
// Lost render frames make it red from 0.5 % whatever the load, and output losses add a separate
// yellow finding from 0.2 %.
TEST(LeistungBewerten, GrenzenDerUrteile) {
  struct Fall {
    double fps, mittel, verloren, output;
    const char* stufe;
    bool encoder;
  };
  // Two rows sit a hair below their limit: 13.3333333333 ms of 16.67 ms is 79.9999999998 %, yet it
  // must count as 80, and 8.3333333333 ms likewise as 50. A bare comparison of the unrounded
  // quotient would fail them, and rounding to whole percent would turn 79.8 red.
  const Fall faelle[] = {
      {60, 13.5, 0, 0, "rot", false},      // load 81
      {60, 13.3333333333, 0, 0, "rot", false},  // load exactly 80
      {60, 13.3, 0, 0, "gelb", false},     // load 79.8
      {60, 8.3333333333, 0, 0, "gelb", false},  // load exactly 50
      {60, 8.3, 0, 0, "gut", false},
      {0, 50, 0, 0, "gut", false},         // no budget: load 0
      {0, 50, 0.5, 0, "rot", false},
      {0, 50, 0.49, 0.2, "gut", true},
      {30, 1, 0, 0.19, "gut", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.mittel);
    // An unknown frame rate gives a budget of 0, which must be read as "no budget" and not be
    // divided by.
    LeistungErgebnis e{.FPSZiel = f.fps, .BudgetMs = f.fps > 0 ? 1000 / f.fps : 0, .RenderMittel = f.mittel,
                       .RenderVerloren = f.verloren, .OutputVerloren = f.output};
    auto b = leistungBewerten(e);
    // The render finding is there even when all is well, and always first; the encoder finding
    // only follows when there is something to report.
    ASSERT_EQ(b.size(), f.encoder ? 2u : 1u);
    EXPECT_EQ(b[0].Stufe, f.stufe);
    EXPECT_EQ(b[0].ID, "live_render");
    if (f.encoder) {
      EXPECT_EQ(b[1].ID, "live_encoder");
      EXPECT_EQ(b[1].Stufe, "gelb");
    }
  }
}

TEST(LeistungBewerten, TexteDeutschUndEnglisch) {
  // Worked through: 1000 / 29.97 = 33.37 ms, shown as 33,4, and 28.126 of that is 84 %. The losses
  // 1.25 and 0.25 are exact ties at one decimal and come out as 1,2 and 0,2, so the formatting
  // rounds ties to the even digit.
  LeistungErgebnis e{.FPSZiel = 29.97, .BudgetMs = 1000 / 29.97, .RenderMax = 30.456, .RenderMittel = 28.126,
                     .RenderVerloren = 1.25, .OutputVerloren = 0.25};
  auto b = leistungBewerten(e);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Titel, "OBS kommt beim Zeichnen nicht hinterher");
  EXPECT_EQ(b[0].Bereich, "Bild & Leistung");
  EXPECT_EQ(b[0].Was,
            "OBS braucht im Schnitt 28,13 ms pro Bild (Spitze 30,46 ms). Bei 29,97 Bildern pro Sekunde stehen 33,4 ms "
            "zur Verfügung, also 84 % ausgelastet. Verloren: 1,2 % der Bilder.");
  EXPECT_EQ(b[1].Was, "0,2 % der Bilder wurden beim Kodieren übersprungen.");
  EXPECT_FALSE(b[0].Behebbar);
  EXPECT_TRUE(b[0].Eintraege.empty());

  // Created only here, so the findings above are still in German. Verdicts carry finished texts,
  // which is why they have to be computed again after the switch.
  Sprache en("en");
  // The losses are left at their default of 0. That drops the sentence about lost frames from the
  // text and the encoder finding from the list.
  e = {.FPSZiel = 60, .BudgetMs = 1000.0 / 60, .RenderMax = 2, .RenderMittel = 1};
  b = leistungBewerten(e);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "OBS renders comfortably");
  EXPECT_EQ(b[0].Was,
            "OBS needs 1.00 ms per frame on average (peak 2.00 ms). At 60 frames per second there are 16.7 ms "
            "available, so 6% used.");
  EXPECT_EQ(b[0].Bereich, "Video & performance");
}

// A small OBS for the scene measurement: scenes with items, a render time per
// scene and skipped frames that grow with each switch.
struct Szenenwelt {
  std::vector<std::string> szenen;  // in OBS's list order (the page shows them reversed)
  std::string aktuell;
  std::map<std::string, double> render;
  // Skipped frames added to the running total at each switch to that scene.
  std::map<std::string, double> ruckler;
  std::map<std::string, Json> items;
  // Number of filters per source name, not per scene.
  std::map<std::string, int> filter;
  // Scenes that refuse the switch although the list names them.
  std::set<std::string> gesperrt;
  bool live = false;
  double skipped = 0;
  // Every scene the client asked for, in order, including refused ones, so a test can also prove
  // that no switch was tried.
  std::vector<std::string> wechsel;

  // Plays the server's side with state: a switch changes what later GetStats answers say. Tests
  // hand it over with std::ref, because a copy inside the handler would keep aktuell and wechsel
  // to itself. Maps are read with operator[], so a scene without an entry counts as 0.
  Antwort operator()(const FalschesObs::Auftrag& a) {
    if (a.typ == "GetStreamStatus") return {.daten = Json::objekt({{"outputActive", live}})};
    if (a.typ == "GetVideoSettings") return {.daten = Json::objekt({{"fpsNumerator", 50}, {"fpsDenominator", 1}})};
    if (a.typ == "GetSceneList") {
      Json l = Json::liste();
      for (auto& s : szenen) l.anhaengen(Json::objekt({{"sceneName", s}}));
      return {.daten = Json::objekt({{"currentProgramSceneName", aktuell}, {"scenes", l}})};
    }
    if (a.typ == "SetCurrentProgramScene") {
      std::string n = a.daten["sceneName"].text();
      wechsel.push_back(n);
      if (gesperrt.count(n)) return {.ok = false, .kommentar = "No scene"};
      aktuell = n;
      // The jump happens with the switch itself. A client that takes its starting value only after
      // switching would miss these frames.
      skipped += ruckler[n];
      return {};
    }
    if (a.typ == "GetStats") return {.daten = stats(render[aktuell], 50, 1, skipped, 0)};
    if (a.typ == "GetSceneItemList") {
      auto it = items.find(a.daten["sceneName"].text());
      return {.daten = Json::objekt({{"sceneItems", it == items.end() ? Json::liste() : it->second}})};
    }
    if (a.typ == "GetSourceFilterList") {
      Json l = Json::liste();
      for (int i = 0; i < filter[a.daten["sourceName"].text()]; ++i) l.anhaengen(Json::objekt({{"filterName", "f"}}));
      return {.daten = Json::objekt({{"filters", l}})};
    }
    // Requests the scene measurement is not expected to need fail visibly instead of being
    // answered with empty data.
    return {.ok = false, .kommentar = "unbekannt"};
  }
};

// A null art is written as JSON null, the way an item without an input kind looks, for example a
// nested scene.
Json item(const std::string& name, const char* art) {
  return Json::objekt({{"sourceName", name}, {"inputKind", art ? Json(art) : Json()}});
}

// One full run: separator and blank names are passed over, a refused scene is left out of the
// result, the rest is sorted by render time with the most expensive first, and the scene from
// before comes back at the end.
TEST(SzenenMessen, MisstZaehltSortiertUndStelltZurueck) {
  Szenenwelt welt;
  welt.szenen = {"Ende", "──── Trenner", "Kamera", " ", "Gesperrt", "Start"};
  // This scene is not in the list, so going back cannot depend on finding it there.
  welt.aktuell = "Irgendwo";
  welt.render = {{"Start", 2.0}, {"Kamera", 7.126}, {"Ende", 0.5}};
  welt.ruckler = {{"Kamera", 3.7}, {"Start", 0.5}};
  welt.gesperrt = {"Gesperrt"};
  welt.items["Kamera"] = Json::liste({item("Cam", "dshow_input"), item("Cam2", "v4l2_input"),
                                      item("Web", "browser_source"), item("Verschachtelt", nullptr)});
  welt.filter = {{"Cam", 2}, {"Web", 1}};
  FalschesObs f;
  f.bearbeite = std::ref(welt);
  uhr::TestUhr u;
  std::vector<std::string> gemeldet;
  auto e = SzenenMessen(f.konfigOrdner(), [&](int k, int n, const std::string& name) {
    gemeldet.push_back(std::to_string(k) + "/" + std::to_string(n) + " " + name);
  });
  ASSERT_TRUE(e) << e.error().text;
  // Reported in page order, the reverse of OBS's list, and before each measurement, so counting
  // starts at 0. The refused scene is part of the 4, while the two passed-over names are not.
  EXPECT_EQ(gemeldet, (std::vector<std::string>{"0/4 Start", "1/4 Gesperrt", "2/4 Kamera", "3/4 Ende"}));
  EXPECT_DOUBLE_EQ(e->BudgetMs, 20);
  EXPECT_EQ(e->Hinweis, "");
  ASSERT_EQ(e->Szenen.size(), 3u);
  EXPECT_EQ(e->Szenen[0].Name, "Kamera");
  EXPECT_DOUBLE_EQ(e->Szenen[0].Ms, 7.13);
  // Four items in the scene: two cameras of different kinds, one browser source and one nested
  // scene without a kind, which still counts as a source.
  EXPECT_EQ(e->Szenen[0].Quellen, 4);
  EXPECT_EQ(e->Szenen[0].Kameras, 2);
  EXPECT_EQ(e->Szenen[0].Browser, 1);
  // Added up over the sources of the scene: 2 on Cam and 1 on Web.
  EXPECT_EQ(e->Szenen[0].Filter, 3);
  // 3.7 skipped frames are cut to 3, not rounded to 4.
  EXPECT_EQ(e->Szenen[0].Ruckler, 3);
  EXPECT_EQ(e->Szenen[1].Name, "Start");
  EXPECT_EQ(e->Szenen[1].Ruckler, 0);  // 0.5 skipped frames count as none
  EXPECT_EQ(e->Szenen[2].Name, "Ende");
  EXPECT_EQ(welt.wechsel.back(), "Irgendwo");
  EXPECT_EQ(welt.aktuell, "Irgendwo");
  EXPECT_EQ(schreibeJson(zuJson(*e)["szenen"].elemente().at(0)),
            R"({"name":"Kamera","ms":7.13,"quellen":4,"browser":1,"filter":3,"kameras":2,"ruckler":3})");
}

TEST(SzenenMessen, HoechstensVierzigSzenen) {
  Szenenwelt welt;
  for (int i = 0; i < 45; ++i) welt.szenen.push_back("S" + std::to_string(i));
  // The end of OBS's list is the top of the page, so both passed-over names land among the first
  // 40. They must not use up places: S44 down to S5 are exactly 40 real scenes, and counting the
  // two would stop at S7.
  welt.szenen.insert(welt.szenen.end() - 2, "────");
  // Tab, space and the wide space U+3000 together still make a blank name.
  welt.szenen.insert(welt.szenen.end() - 2, "\t \u3000");
  // S3 lies beyond the 40 measured scenes and must be restored all the same.
  welt.aktuell = "S3";
  FalschesObs f;
  f.bearbeite = std::ref(welt);
  uhr::TestUhr u;
  auto e = SzenenMessen(f.konfigOrdner());
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Szenen.size(), 40u);
  EXPECT_EQ(e->Hinweis, "Gemessen wurden die ersten 40 Szenen.");
  // All scenes cost 0 ms here, so the test checks which were measured and not their order.
  std::set<std::string> gemessen;
  for (auto& s : e->Szenen) gemessen.insert(s.Name);
  EXPECT_TRUE(gemessen.count("S44"));
  EXPECT_TRUE(gemessen.count("S5"));
  EXPECT_FALSE(gemessen.count("S4"));
  EXPECT_EQ(welt.aktuell, "S3");
}

// Switching scenes would be seen by viewers, so both early exits must happen before the first
// switch: a running stream, and a scene list that cannot be read.
TEST(SzenenMessen, LiveUndFehlendeSzenenliste) {
  Szenenwelt welt;
  welt.live = true;
  FalschesObs f;
  f.bearbeite = std::ref(welt);
  auto e = SzenenMessen(f.konfigOrdner());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Du bist gerade live. „Szenen messen“ schaltet durch alle Szenen, das geht nur, wenn "
                            "du nicht streamst.");
  EXPECT_TRUE(welt.wechsel.empty());

  FalschesObs g;
  // The stream status fails here too. That does not count as live, so the run gets as far as the
  // scene list and reports its error.
  g.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetSceneList") return {.ok = false, .kommentar = "weg"};
    return {.ok = false};
  };
  e = SzenenMessen(g.konfigOrdner());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "GetSceneList: weg");
  for (auto& t : g.typen()) EXPECT_NE(t, "SetCurrentProgramScene");
}

}  // namespace
}  // namespace quorva::live
