// The local API server, spoken to over real HTTP on 127.0.0.1.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/roh.h"
#include "hilfe/umgebung.h"
#include "shell/app.h"
#include "shell/handler.h"
#include "shell/routen.h"

namespace quorva::shell {
namespace {

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    auto neu = NeueApp();
    ASSERT_TRUE(neu);
    app = std::move(*neu);
    auto adresse = Starte(*app, "0");
    ASSERT_TRUE(adresse) << adresse.error().text;
    std::smatch m;
    std::string a = *adresse;
    ASSERT_TRUE(std::regex_match(a, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{32}))"))) << a;
    port = std::stoi(m[1]);
    EXPECT_EQ(m[2], app->token);
    // The start fetches the rules on a thread of its own (curl reads the
    // environment); tests that change the environment must not race it.
    if (app->regelnFaden.joinable()) app->regelnFaden.join();
  }
  void TearDown() override { setzeSpracheWert("de"); }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers mitToken(std::string sprache = "") {
    httplib::Headers h{{"X-Quorva", app->token}};
    if (!sprache.empty()) h.emplace("X-Sprache", sprache);
    return h;
  }

  std::unique_ptr<App> app;
  int port = 0;
};

TEST_F(Server, JedeMethodeErreichtDenHandlerMitToken) {
  auto c = client();
  httplib::Result antworten[] = {c.Get("/api/beheben-stand", mitToken()),
                                 c.Post("/api/beheben-stand", mitToken(), "", "text/plain"),
                                 c.Put("/api/beheben-stand", mitToken(), "x", "text/plain")};
  for (auto& antwort : antworten) {
    ASSERT_TRUE(antwort);
    EXPECT_EQ(antwort->status, 200);
    EXPECT_EQ(antwort->body, "{\"schritte\":[]}\n");
    EXPECT_EQ(antwort->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(antwort->get_header_value("Cache-Control"), "no-store");
  }
}

TEST_F(Server, FalscherTokenGibt403UndAendertNichts) {
  setzeSpracheWert("de");
  auto vorher = app->letzterKontakt();
  std::string einZeichenAnders = app->token;
  einZeichenAnders[7] = einZeichenAnders[7] == 'a' ? 'b' : 'a';
  struct Fall {
    const char* name;
    httplib::Headers kopf;
  };
  std::vector<Fall> faelle{
      {"ohne", {{"X-Sprache", "en"}}},
      {"ein Zeichen anders", {{"X-Quorva", einZeichenAnders}, {"X-Sprache", "en"}}},
      // A trailing blank is optional white space in HTTP and never reaches a server's header value;
      // one inside the value does.
      {"mit Leerzeichen", {{"X-Quorva", app->token.substr(0, 16) + " " + app->token.substr(16)}, {"X-Sprache", "en"}}},
      {"zu kurz", {{"X-Quorva", app->token.substr(1)}, {"X-Sprache", "en"}}},
      {"leer", {{"X-Quorva", ""}, {"X-Sprache", "en"}}},
  };
  auto c = client();
  for (const Fall& f : faelle) {
    for (const char* pfad : {"/api/status", "/api/beheben-stand", "/api/untersuchen"}) {
      auto antwort = c.Get(pfad, f.kopf);
      ASSERT_TRUE(antwort);
      EXPECT_EQ(antwort->status, 403) << f.name << " " << pfad;
      EXPECT_EQ(antwort->body, "nein\n") << f.name;
    }
  }
  EXPECT_EQ(aktuelleSprache(), "de");
  EXPECT_EQ(app->letzterKontakt(), vorher);
}

TEST_F(Server, SpracheKommtAusDemKopf) {
  auto c = client();
  ASSERT_TRUE(c.Get("/api/beheben-stand", mitToken("en-US")));
  EXPECT_EQ(aktuelleSprache(), "en");
  {
    // No rules in force: the update has nothing to do, and says so.
    std::lock_guard l(app->regelnMu);
    app->remote = nullptr;
  }
  auto antwort = c.Get("/api/selbst-update", mitToken(""));  // empty header: stays English
  ASSERT_TRUE(antwort);
  EXPECT_EQ(antwort->status, 400);
  EXPECT_EQ(antwort->body, "{\"fehler\":\"You already have the latest version.\"}\n");
  ASSERT_TRUE(c.Get("/api/beheben-stand", mitToken("de")));
  EXPECT_EQ(aktuelleSprache(), "de");
}

TEST_F(Server, KontaktZeitWirdMitTokenErneuert) {
  uhr::TestUhr u;
  u.weiter(std::chrono::minutes(5));
  auto c = client();
  ASSERT_TRUE(c.Get("/api/beheben-stand", mitToken()));
  EXPECT_EQ(app->letzterKontakt(), u.jetzt());
}

TEST_F(Server, PfadeUndSeite) {
  auto c = client();
  auto status = c.Get("/api/status/", mitToken());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 404);
  auto seite = c.Get("/");
  ASSERT_TRUE(seite);
  EXPECT_EQ(seite->status, 200);
  EXPECT_NE(seite->body.find("<title>"), std::string::npos);
  EXPECT_EQ(seite->get_header_value("Content-Type"), "text/html; charset=utf-8");
  auto fehlt = c.Get("/gibt/es/nicht.js");
  ASSERT_TRUE(fehlt);
  EXPECT_EQ(fehlt->status, 404);
  // Without an internal build the Windows routes do not exist.
  auto win = c.Get("/api/win/status", mitToken());
  ASSERT_TRUE(win);
  EXPECT_EQ(win->status, 404);
}

TEST_F(Server, LiveDateiOhneSchluesselIst403) {
  auto c = client();
  for (const char* pfad : {"/live-datei", "/live-datei?k=", "/live-datei?k=abc"}) {
    auto a = c.Get(pfad);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 403) << pfad;
    EXPECT_EQ(a->body, "nein\n");
  }
}

TEST_F(Server, LiveDateiMitSchluesselLiefertBytebereiche) {
  test::TempOrdner t;
  std::string pfad = t.schreibe("sync.mp4", "0123456789");
  {
    std::lock_guard l(app->dateiMu);
    app->dateiSchluessel = "00112233445566778899aabb";
    app->dateiPfad = pfad;
  }
  auto c = client();
  auto alt = c.Get("/live-datei?k=00112233445566778899aabc");
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->status, 403);
  auto ganz = c.Get("/live-datei?k=00112233445566778899aabb");
  ASSERT_TRUE(ganz);
  EXPECT_EQ(ganz->status, 200);
  EXPECT_EQ(ganz->body, "0123456789");
  EXPECT_EQ(ganz->get_header_value("Content-Type"), "video/mp4");
  auto teil = c.Get("/live-datei?k=00112233445566778899aabb", {{"Range", "bytes=2-4"}});
  ASSERT_TRUE(teil);
  EXPECT_EQ(teil->status, 206);
  EXPECT_EQ(teil->body, "234");
  std::filesystem::remove(pfad);
  auto weg = c.Get("/live-datei?k=00112233445566778899aabb");
  ASSERT_TRUE(weg);
  EXPECT_EQ(weg->status, 404);
}

TEST_F(Server, BehebenMitKaputtemKoerperIst400UndLaesstFortschrittStehen) {
  app->melde("ok", "vorher");
  auto c = client();
  for (const char* koerper : {"", "{", "{\"id\":\"x\"}", "[1]", "[{\"id\":3}]", "[{\"id\":\"a\",\"eintraege\":\"b\"}]",
                              "\x01\x02\xff"}) {
    auto a = c.Post("/api/beheben", mitToken(), koerper, "application/json");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 400) << koerper;
    EXPECT_NE(a->body.find("\"fehler\":"), std::string::npos);
  }
  auto stand = c.Get("/api/beheben-stand", mitToken());
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand->body, "{\"schritte\":[{\"art\":\"ok\",\"text\":\"vorher\"}]}\n");
}

TEST_F(Server, HtmlZeichenWerdenInJsonMaskiert) {
  app->melde("fehler", "<b>&</b>");
  auto a = client().Get("/api/beheben-stand", mitToken());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "{\"schritte\":[{\"art\":\"fehler\",\"text\":\"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\"}]}\n");
}

TEST_F(Server, LangeRoutenWartenAufeinanderStatusNicht) {
  // Hold the operation lock as a running examination would.
  std::unique_lock sperre(app->mu);
  auto c1 = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c.Post("/api/beheben", mitToken(), "[]", "application/json");
  });
  auto c2 = client().Get("/api/status", mitToken());
  ASSERT_TRUE(c2);
  EXPECT_EQ(c2->status, 200);
  EXPECT_EQ(c1.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  sperre.unlock();
  auto r = c1.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

TEST_F(Server, KaputteEingabenLegenDenServerNichtLahm) {
  // Garbage on a raw socket, a huge header and a truncated request.
  static constexpr char tls[] = "\x16\x03\x01\x02\x00\x01\x00\xff garbage\r\n\r\n";
  for (std::string roh : {std::string(tls, sizeof tls - 1),
                          "GET /api/status HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(200000, 'a') + "\r\n\r\n",
                          std::string("POST /api/beheben HTTP/1.1\r\nContent-Length: 10\r\n\r\n[")}) {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    (void)s.sende(roh);
    s.endeSenden();
    (void)s.lies(std::chrono::seconds(5), [](const std::string& a) { return !a.empty(); });
  }
  auto a = client().Get("/api/beheben-stand", mitToken());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
}

TEST(Melde, LaufendeZeileWirdAbgeschlossenOderErsetzt) {
  App app;
  app.melde("laeuft", "Sichere \u2026");
  app.melde("laeuft", "Schreibe \u2026");
  app.melde("ok", "Fertig");
  ASSERT_EQ(app.fort.size(), 2u);
  EXPECT_EQ(app.fort[0].Art, "ok");
  EXPECT_EQ(app.fort[0].Text, "Sichere");
  EXPECT_EQ(app.fort[1].Art, "ok");
  EXPECT_EQ(app.fort[1].Text, "Fertig");
}

TEST(Routen, TabelleIstVollstaendig) {
  std::vector<std::string_view> pfade;
  for (const Route& r : routen()) {
    pfade.push_back(r.pfad);
    if (r.art == RoutenArt::Api) {
      EXPECT_NE(r.api, nullptr) << r.pfad;
    }
    if (r.art == RoutenArt::Roh) {
      EXPECT_NE(r.roh, nullptr) << r.pfad;
    }
  }
  EXPECT_EQ(pfade.size(), 36u);
  EXPECT_EQ(std::count_if(routen().begin(), routen().end(), [](const Route& r) { return r.art == RoutenArt::Api; }),
            33);
  EXPECT_EQ(&findeRoute("/irgendwas"), &routen()[0]);
  EXPECT_EQ(findeRoute("/api/status").pfad, "/api/status");
}
}  // namespace
}  // namespace quorva::shell

namespace quorva::shell {
namespace {

TEST_F(Server, LiveRoutenSindVerdrahtet) {
  // A configuration folder whose WebSocket server is switched off: the live
  // status says so instead of the route being unavailable.
  test::TempOrdner t;
  t.schreibe("obs-studio/global.ini", "[General]\nFirstRun=false\n");
  t.schreibe("obs-studio/plugin_config/obs-websocket/config.json",
             R"({"server_enabled":false,"server_port":4455,"auth_required":false})");
  test::SetzeUmgebung ordner{"RIREVEDUD_ORDNER", t / "obs-studio"};
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  auto a = client().Get("/api/live/status", mitToken());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200) << a->body;
  EXPECT_NE(a->body.find("\"grund\":\"ws-aus\""), std::string::npos) << a->body;
}
}  // namespace
}  // namespace quorva::shell

namespace quorva::shell {
namespace {

TEST_F(Server, KoerperOhneTokenWirdNichtGelesen) {
  // A request announcing 100 MB and sending none of it: a server that read the
  // body before checking the token would sit waiting for it.
  for (const char* pfad : {"/api/ansehen-datei?name=a.txt", "/api/beheben"}) {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    std::string kopf = std::string("POST ") + pfad +
                       " HTTP/1.1\r\nHost: x\r\nX-Quorva: falsch\r\nContent-Length: 100000000\r\n\r\n";
    ASSERT_TRUE(s.sende(kopf));
    // The answer may come in several pieces.
    std::string antwort =
        s.lies(std::chrono::seconds(3), [](const std::string& a) { return a.ends_with("nein\n"); });
    ASSERT_FALSE(antwort.empty()) << pfad << ": no answer without the body";
    EXPECT_TRUE(antwort.starts_with("HTTP/1.1 403")) << antwort;
    EXPECT_TRUE(antwort.ends_with("\r\n\r\nnein\n")) << antwort;
  }
}

TEST_F(Server, AusserhalbDerApiWirdKeinKoerperGelesen) {
  // The page, the recording route and unknown paths take no body at all: with
  // or without a token they answer at once instead of reading what was announced.
  for (std::string pfad : {"/", "/index.html", "/live-datei?k=abc", "/gibt/es/nicht"}) {
    for (bool mitToken : {false, true}) {
      test::RohVerbindung s(port);
      ASSERT_TRUE(s.ok());
      long vorher = test::residentBytes();
      std::string kopf = "POST " + pfad + " HTTP/1.1\r\nHost: x\r\n" +
                         (mitToken ? "X-Quorva: " + app->token + "\r\n" : "") +
                         "Content-Length: 500000000\r\n\r\n";
      ASSERT_TRUE(s.sende(kopf));
      // The server may have answered and closed before the body is through.
      (void)s.sende(std::string(100000, 'x'));
      std::string antwort = s.lies(std::chrono::seconds(3), [](const std::string& a) {
        auto ende = a.find("\r\n\r\n");
        return ende != std::string::npos;
      });
      EXPECT_TRUE(antwort.starts_with("HTTP/1.1 ")) << pfad << ": no answer without the body";
      EXPECT_NE(antwort.find("Connection: close"), std::string::npos) << antwort;
      EXPECT_LT(test::residentBytes() - vorher, 64L << 20) << pfad;
    }
  }
}

TEST_F(Server, VerbindungBleibtFuerDieNaechsteAnfrageOffen) {
  // The page's requests share a connection: two in a row (the second sent
  // before the first is answered) are both answered on it, and it stays open.
  test::RohVerbindung s(port);
  ASSERT_TRUE(s.ok());
  std::string anfrage = "GET /api/beheben-stand HTTP/1.1\r\nHost: x\r\nX-Quorva: " + app->token + "\r\n\r\n";
  ASSERT_TRUE(s.sende(anfrage + anfrage));
  const std::string koerper = "\r\n\r\n{\"schritte\":[]}\n";
  std::string antwort = s.lies(std::chrono::seconds(3), [&](const std::string& a) {
    auto erste = a.find(koerper);
    return erste != std::string::npos && a.find(koerper, erste + 1) != std::string::npos;
  });
  EXPECT_TRUE(antwort.starts_with("HTTP/1.1 200 OK\r\n")) << antwort;
  EXPECT_EQ(antwort.find("Connection: close"), std::string::npos) << antwort;
  EXPECT_TRUE(antwort.ends_with(koerper)) << antwort;
  ASSERT_TRUE(s.sende(anfrage));
  EXPECT_TRUE(s.lies(std::chrono::seconds(3), [&](const std::string& a) { return a.ends_with(koerper); }).ends_with(koerper));
}

TEST_F(Server, NichtEndenderClientOhneTokenKostetKeinenSpeicher) {
  // However much a client without the token sends, the server holds a few
  // kilobytes of it at most and closes the connection: a body it answers
  // without reading must not be taken for a next request line, and no line
  // is gathered without end.
  constexpr std::size_t hoechstens = 256u << 20;
  for (const auto& [name, kopf] : test::flutAnfragen()) {
    test::SpeicherSpitze spitze;
    test::Flut f = test::flute(port, kopf, hoechstens, std::chrono::seconds(15));
    long zuwachs = spitze.zuwachs();
    EXPECT_TRUE(f.geschlossen) << name << ": still open after " << f.gesendet << " bytes";
    EXPECT_LT(f.gesendet, hoechstens) << name;
    EXPECT_LT(zuwachs, 32L << 20) << name << " after " << f.gesendet << " bytes";
  }
  auto a = client().Get("/api/beheben-stand", mitToken());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
}

TEST_F(Server, ZuGrossAngekuendigtIstEinKlarerFehler) {
  struct Fall {
    std::string pfad, laenge, sprache, erwartet;
  };
  for (const Fall& f : {Fall{"/api/ansehen-datei?name=gross.txt", "629145601", "de", "Die Datei ist zu groß (höchstens 600 MB)."},
                        Fall{"/api/ansehen-datei?name=gross.zip", "700000000", "en", "The file is too large (600 MB at most)."},
                        Fall{"/api/ansehen-datei?name=gross.txt", "-1", "de", "Die Datei ist zu groß (höchstens 600 MB)."},
                        Fall{"/api/beheben", "2000000", "de", "Die Anfrage ist zu groß."},
                        Fall{"/api/ignorieren", "1048577", "en", "The request is too large."}}) {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    std::string kopf = "POST " + f.pfad + " HTTP/1.1\r\nHost: x\r\nX-Quorva: " + app->token + "\r\nX-Sprache: " +
                       f.sprache + "\r\nContent-Length: " + f.laenge + "\r\n\r\nOBS 30.2.3\n";
    ASSERT_TRUE(s.sende(kopf));
    std::string erwartet = "{\"fehler\":\"" + f.erwartet + "\"}\n";
    std::string antwort =
        s.lies(std::chrono::seconds(3), [&](const std::string& a) { return a.ends_with(erwartet); });
    EXPECT_TRUE(antwort.starts_with("HTTP/1.1 400")) << f.pfad << " " << antwort;
    EXPECT_TRUE(antwort.ends_with(erwartet)) << antwort;
  }
  // At the limit itself the body is read as before.
  httplib::Client c("127.0.0.1", port);
  auto r = c.Post("/api/beheben", mitToken(), std::string(1 << 20, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.find("zu groß"), std::string::npos) << r->body;
}

TEST_F(Server, AngekuendigteGroesseBelegtKeinenSpeicherVorDemLesen) {
  // A handed-in log announcing more than the server takes (or a length that
  // is no number) must not claim that memory before the body is refused.
  for (const char* laenge : {"700000000", "-1"}) {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    long vorher = test::residentBytes();
    std::string kopf = "POST /api/ansehen-datei?name=gross.txt HTTP/1.1\r\nHost: x\r\nX-Quorva: " + app->token +
                       "\r\nContent-Length: " + laenge + "\r\n\r\nOBS 30.2.3\n";
    ASSERT_TRUE(s.sende(kopf));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long waehrend = test::residentBytes();
    s.schliesse();
    EXPECT_LT(waehrend - vorher, 64L << 20) << laenge;
  }
}

}  // namespace
}  // namespace quorva::shell
