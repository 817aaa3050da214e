// Level check, sync recording and audio offsets against the scripted fake server.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/ton.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using Antwort = FalschesObs::Antwort;
using namespace std::chrono_literals;

// One input with the given channels (each a list of linear values).
Json eingang(const std::string& name, std::vector<std::vector<double>> kanaele) {
  Json k = Json::liste();
  for (auto& kanal : kanaele) {
    // One inner array per channel, even for a single value, since the shape of the channels is
    // what some tests are about.
    Json l = Json::liste();
    for (double v : kanal) l.anhaengen(v);
    k.anhaengen(l);
  }
  return Json::objekt({{"inputName", name}, {"inputLevelsMul", k}});
}
// Only the data part of a meter event; FalschesObs::pegelEreignis wraps it when it has to go over
// the connection.
Json ereignis(std::vector<Json> eingaenge) { return Json::objekt({{"inputs", Json::liste(std::move(eingaenge))}}); }
// Decibels to a linear level: 0 dB is 1.0, -20 dB is 0.1.
double lin(double db) { return std::pow(10.0, db / 20); }

// Collects events with pegelAufnehmen and judges them with pegelBewerten, one source per row. A
// source that never gets above -60 dB counts as silent and is not listed at all.
TEST(Pegel, GrenzenUndSonderfaelle) {
  struct Fall {
    const char* name;
    std::vector<double> spitzenDb;  // one event each
    const char* stufe;              // nullptr: not listed
    int clipping;
    double spitze, mittel;
  };
  // The limits apply to the value rounded to one decimal, so the verdict fits the number shown:
  // -2.96 reads -3.0 and is fine, -2.94 reads -2.9 and is too loud; -30.04 and -30.06 part in the
  // same way. In "mittel" the silent -61 is left out of the mean: (-10 - 20) / 2 = -15. In "clip"
  // it is (-20 - 0.4 - 20) / 3, about -13.5.
  const Fall faelle[] = {
      {"still", {-60, -70, -100}, nullptr, 0, 0, 0},
      {"clip", {-20, -0.4, -20}, "rot", 1, -0.4, -13.5},
      {"laut3.0", {-2.96}, "gut", 0, -3.0, -3.0},
      {"laut2.9", {-2.94}, "gelb", 0, -2.9, -2.9},
      {"leise30.0", {-30.04}, "gut", 0, -30.0, -30.0},
      {"leise30.1", {-30.06}, "gelb", 0, -30.1, -30.1},
      {"mittel", {-10, -20, -61}, "gut", 0, -10.0, -15.0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::vector<std::pair<std::string, messung>> t;
    // Only the second value of a channel is the peak. The 0.9 in third place would read about -0.9
    // dB and spoil every row if it were used, and the second channel at half the level checks that
    // the louder one wins.
    for (double db : f.spitzenDb) pegelAufnehmen(ereignis({eingang(f.name, {{0.01, lin(db), 0.9}, {0.01, lin(db) / 2}})}), t);
    auto q = pegelBewerten(t);
    if (!f.stufe) {
      EXPECT_TRUE(q.empty());
      continue;
    }
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].Stufe, f.stufe);
    EXPECT_EQ(q[0].Clipping, f.clipping);
    EXPECT_DOUBLE_EQ(q[0].SpitzeDB, f.spitze);
    EXPECT_DOUBLE_EQ(q[0].MittelDB, f.mittel);
  }
}

// Malformed input must neither throw nor leave traces: of the four events only the last one gets
// into the result.
TEST(Pegel, EinwertigeKanaeleUndKaputteEreignisse) {
  std::vector<std::pair<std::string, messung>> t;
  pegelAufnehmen(ereignis({eingang("Mono", {{0.9}, {0.8}})}), t);  // single values: no peak
  pegelAufnehmen(Json::objekt({{"inputs", "kaputt"}}), t);
  // The entry for A is valid by itself, but the numeric name next to it discards the event, so A
  // must not show up below.
  pegelAufnehmen(ereignis({eingang("A", {{0, 0.5}}), Json::objekt({{"inputName", 3}})}), t);  // whole event ignored
  pegelAufnehmen(ereignis({eingang("Laut", {{0, 0.5}}), eingang("Leiser", {{0, 0.1}})}), t);
  auto q = pegelBewerten(t);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Name, "Laut");  // loudest first
  EXPECT_EQ(q[1].Name, "Leiser");
  EXPECT_EQ(q[0].Text, "Pegel in Ordnung.");
  // 0.5 is -6.02 dB, rounded to -6.0 and written without a decimal place.
  EXPECT_EQ(schreibeJson(zuJson(q[0])),
            R"({"name":"Laut","spitzeDb":-6,"mittelDb":-6,"clipping":0,"stufe":"gut","text":"Pegel in Ordnung."})");
}

// A 16-bit full-scale tone peaks at 32767/32768, a hair below 0 dB: it reads
// 0 dB, not "-0", which the page would print as "-0,0 dB".
TEST(Pegel, VollaussteuerungIstNullNichtMinusNull) {
  std::vector<std::pair<std::string, messung>> t;
  // About -0.0003 dB, which plain rounding to one decimal would turn into -0.0.
  pegelAufnehmen(ereignis({eingang("Voll", {{0.5, 32767.0 / 32768}})}), t);
  auto q = pegelBewerten(t);
  ASSERT_EQ(q.size(), 1u);
  // The sign bit has to be checked, since -0.0 and 0.0 compare as equal.
  EXPECT_FALSE(std::signbit(q[0].SpitzeDB));
  EXPECT_FALSE(std::signbit(q[0].MittelDB));
  EXPECT_NE(schreibeJson(zuJson(q[0])).find(R"("spitzeDb":0,"mittelDb":0,"clipping":1,"stufe":"rot")"), std::string::npos)
      << schreibeJson(zuJson(q[0]));
}

TEST(TonCheck, HoertDieEreignisseWaehrendDesWartens) {
  FalschesObs f;
  // The check sleeps through the injected clock; while it "sleeps", the
  // server sends the meters and the real wait lets the reader take them in.
  uhr::ersetze({.schlafe = [&](uhr::Dauer d) {
    // Shorter sleeps are not the listening time and must not trigger a second batch of events.
    if (d < 1s) return;
    // The listening time is slept in one piece, which is what lets this hook send its events
    // exactly once.
    EXPECT_EQ(d, 15s);
    for (int i = 0; i < 5; ++i)
      f.sendeRoh(FalschesObs::pegelEreignis(
          ereignis({eingang("Mikro", {{0.1, lin(-12 - i)}, {0.1, lin(-14)}}), eingang("Musik", {{0.2, 1.0}})})));
    std::this_thread::sleep_for(300ms);
  }});
  auto q = TonCheck(f.konfigOrdner(), 15);
  // Taken out before the first ASSERT: the hook refers to f, and an early return would leave it
  // installed for the tests that follow.
  uhr::ersetze({});
  ASSERT_TRUE(q) << q.error().text;
  // Bit 16 asks for the volume meters, which OBS does not send without it.
  EXPECT_EQ(f.identify()["eventSubscriptions"].alsInt(), 65536);
  ASSERT_EQ(q->size(), 2u);
  EXPECT_EQ((*q)[0].Name, "Musik");
  EXPECT_EQ((*q)[0].Stufe, "rot");
  // Counted once per event, and all five events were at full level.
  EXPECT_EQ((*q)[0].Clipping, 5);
  EXPECT_EQ((*q)[1].Name, "Mikro");
  EXPECT_DOUBLE_EQ((*q)[1].SpitzeDB, -12.0);
  // The first channel falls from -12 to -16 and the second stays at -14, so the events count as
  // -12, -13, -14, -14, -14, which is -67 / 5 = -13.4.
  EXPECT_DOUBLE_EQ((*q)[1].MittelDB, -13.4);  // per event the louder channel
}

// Asks whether a recording runs, starts one, waits and stops it; the path comes from the answer to
// StopRecord.
TEST(SyncAufnahme, NimmtAufUndGibtDenPfad) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetRecordStatus") return {.ok = false};  // a failed status does not stop it
    if (a.typ == "StopRecord") return {.daten = Json::objekt({{"outputPath", "/tmp/a b.mkv"}})};
    return {};
  };
  uhr::TestUhr u;
  auto v0 = uhr::stetig();
  auto p = SyncAufnahme(f.konfigOrdner(), 16);
  ASSERT_TRUE(p) << p.error().text;
  EXPECT_EQ(*p, "/tmp/a b.mkv");
  // More than the 16 seconds asked for: at least another 1.5 seconds of waiting belong to the
  // sequence, all of it on the injected clock.
  EXPECT_GE(uhr::stetig() - v0, 17500ms);
  EXPECT_LT(uhr::stetig() - v0, 19500ms);
  EXPECT_EQ(f.typen(), (std::vector<std::string>{"GetRecordStatus", "StartRecord", "StopRecord"}));
}

// A recording the user has already started must be left alone. Neither StartRecord nor StopRecord
// may be sent then, since the stop would end the user's own recording.
TEST(SyncAufnahme, LaufendeAufnahmeUndFehler) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetRecordStatus") return {.daten = Json::objekt({{"outputActive", true}})};
    return {};
  };
  auto p = SyncAufnahme(f.konfigOrdner(), 16);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text, "OBS nimmt gerade schon auf. Bitte die Aufnahme erst beenden.");
  EXPECT_EQ(f.typen(), (std::vector<std::string>{"GetRecordStatus"}));

  // Either step can fail, and the error names the one that did. The status request succeeds
  // without data here, which counts as not recording.
  for (std::string scheitert : {"StartRecord", "StopRecord"}) {
    FalschesObs g;
    g.bearbeite = [scheitert](const FalschesObs::Auftrag& a) -> Antwort {
      if (a.typ == scheitert) return {.ok = false, .kommentar = "nein"};
      return {};
    };
    uhr::TestUhr u;
    p = SyncAufnahme(g.konfigOrdner(), 16);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().text, scheitert + ": nein");
  }
}

// Picks the inputs that can carry sound by their kind, in OBS's order, and asks for the offset of
// each.
TEST(Tonquellen, NurTonEingaengeMitVersatz) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetInputList") {
      Json l = Json::liste();
      // "dshow_input_x" is there to show that kinds must match in full and not just at the start.
      // The colour source is an ordinary input without sound.
      for (auto [n, k] : {std::pair{"Mic", "wasapi_input_capture"}, {"Cam", "dshow_input"}, {"X", "dshow_input_x"},
                          {"Puls", "pulse_input_capture"}, {"Farbe", "color_source_v3"}, {"Mac", "coreaudio_input_capture"}})
        l.anhaengen(Json::objekt({{"inputName", n}, {"inputKind", k}}));
      return {.daten = Json::objekt({{"inputs", l}})};
    }
    if (a.typ == "GetInputAudioSyncOffset") {
      // An offset that cannot be read must not drop the source; it stays in the list with 0.
      if (a.daten["inputName"].text() == "Puls") return {.ok = false};
      // A negative offset has to keep its sign on the way through.
      return {.daten = Json::objekt({{"inputAudioSyncOffset", a.daten["inputName"].text() == "Mic" ? -200 : 350}})};
    }
    return {};
  };
  auto q = Tonquellen(f.konfigOrdner());
  ASSERT_TRUE(q) << q.error().text;
  std::string alles;
  for (auto& j : *q) alles += schreibeJson(j) + "\n";
  EXPECT_EQ(alles,
            "{\"name\":\"Mic\",\"art\":\"wasapi_input_capture\",\"versatz\":-200}\n"
            "{\"name\":\"Cam\",\"art\":\"dshow_input\",\"versatz\":350}\n"
            "{\"name\":\"Puls\",\"art\":\"pulse_input_capture\",\"versatz\":0}\n"
            "{\"name\":\"Mac\",\"art\":\"coreaudio_input_capture\",\"versatz\":350}\n");
}

// The offset goes out as a whole number with its sign, in a single request and without reading the
// old value first.
TEST(SetzeVersatz, SendetGanzeMillisekunden) {
  FalschesObs f;
  ASSERT_TRUE(SetzeVersatz(f.konfigOrdner(), "Mic", -950));
  auto a = f.auftraege();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].typ, "SetInputAudioSyncOffset");
  EXPECT_EQ(schreibeJson(a[0].daten), R"({"inputName":"Mic","inputAudioSyncOffset":-950})");
  // The server now refuses everything, so the second call must pass on the request's name and
  // OBS's comment.
  f.bearbeite = [](const FalschesObs::Auftrag&) -> Antwort { return {.ok = false, .kommentar = "No source"}; };
  auto r = SetzeVersatz(f.konfigOrdner(), "Weg", 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "SetInputAudioSyncOffset: No source");
}

}  // namespace
}  // namespace quorva::live
