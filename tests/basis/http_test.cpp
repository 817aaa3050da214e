/*
 * Drives the HTTP client over real sockets: a test registers handlers on a local TestServer, sends
 * a request to one of its paths through hole, sende or a Sitzung, and checks the answer or the
 * error that comes back. An answer with any status checked here counts as success, while a refused
 * connection, a bad address, an exceeded limit or a forbidden redirect is an error with a text.
 * The handlers run on the server's threads while the test waits, so what they capture has to stay
 * alive as long as they may run. The language and the configured server address are shared by the
 * whole process, so a test that changes them sets them back.
 */
#include "basis/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "hilfe/testserver.h"

namespace quorva::http {
namespace {

using namespace std::chrono_literals;
using test::TestServer;

// Header names are stored in lower case and values without the blanks around them:
// "X-Eigenes-Feld" with padded text is found as "x-eigenes-feld" holding "Wert mit Leerzeichen".
TEST(Http, HoltKoerperStatusUndKopf) {
  TestServer srv;
  srv.s.Get("/hallo", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Eigenes-Feld", "  Wert mit Leerzeichen ");
    res.set_content("Hallo Welt", "text/plain");
  });
  auto a = hole(srv.url("/hallo"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->koerper, "Hallo Welt");
  EXPECT_EQ(a->kopf["x-eigenes-feld"], "Wert mit Leerzeichen");
  EXPECT_EQ(a->kopf["content-type"], "text/plain");
  // Lookup goes by exact spelling, so callers have to ask for the lower-case name; the spelling
  // the server used is not kept beside it.
  EXPECT_FALSE(a->kopf.contains("X-Eigenes-Feld"));
}

TEST(Http, PostPutKoerperUndKopfKommenAn) {
  TestServer srv;
  // The handler sends what it received back as answer headers and body, which lets the test check
  // the outgoing request from the client's side.
  auto echo = [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Methode", req.method);
    res.set_header("X-Typ", req.get_header_value("Content-Type"));
    res.set_header("X-Eigen", req.get_header_value("X-Eigen"));
    res.set_header("X-Expect", req.has_header("Expect") ? "ja" : "nein");
    res.set_content(req.body, "application/octet-stream");
  };
  srv.s.Post("/echo", echo);
  srv.s.Put("/echo", echo);

  // Binary bytes and more than libcurl's threshold for "Expect: 100-continue".
  std::string koerper(200000, '\0');
  // The cast keeps the low eight bits of i * 7. As 7 is odd, every byte value including NUL turns
  // up within 256 steps (i = 36 gives 252, i = 37 gives 3), so a body treated as a C string or as
  // text would come back changed.
  for (std::size_t i = 0; i < koerper.size(); ++i) koerper[i] = static_cast<char>(i * 7);
  for (const char* methode : {"POST", "PUT"}) {
    Anfrage an;
    an.methode = methode;
    an.url = srv.url("/echo");
    an.koerper = koerper;
    an.kopf = {{"Content-Type", "application/octet-stream"}, {"X-Eigen", "eins zwei"}};
    // libcurl by default waits up to a second for "100 Continue" before it sends a large body.
    // Staying below 900 ms shows that this wait did not happen, in addition to the missing header.
    auto start = std::chrono::steady_clock::now();
    auto a = sende(an);
    ASSERT_TRUE(a) << a.error().text;
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->kopf["x-methode"], methode);
    EXPECT_EQ(a->kopf["x-typ"], "application/octet-stream");
    EXPECT_EQ(a->kopf["x-eigen"], "eins zwei");
    EXPECT_EQ(a->kopf["x-expect"], "nein") << "a large body must not wait for 100-continue";
    EXPECT_EQ(a->koerper, koerper);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  }

  // Without a type of its own, a libcurl POST is labelled application/x-www-form-urlencoded. The
  // given type has to replace that, parameter included, and the line break in the body has to
  // survive.
  Anfrage text;
  text.methode = "POST";
  text.url = srv.url("/echo");
  text.koerper = "Protokoll\nZeile 2";
  text.kopf = {{"Content-Type", "text/plain; charset=utf-8"}};
  auto a = sende(text);
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->kopf["x-typ"], "text/plain; charset=utf-8");
  EXPECT_EQ(a->koerper, "Protokoll\nZeile 2");
}

TEST(Http, MethodeOhneKoerper) {
  TestServer srv;
  srv.s.Delete("/ding", [](const httplib::Request& req, httplib::Response& res) {
    // The answer tells whether a Content-Length came with the request. A request without koerper
    // should send none, rather than announce a length of zero.
    res.set_content(req.method + " " + (req.has_header("Content-Length") ? "mit Länge" : "ohne Länge"), "text/plain");
  });
  Anfrage an;
  an.methode = "DELETE";
  an.url = srv.url("/ding");
  auto a = sende(an);
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->koerper, "DELETE ohne Länge");
}

// A session sends one request after another over one connection, each as
// it is written: nothing of the request before (method, body, headers, the
// agent) carries over.
TEST(Http, SitzungBehaeltDieVerbindung) {
  TestServer srv;
  // The server closes a connection after this many requests. The loop below sends six, so a second
  // connection could not be blamed on the server's limit.
  srv.s.set_keep_alive_max_count(100);
  std::set<int> ports;
  auto echo = [&](const httplib::Request& req, httplib::Response& res) {
    // The client's port stands for the connection: a new TCP connection would normally come from a
    // different port and make the set grow.
    ports.insert(req.remote_port);
    res.set_content(req.method + "|" + req.body + "|" + req.get_header_value("X-Eigen") + "|" +
                        req.get_header_value("User-Agent"),
                    "text/plain");
  };
  srv.s.Post("/echo", echo);
  srv.s.Get("/echo", echo);
  Sitzung sitzung;
  Anfrage post;
  post.methode = "POST";
  post.url = srv.url("/echo");
  post.koerper = "Inhalt";
  post.kopf = {{"X-Eigen", "eins"}};
  post.userAgent = "anders/1";
  Anfrage get;
  get.url = srv.url("/echo");
  // POST and GET alternate because a GET right after a POST is where leftovers would show. Its
  // expected echo has an empty body, an empty X-Eigen and the default agent. Three rounds also put
  // a POST after a GET.
  for (int runde = 0; runde < 3; ++runde) {
    auto a = sitzung.sende(post);
    ASSERT_TRUE(a) << a.error().text;
    EXPECT_EQ(a->koerper, "POST|Inhalt|eins|anders/1");
    auto b = sitzung.sende(get);
    ASSERT_TRUE(b) << b.error().text;
    EXPECT_EQ(b->koerper, "GET|||zelvo-obs-quorva");
  }
  // Counted before the failing request below, since the session may well need a new connection
  // after that one.
  EXPECT_EQ(ports.size(), 1u);
  // A peer that is gone: a transport failure, and the session sends on.
  auto weg = get;
  weg.url = "http://127.0.0.1:" + std::to_string(test::freierPort()) + "/";
  EXPECT_FALSE(sitzung.sende(weg));
  auto wieder = sitzung.sende(get);
  ASSERT_TRUE(wieder) << wieder.error().text;
  EXPECT_EQ(wieder->koerper, "GET|||zelvo-obs-quorva");
}

TEST(Http, UserAgentKommtAn) {
  TestServer srv;
  srv.s.Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  auto a = hole(srv.url("/ua"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->koerper, "zelvo-obs-quorva");

  Anfrage an;
  an.url = srv.url("/ua");
  an.userAgent = "anders/1";
  EXPECT_EQ(sende(an).value().koerper, "anders/1");
}

// No handler is registered for /fehlt, so the server itself answers 404. Callers have to look at
// status as well: a result that holds a value says only that an answer arrived.
TEST(Http, FehlerstatusIstAntwort) {
  TestServer srv;
  srv.s.Get("/kaputt", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("innen kaputt", "text/plain");
  });
  auto a = hole(srv.url("/fehlt"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->status, 404);
  auto b = hole(srv.url("/kaputt"));
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_EQ(b->status, 500);
  EXPECT_EQ(b->koerper, "innen kaputt");
}

TEST(Http, UmleitungWirdGefolgt) {
  TestServer srv;
  srv.s.Get("/alt", [](const httplib::Request&, httplib::Response& res) {
    // This header exists only on the intermediate answer, so a client that gathered headers over
    // all hops would be found out.
    res.set_header("X-Zwischen", "1");
    res.set_redirect("/neu", 302);
  });
  srv.s.Get("/neu", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("angekommen mit " + req.get_header_value("User-Agent"), "text/plain");
  });
  srv.s.Get("/kreis", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/kreis", 302); });

  auto a = hole(srv.url("/alt"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->koerper, "angekommen mit zelvo-obs-quorva");
  EXPECT_FALSE(a->kopf.contains("x-zwischen")) << "headers are those of the last answer";

  Anfrage an;
  an.url = srv.url("/alt");
  // With following switched off, the 302 is itself the answer, and the target stays as the server
  // wrote it, here a relative path that the caller would have to resolve.
  an.umleitungenFolgen = false;
  auto b = sende(an);
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_EQ(b->status, 302);
  EXPECT_EQ(b->kopf["location"], "/neu");

  // An endless chain of redirects ends as an error, not a hang.
  EXPECT_FALSE(hole(srv.url("/kreis"), 5s));
}

TEST(Http, UmleitungNurInsWeb) {
  TestServer srv;
  srv.s.Get("/datei", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  auto a = hole(srv.url("/datei"));
  // The second check is the stricter one. This one fails on its own account if the content of the
  // local file really came back, which makes the two kinds of failure distinguishable.
  EXPECT_FALSE(a && a->koerper.find("root:") != std::string::npos);
  EXPECT_FALSE(a);
}

TEST(Http, ZuGrosseAntwortIstFehler) {
  TestServer srv;
  srv.s.Get("/gross", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  // A body that arrives in pieces without a length announced.
  srv.s.Get("/strom", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::string stueck(1000, 'y');
      // A failed write means the client has hung up, as it may once its cap is passed; returning
      // false ends the provider.
      for (int i = 0; i < 50; ++i)
        if (!sink.write(stueck.data(), stueck.size())) return false;
      sink.done();
      return true;
    });
  });

  // The cap is inclusive: 5000 bytes pass with a cap of 5000, while 4999 further down is too small
  // for the same answer.
  auto genau = hole(srv.url("/gross"), 5s, 5000);
  ASSERT_TRUE(genau) << genau.error().text;
  EXPECT_EQ(genau->koerper.size(), 5000u);

  // The message names the cap in KiB when it is a whole number of them (1024 gives "1 KiB") and
  // otherwise in bytes (4999), in the language set at the time of the call.
  setzeSpracheWert("de");
  auto a = hole(srv.url("/gross"), 5s, 1024);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text, "Antwort zu groß (über 1 KiB)");
  setzeSpracheWert("en");
  auto b = hole(srv.url("/gross"), 5s, 4999);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().text, "Answer too large (over 4999 bytes)");
  // Needed before the next request, whose check looks for the German wording.
  setzeSpracheWert("de");

  // With no length announced, the excess can be noticed only while the bytes arrive: the third
  // piece of 1000 crosses 2048. The full stream is 50 pieces, 50000 bytes, and just fits the cap
  // used after it.
  auto c = hole(srv.url("/strom"), 5s, 2 * 1024);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().text.find("zu groß"), std::string::npos) << c.error().text;
  auto d = hole(srv.url("/strom"), 5s, 50000);
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->koerper, std::string(50000, 'y'));
}

TEST(Http, ZeitlimitGiltFuerDieGanzeAnfrage) {
  // Declared before the server, so that it outlives the handlers still running when the server stops.
  std::atomic<bool> loslassen{false};
  TestServer srv;
  // The server answers only after a long wait; the test releases it at the
  // end so the server stops without delay.
  srv.s.Get("/langsam", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 1000 && !loslassen; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("zu spät", "text/plain");
  });
  // Headers at once, then the body trickles: the limit covers the whole transfer.
  srv.s.Get("/tropfen", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      // A byte every 20 ms for about two seconds keeps the connection busy, so a limit on idle
      // time would not fire. Only a limit on the whole transfer can end this at 300 ms.
      for (int i = 0; i < 100 && !loslassen; ++i) {
        if (!sink.write("x", 1)) return false;
        std::this_thread::sleep_for(20ms);
      }
      sink.done();
      return true;
    });
  });

  for (const char* pfad : {"/langsam", "/tropfen"}) {
    auto start = std::chrono::steady_clock::now();
    auto a = hole(srv.url(pfad), 300ms);
    auto dauer = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(a) << pfad;
    if (!a) {
      EXPECT_NE(a.error().text, "") << pfad;
    }
    // The lower bound shows that the limit ended the request and not some early failure, with 50
    // ms of slack for timers. The upper bound lies below the two seconds the trickling body would
    // need.
    EXPECT_GE(dauer, 250ms) << pfad;
    EXPECT_LT(dauer, 1500ms) << pfad;
  }
  loslassen = true;
}

TEST(Http, VerbindungAbgelehntIstFehler) {
  int port = test::freierPort();
  ASSERT_GT(port, 0);
  auto start = std::chrono::steady_clock::now();
  auto a = hole("http://127.0.0.1:" + std::to_string(port) + "/", 5s);
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().text.find("connect"), std::string::npos) << a.error().text;
  // Well under the limit of five seconds: a refusal has to be reported when it happens, not when
  // the time runs out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(Http, UngueltigeAdresseIstFehler) {
  // libcurl can be built to speak ftp and file as well, so the client has to confine the schemes
  // itself; the first two have no scheme at all.
  for (const char* url : {"", "kein schema", "ftp://127.0.0.1/", "file:///etc/passwd"}) {
    auto a = hole(url, 2s);
    EXPECT_FALSE(a) << url;
  }
}

TEST(Http, MakerUrlUndParalleleAnfragen) {
  TestServer srv;
  srv.s.Get("/uploads/obs-quorva/regeln.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  // The address is shared by the process. It is changed before the threads start and restored
  // after they are joined, so they merely read it and later tests find the old value.
  std::string vorher = bau().server;
  bau().server = srv.url();
  EXPECT_EQ(makerUrl("/uploads/obs-quorva/regeln.json"), srv.url("/uploads/obs-quorva/regeln.json"));

  // Every call has its own handle, so calls from many threads do not disturb
  // each other.
  std::atomic<int> gut{0};
  std::vector<std::thread> faeden;
  for (int i = 0; i < 4; ++i)
    faeden.emplace_back([&] {
      for (int j = 0; j < 10; ++j) {
        auto a = hole(makerUrl("/uploads/obs-quorva/regeln.json"), 5s);
        // The threads just count, and the total is checked after the join: 4 threads with 10
        // requests make 40, so one disturbed answer is enough to fail.
        if (a && a->status == 200 && a->koerper == "{}") ++gut;
      }
    });
  for (auto& f : faeden) f.join();
  bau().server = vorher;
  EXPECT_EQ(gut, 40);
}

}  // namespace
}  // namespace quorva::http
