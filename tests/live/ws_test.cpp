// The obs-websocket client against the scripted fake server: login, request
// numbering, answers, time limits, dropped connections and bad frames.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <future>
#include <thread>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/ws.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using namespace std::chrono_literals;

// Holds the language for one test and goes back to German at its end, because the other tests here
// compare German error texts.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Virtual seconds that passed during f, and the real time it took.
template <class F>
std::pair<std::chrono::milliseconds, std::chrono::milliseconds> dauer(F f) {
  // uhr::stetig follows the injected clock when a TestUhr is active, while steady_clock always
  // shows real time. Comparing the two proves that a time limit was kept without having been sat
  // through.
  auto v0 = uhr::stetig();
  auto r0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(uhr::stetig() - v0),
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - r0)};
}

// Both cases end before any network use. The second one names a port where a server really
// listens, so the count of 0 connections shows that the "off" setting was respected.
TEST(Ws, OhneEinstellungOderAusgeschaltetKeinVersuch) {
  FalschesObs f;
  test::TempOrdner leer;
  auto c = Verbinde(leer.pfad(), 0);
  ASSERT_FALSE(c);
  EXPECT_TRUE(istWsAus(c.error()));

  test::TempOrdner aus;
  test::schreibeWsKonfig(aus.pfad(), f.port(), "pw", false);
  c = Verbinde(aus.pfad(), 0);
  ASSERT_FALSE(c);
  EXPECT_TRUE(istWsAus(c.error()));
  EXPECT_EQ(f.verbindungen(), 0);
}

TEST(Ws, AbgewiesenIstObsZuSofort) {
  int port;
  {
    // Binding to port 0 lets the system pick a free port. The acceptor closes at the end of the
    // block, so nobody listens there any more and the connection is refused.
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    port = a.local_endpoint().port();
  }
  test::TempOrdner o;
  test::schreibeWsKonfig(o.pfad(), port, "pw");
  uhr::TestUhr u;
  auto [virt, echt] = dauer([&] {
    auto c = Verbinde(o.pfad(), 0);
    ASSERT_FALSE(c);
    EXPECT_TRUE(istObsZu(c.error()));
  });
  // A refused connection is already the answer: no waiting for a time limit and no long series of
  // attempts.
  EXPECT_LT(virt, 1s);
}

// The connection opens but the server's greeting never comes. Only the time limit of 5 seconds
// ends this, and the result is the same as for an OBS that is not running.
TEST(Ws, StummerServerIstObsZuNachFuenfSekunden) {
  FalschesObs f({.stumm = true});
  uhr::TestUhr u;
  auto [virt, echt] = dauer([&] {
    auto c = Verbinde(f.konfigOrdner(), 0);
    ASSERT_FALSE(c);
    EXPECT_TRUE(istObsZu(c.error()));
  });
  EXPECT_GE(virt, 5s);
  EXPECT_LT(virt, 6s);
  EXPECT_LT(echt, 3s);  // the injected clock carries the wait
}

TEST(Ws, AnmeldungMitPasswortUndNummerierteAnfragen) {
  // The space and the umlaut check that the password takes part in the login as UTF-8 and without
  // being trimmed.
  FalschesObs f({.passwort = "geheim ü"});
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
    if (a.typ == "GetVersion") return {.daten = Json::objekt({{"obsVersion", "29.0.2"}})};
    return {};
  };
  auto c = Verbinde(f.konfigOrdner(), maskePegel);
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_EQ(f.protokoll(), "obswebsocket.json");
  Json ident = f.identify();
  EXPECT_EQ(ident["rpcVersion"].alsInt(), 1);
  EXPECT_EQ(ident["eventSubscriptions"].alsInt(), 65536);
  // Only its presence is checked here; whether the value is right shows in the server letting the
  // login through.
  EXPECT_TRUE(ident["authentication"].istText());

  auto v = (*c)->Anfrage("GetVersion");
  ASSERT_TRUE(v) << v.error().text;
  EXPECT_EQ((*v)["obsVersion"].text(), "29.0.2");
  auto leer = (*c)->Anfrage("SetCurrentProgramScene", Json::objekt({{"sceneName", "A"}}));
  ASSERT_TRUE(leer);
  // An answer without data is a success with JSON null and not an error.
  EXPECT_TRUE(leer->istNull());

  auto a = f.auftraege();
  ASSERT_EQ(a.size(), 2u);
  // Numbers start at d1 for the first request after the login, so the handshake does not use any
  // up. Other tests here count on that.
  EXPECT_EQ(a[0].id, "d1");
  // A request without data leaves the field out instead of sending null or an empty object.
  EXPECT_FALSE(a[0].hatDaten);
  EXPECT_EQ(a[1].id, "d2");
  EXPECT_EQ(a[1].daten["sceneName"].text(), "A");
}

// A server without a password sends no challenge. The key must then be missing altogether, which
// is why the test uses finde and not a comparison with an empty value.
TEST(Ws, HalloOhneAuthentifizierungGibtIdentifyOhne) {
  FalschesObs f;
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_EQ(f.identify().finde("authentication"), nullptr);
  EXPECT_EQ(f.identify()["eventSubscriptions"].alsInt(), 0);
}

// A wrong password and a confirmation that never arrives look the same to the user, so both must
// give the same text.
TEST(Ws, FalschesPasswortOderKeinIdentifiedIstAbgelehnt) {
  Sprache en("en");
  const std::string abgelehnt =
      "OBS rejected the login (remote control password does not match). In OBS: Tools → WebSocket Server Settings, "
      "then click “Turn on remote control” here again.";
  {
    FalschesObs f({.passwort = "richtig"});
    test::TempOrdner o;
    test::schreibeWsKonfig(o.pfad(), f.port(), "falsch");
    auto c = Verbinde(o.pfad(), 0);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text, abgelehnt);
  }
  {
    FalschesObs f({.ohneIdentified = true});
    // Nothing arrives after the login is sent, so a time limit has to end the wait; the injected
    // clock carries it.
    uhr::TestUhr u;
    auto c = Verbinde(f.konfigOrdner(), 0);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text, abgelehnt);
  }
}

// The error is always made of request, colon and comment. Without a comment the text ends after
// the colon and the space.
TEST(Ws, ResultFalseGibtTypUndKommentar) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
    if (a.daten["inputName"].text() == "X") return {.ok = false, .kommentar = "No source was found."};
    return {.ok = false};
  };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  auto r = (*c)->Anfrage("GetInputSettings", Json::objekt({{"inputName", "X"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "GetInputSettings: No source was found.");
  r = (*c)->Anfrage("GetInputSettings", Json::objekt({{"inputName", "Y"}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "GetInputSettings: ");
}

TEST(Ws, ZeitueberschreitungUndSpaeteAntwortWirdVerworfen) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
    // Leaves the first request without any answer, so that it runs into its limit.
    if (a.id == "d1") return {.keine = true};
    // The late answer to d1 and one nobody asked for come first; the reader
    // must drop both and still deliver d2's own answer.
    return {.daten = Json::objekt({{"wer", a.id}}),
            .vorher = {FalschesObs::antwortText("GetStats", "d1", true, "", Json::objekt({{"wer", "d1"}})),
                       FalschesObs::antwortText("GetStats", "d99", true, "")}};
  };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  // Installed only after connecting, so the login runs in real time and just the unanswered
  // request uses the virtual 8 seconds.
  uhr::TestUhr u;
  auto [virt, echt] = dauer([&] {
    auto r = (*c)->Anfrage("GetStats");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "OBS antwortet nicht");
  });
  EXPECT_GE(virt, 8s);
  EXPECT_LT(echt, 3s);
  // A timeout ends the request and not the connection. Answers are matched by id: the late one has
  // the right type but belongs to d1, and taking it would give "d1" below.
  auto r2 = (*c)->Anfrage("GetStats");
  ASSERT_TRUE(r2) << r2.error().text;
  EXPECT_EQ((*r2)["wer"].text(), "d2");
}

// The wait must end when the connection drops and not only at the 8-second limit.
TEST(Ws, AbbruchWaehrendDesWartensSofortGetrennt) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag&) -> FalschesObs::Antwort { return {.trennen = true}; };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  uhr::TestUhr u;
  auto [virt, echt] = dauer([&] {
    auto r = (*c)->Anfrage("GetStats");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Verbindung zu OBS getrennt");
  });
  EXPECT_LT(virt, 8s);
  // The connection is not reopened by itself: later requests fail at once with the same text.
  auto r = (*c)->Anfrage("GetStats");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Verbindung zu OBS getrennt");
}

TEST(Ws, MuellUndUebergrosseNachrichten) {
  FalschesObs f;
  f.bearbeite = [](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
    // Four kinds of junk ahead of the real answer: no JSON, no object, an op that is not a number,
    // and an unknown op. The reader has to skip them and stay alive.
    if (a.typ == "Muell")
      return {.daten = Json::objekt({{"ok", true}}), .vorher = {"kein json {", "[1,2]", "{\"op\":\"x\"}", "{\"op\":7}"}};
    // A single frame of 17 MiB and no answer after it, so only the reader's reaction to the size
    // can end the request.
    return {.keine = true, .vorher = {std::string(17u << 20, 'x')}};
  };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  auto r = (*c)->Anfrage("Muell");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE((*r)["ok"].wahr());
  // Real clock: the oversized frame must end the connection at once, not
  // leave the request to its 8-second limit.
  auto [virt, echt] = dauer([&] {
    auto gross = (*c)->Anfrage("Gross");
    ASSERT_FALSE(gross);
    EXPECT_EQ(gross.error().text, "Verbindung zu OBS getrennt");
  });
  EXPECT_LT(echt, 5s);
}

// Events and answers arrive on the same stream. Only InputVolumeMeters may reach the callback, and
// it gets the bare event data without the envelope.
TEST(Ws, PegelEreignisseNurFuerInputVolumeMeters) {
  FalschesObs f;
  Json daten = Json::objekt({{"inputs", Json::liste({Json::objekt({{"inputName", "Mic"}})})}});
  f.bearbeite = [&](const FalschesObs::Auftrag&) -> FalschesObs::Antwort {
    // Op 5 marks an event just as it does for the meters, so only the eventType tells the two
    // apart.
    Json anderes = Json::objekt(
        {{"op", 5}, {"d", Json::objekt({{"eventType", "SceneCreated"}, {"eventData", Json::objekt()}})}});
    return {.vorher = {schreibeJson(anderes), FalschesObs::pegelEreignis(daten)}};
  };
  auto c = Verbinde(f.konfigOrdner(), maskePegel);
  ASSERT_TRUE(c);
  std::mutex m;
  std::vector<Json> gesehen;
  (*c)->setzePegel([&](const Json& d) {
    // The callback runs on the connection's reader thread while the test looks at the list from
    // its own, hence the lock on both sides.
    std::lock_guard l(m);
    gesehen.push_back(d);
  });
  ASSERT_TRUE((*c)->Anfrage("GetStats"));  // events come before the answer on the same stream
  std::lock_guard l(m);
  ASSERT_EQ(gesehen.size(), 1u);
  EXPECT_EQ(gesehen[0]["inputs"].elemente().at(0)["inputName"].text(), "Mic");
}

// Closing twice must be harmless, and so must destroying the client afterwards.
TEST(Ws, SchliessenBeendetLeserUndVerbindung) {
  FalschesObs f;
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  ASSERT_TRUE((*c)->Anfrage("GetStats"));
  (*c)->Schliessen();
  (*c)->Schliessen();
  auto r = (*c)->Anfrage("GetStats");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Verbindung zu OBS getrennt");
  // The server notices the end a little later on its own thread, so this polls for up to a second
  // of real time instead of checking once.
  for (int i = 0; i < 200 && f.verbunden(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(f.verbunden());
  c->reset();
}

TEST(Ws, SchliessenWaehrendEinSchreibenHaengtIstGetrennt) {
  // The server stops reading (its handler waits), so a large request stays
  // in the middle of being written when the connection is closed: the user
  // must read the program's own text, not the socket's ("Operation canceled").
#ifdef _WIN32
  // Under wine, closing the socket leaves the stuck send (and the read) pending
  // until the peer reads again, so there is nothing to see here.
  GTEST_SKIP() << "wine does not cancel a pending send when the socket closes";
#endif
  FalschesObs f;
  std::promise<void> frei;
  // Shared because the handler is kept in a std::function, which needs something that can be
  // copied; a plain future can only be moved.
  auto freiGegeben = frei.get_future().share();
  f.bearbeite = [freiGegeben](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
    // The limit of 10 seconds keeps the server from hanging forever if the test stops before it
    // releases the handler.
    if (a.typ == "Halt") freiGegeben.wait_for(10s);
    return {};
  };
  auto c = Verbinde(f.konfigOrdner(), 0);
  ASSERT_TRUE(c);
  // Each is written by one of the threads below and read only after both joins.
  Ergebnis<Json> halt, gross;
  std::thread b([&] { halt = (*c)->Anfrage("Halt"); });
  // "Gross" may only start once the server is stuck in "Halt"; otherwise the server could still
  // read it and nothing would be left hanging.
  for (int i = 0; i < 400 && f.typen().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(f.typen(), std::vector<std::string>{"Halt"});
  // 16 MiB is far more than the socket buffers take in, so the write cannot finish while the
  // server is not reading.
  std::thread a([&] { gross = (*c)->Anfrage("Gross", Json::objekt({{"x", std::string(16u << 20, 'x')}})); });
  // Real time for the write to fill the buffers and get stuck before the connection is closed.
  std::this_thread::sleep_for(1500ms);
  (*c)->Schliessen();
  // Both joins come before the handler is released. That shows closing alone ended the two
  // requests, the one waiting for its answer and the one still being written.
  a.join();
  b.join();
  frei.set_value();
  for (auto* r : {&halt, &gross}) {
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().text, "Verbindung zu OBS getrennt");
  }
}

// verbindeLive turns the two connection errors into instructions for the user. istLive then asks
// the server about the stream.
TEST(Ws, VerbindeLiveTexteUndLiveErkennung) {
  Sprache en("en");
  test::TempOrdner leer;
  auto c = verbindeLive(leer.pfad(), 0);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text, "OBS remote control is off. Please click “Turn on remote control” above.");
  FalschesObs stumm({.stumm = true});
  {
    uhr::TestUhr u;
    c = verbindeLive(stumm.konfigOrdner(), 0);
  }
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text, "OBS is not running. Please start OBS.");

  // The last row is the important one: a failed answer does not count as live even if its data
  // says the stream is active.
  for (auto [ok, aktiv, live] : {std::tuple{true, true, true}, {true, false, false}, {false, true, false}}) {
    FalschesObs f;
    f.bearbeite = [ok, aktiv](const FalschesObs::Auftrag&) -> FalschesObs::Antwort {
      return {.ok = ok, .daten = Json::objekt({{"outputActive", aktiv}})};
    };
    auto v = verbindeLive(f.konfigOrdner(), 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(istLive(**v), live);
  }
}

}  // namespace
}  // namespace quorva::live
