// The live route handlers: what each reads, which fixed values it passes and what it answers.
#include <gtest/gtest.h>

#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/einstellung.h"
#include "live/routen.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using Antwort = FalschesObs::Antwort;
using namespace std::chrono_literals;

// What the handlers did with the stubbed services: rufe keeps the calls in order, the rest the
// values last handed over.
struct Aufzeichnung {
  std::vector<std::string> rufe;
  std::string schluessel, pfad;
  std::vector<std::string> marken;
};

// The folder is captured by value, the record by reference, so the record must outlive the
// services. laeuft is a fixed answer that closing does not change, and starteObs notes the call
// and then fails on purpose.
LiveDienste dienste(const std::string& ordner, Aufzeichnung& a, bool laeuft = false) {
  return {.findeObs = [ordner]() -> Ergebnis<std::string> { return ordner; },
          .obsLaeuft = [laeuft] { return laeuft; },
          .schliesseObs = [&a]() -> Ergebnis<> { a.rufe.push_back("schliessen"); return {}; },
          .starteObs = [&a]() -> Ergebnis<> { a.rufe.push_back("starten"); return fehler("egal"); },
          .merkeBehoben = [&a](const std::vector<std::string>& m) { a.marken = m; },
          .merkeAufnahme = [&a](const std::string& k, const std::string& p) { a.schluessel = k, a.pfad = p; }};
}

// A multimap, because a query may name the same key more than once, as one test below does with
// "starten".
Anfrage anfrage(std::multimap<std::string, std::string> query = {}, std::string koerper = "") {
  Anfrage a;
  a.methode = "POST";
  a.query = std::move(query);
  a.koerper = std::move(koerper);
  return a;
}

TEST(LiveRouten, FindeObsFehlerIstDieAntwort) {
  Aufzeichnung auf;
  LiveDienste d = dienste("", auf);
  d.findeObs = []() -> Ergebnis<std::string> { return fehler("OBS wurde auf diesem Rechner nicht gefunden (kein Ordner /x)."); };
  // liveVersatz is not in the list: it decodes the body first and would answer the empty one with
  // a different error.
  for (auto h : {liveStatus, liveEinschalten, liveLeistung, liveSzenen, liveZerlegen, liveKamera, liveTon,
                 liveTonquellen, liveSyncAufnahme}) {
    auto r = h(d, anfrage());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "OBS wurde auf diesem Rechner nicht gefunden (kein Ordner /x).");
  }
  // If OBS is not found, the handlers must not try to close or start it either.
  EXPECT_TRUE(auf.rufe.empty());
}

TEST(LiveRouten, EinschaltenOhneLaufendesObsBleibtZu) {
  FalschesObs f({.passwort = "pw"});
  test::TempOrdner o;
  // The last argument writes the server as switched off, so the later check on ServerEnabled shows
  // that the route turned it on.
  test::schreibeWsKonfig(o.pfad(), f.port(), "pw", false);
  Aufzeichnung auf;
  uhr::TestUhr u;
  auto v0 = uhr::stetig();
  auto r = liveEinschalten(dienste(o.pfad(), auf), anfrage());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(auf.rufe, (std::vector<std::string>{"schliessen"}));
  // The 6 s wait belongs to a start; without one the answer must come sooner. The run with
  // "starten" below checks the other side of that limit.
  EXPECT_LT(uhr::stetig() - v0, 6s);
  EXPECT_TRUE(leseWS(o.pfad()).einstellung->ServerEnabled);
  // The fake stands in for an OBS that keeps running; the status simply reports it.
  EXPECT_TRUE((*r)["bereit"].wahr());

  auf = {};
  v0 = uhr::stetig();
  // The first of the two values counts: "1" leads to a start although "0" follows.
  r = liveEinschalten(dienste(o.pfad(), auf), anfrage({{"starten", "1"}, {"starten", "0"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(auf.rufe, (std::vector<std::string>{"schliessen", "starten"}));  // a failed start is ignored
  EXPECT_GE(uhr::stetig() - v0, 6s);

  auf = {};
  // An OBS that was running before is started again even when the query says "0".
  r = liveEinschalten(dienste(o.pfad(), auf, true), anfrage({{"starten", "0"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(auf.rufe, (std::vector<std::string>{"schliessen", "starten"}));  // it ran before
}

TEST(LiveRouten, EinschaltenBrichtAbWennSchliessenScheitert) {
  test::TempOrdner o;
  Aufzeichnung auf;
  LiveDienste d = dienste(o.pfad(), auf);
  d.schliesseObs = []() -> Ergebnis<> { return fehler("OBS lässt sich nicht beenden."); };
  auto r = liveEinschalten(d, anfrage());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "OBS lässt sich nicht beenden.");
  // Closing comes before writing, so a failed close leaves the settings file uncreated.
  EXPECT_FALSE(leseWS(o.pfad()).roh);  // nothing written
}

TEST(LiveRouten, LeistungZehnOderDreissigSekunden) {
  // One sample at the beginning and one after each second: 10 s give 11, 30 s give 31. Anything
  // but "10" means 30 s, so "15" does too, and the empty string stands for leaving the parameter
  // out.
  for (auto [wert, proben] : {std::pair{"10", 11}, {"15", 31}, {"", 31}}) {
    FalschesObs f;
    int n = 0;
    f.bearbeite = [&](const FalschesObs::Auftrag& a) -> Antwort {
      if (a.typ == "GetStats") ++n;
      return {.daten = Json::objekt({{"averageFrameRenderTime", 1}})};
    };
    Aufzeichnung auf;
    uhr::TestUhr u;
    std::multimap<std::string, std::string> q;
    if (*wert) q.emplace("sekunden", wert);
    auto r = liveLeistung(dienste(f.konfigOrdner(), auf), anfrage(q));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(n, proben) << wert;
    EXPECT_EQ((*r)["sekunden"].alsInt(), proben - 1);
  }
}

TEST(LiveRouten, VersatzGrenzenUndKoerper) {
  FalschesObs f;
  Aufzeichnung auf;
  auto d = dienste(f.konfigOrdner(), auf);
  // Both limits are inclusive; the next loop goes one past each, to -951 and 20001, and has to be
  // refused.
  for (const char* ms : {"-950", "20000", "0"}) {
    auto r = liveVersatz(d, anfrage({}, std::string(R"({"quelle":"Mic","ms":)") + ms + "}"));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(schreibeJson(*r), R"({"ok":true})");
  }
  for (const char* ms : {"-951", "20001"}) {
    auto r = liveVersatz(d, anfrage({}, std::string(R"({"quelle":"Mic","ms":)") + ms + "}"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Dieser Versatz ist außerhalb dessen, was OBS erlaubt.");
  }
  auto a = f.auftraege();
  // Three requests for the three accepted values, so the two refused ones never reached OBS.
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].daten["inputAudioSyncOffset"].zahlText(), "-950");
  EXPECT_EQ(a[1].daten["inputAudioSyncOffset"].zahlText(), "20000");

  bool gesucht = false;
  d.findeObs = [&]() -> Ergebnis<std::string> { gesucht = true; return f.konfigOrdner(); };
  // Wrong types are rejected, not converted: 1.5 is not rounded and a number is not taken as a
  // source name.
  for (const char* koerper : {"", "kaputt", R"({"quelle":"Mic","ms":1.5})", R"({"quelle":3,"ms":1})", "[]"}) {
    auto r = liveVersatz(d, anfrage({}, koerper));
    ASSERT_FALSE(r) << koerper;
    EXPECT_EQ(r.error().text.rfind("Ungültige Anfrage", 0), 0u);
  }
  EXPECT_FALSE(gesucht);  // the body is decoded before OBS is looked for
}

TEST(LiveRouten, SyncAufnahmeMerktNeuenSchluessel) {
  FalschesObs f;
  // Only StopRecord needs data, since the path of the recording comes from its answer; other
  // requests succeed with nothing in them.
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "StopRecord") return {.daten = Json::objekt({{"outputPath", "/aufnahmen/test.mkv"}})};
    return {};
  };
  Aufzeichnung auf;
  uhr::TestUhr u;
  auto v0 = uhr::stetig();
  auto r = liveSyncAufnahme(dienste(f.konfigOrdner(), auf), anfrage());
  ASSERT_TRUE(r) << r.error().text;
  // 16 s recording and 1.5 s for the file; a slow machine may add waiting for answers.
  EXPECT_GE(uhr::stetig() - v0, 17500ms);
  // Leaves 2 s above the 17.5 s, so an additional long wait in the route would still be noticed.
  EXPECT_LT(uhr::stetig() - v0, 19500ms);
  EXPECT_EQ(auf.schluessel.size(), 24u);
  EXPECT_EQ(auf.schluessel.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(auf.pfad, "/aufnahmen/test.mkv");
  EXPECT_EQ(schreibeJson(*r), R"({"url":"/live-datei?k=)" + auf.schluessel + R"(","pfad":"/aufnahmen/test.mkv"})");
  // Copied because the second call overwrites the record; a key made once and then reused would
  // compare equal below.
  std::string erster = auf.schluessel;
  ASSERT_TRUE(liveSyncAufnahme(dienste(f.konfigOrdner(), auf), anfrage()));
  EXPECT_NE(auf.schluessel, erster);
}

TEST(LiveRouten, ZerlegenUndKameraLesenDenKoerper) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> Antwort {
    if (a.typ == "GetCurrentProgramScene") return {.daten = Json::objekt({{"currentProgramSceneName", "Jetzt"}})};
    if (a.typ == "SetCurrentProgramScene") return {.ok = false, .kommentar = "nein"};
    if (a.typ == "GetVideoSettings") return {.daten = Json::objekt({{"baseWidth", 1280}, {"baseHeight", 720}})};
    if (a.typ == "GetInputSettings") return {.ok = false};
    return {};
  };
  Aufzeichnung auf;
  auto d = dienste(f.konfigOrdner(), auf);
  uhr::TestUhr u;
  // A body that is no JSON counts as no scene name, unlike in liveVersatz, and the current scene
  // "Jetzt" is used. This succeeds although the script refuses SetCurrentProgramScene.
  auto z = liveZerlegen(d, anfrage({}, "kein json"));
  ASSERT_TRUE(z) << z.error().text;
  EXPECT_EQ((*z)["szene"].text(), "Jetzt");
  // A named scene has to be switched to first; the refusal comes back as "not found" with the name
  // from the body, not with the server's own comment.
  z = liveZerlegen(d, anfrage({}, R"({"szene":"Andere"})"));
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text, "Szene nicht gefunden: Andere");
  auto k = liveKamera(d, anfrage({}, R"({"quelle":"Cam 1"})"));
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text, "Quelle nicht gefunden: Cam 1");
}

TEST(LiveRouten, TonUndTonquellenAntwortenMitListe) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag&) -> Antwort { return {.daten = Json::objekt({{"inputs", Json::liste()}})}; };
  Aufzeichnung auf;
  auto d = dienste(f.konfigOrdner(), auf);
  uhr::TestUhr u;
  auto t = liveTon(d, anfrage());
  ASSERT_TRUE(t) << t.error().text;
  // Without any inputs the answer is still an object with an empty list, never null or a missing
  // key.
  EXPECT_EQ(schreibeJson(*t), R"({"quellen":[]})");
  auto q = liveTonquellen(d, anfrage());
  ASSERT_TRUE(q);
  EXPECT_EQ(schreibeJson(*q), R"({"quellen":[]})");
}

}  // namespace
}  // namespace quorva::live
