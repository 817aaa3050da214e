// Downloads to disk: what lands in the file, and that a failed download
// leaves nothing behind that could pass for the file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "basis/http.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"

namespace quorva::http {
namespace {

using namespace std::chrono_literals;
using test::TempOrdner;
using test::TestServer;

bool gibts(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(zuPfad(p), ec);
}

// Bytes that differ from place to place, so a shifted or cut copy shows.
std::string muster(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
  return s;
}

// The body in pieces without a length, as a streaming server sends it.
void stueckweise(httplib::Response& res, std::string inhalt) {
  res.set_chunked_content_provider("application/octet-stream",
                                   [inhalt = std::move(inhalt)](std::size_t, httplib::DataSink& sink) {
                                     for (std::size_t i = 0; i < inhalt.size(); i += 7000)
                                       if (!sink.write(inhalt.data() + i, std::min<std::size_t>(7000, inhalt.size() - i)))
                                         return false;
                                     sink.done();
                                     return true;
                                   });
}

TEST(Laden, SchreibtDenKoerperUndFolgtDerUmleitungZuEinemAnderenHost) {
  TestServer web, ablage;
  std::string inhalt = muster(3 * 1024 * 1024 + 17);
  std::string ua;
  ablage.s.Get("/datei.zip", [&](const httplib::Request& req, httplib::Response& res) {
    ua = req.get_header_value("User-Agent");
    res.set_content(inhalt, "application/zip");
  });
  // GitHub's release downloads answer with a redirect to another host.
  std::string anderer = "http://localhost:" + std::to_string(ablage.port) + "/datei.zip";
  web.s.Get("/dl", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(anderer, 302); });
  TempOrdner t;
  // An older file of that name is replaced, not appended to.
  std::string ziel = t.schreibe("Datei mit Leerzeichen ä.zip", std::string(5 * 1024 * 1024, 'a'));
  auto e = laden(web.url("/dl"), ziel);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(test::leseAlles(ziel), inhalt);
  // The hash of the bytes as they arrived, in pieces.
  EXPECT_EQ(*e, sha256Hex(inhalt));
  EXPECT_EQ(ua, "zelvo-obs-quorva");
}

TEST(Laden, LeererKoerperGibtLeereDatei) {
  TestServer srv;
  srv.s.Get("/leer", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  TempOrdner t;
  auto e = laden(srv.url("/leer"), t / "leer.bin");
  ASSERT_TRUE(e) << e.error().text;
  ASSERT_TRUE(gibts(t / "leer.bin"));
  EXPECT_EQ(test::leseAlles(t / "leer.bin"), "");
  EXPECT_EQ(*e, sha256Hex(""));
}

TEST(Laden, GrenzeGenauErreichtReichtEinByteMehrIstFehler) {
  setzeSpracheWert("de");
  TestServer srv;
  constexpr std::size_t grenze = 1024 * 1024;
  srv.s.Get("/genau", [&](const httplib::Request&, httplib::Response& res) { stueckweise(res, muster(grenze)); });
  srv.s.Get("/mehr", [&](const httplib::Request&, httplib::Response& res) { stueckweise(res, muster(grenze + 1)); });
  // A length announced beyond the limit fails before any byte is written.
  srv.s.Get("/angesagt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(muster(grenze + 1), "application/octet-stream");
  });
  TempOrdner t;
  LadeGrenzen g{.zeitlimit = 30s, .maxBytes = grenze};
  auto gut = laden(srv.url("/genau"), t / "genau", g);
  ASSERT_TRUE(gut) << gut.error().text;
  EXPECT_EQ(test::leseAlles(t / "genau"), muster(grenze));

  for (const char* pfad : {"/mehr", "/angesagt"}) {
    std::string ziel = t / (std::string(pfad + 1) + ".bin");
    auto e = laden(srv.url(pfad), ziel, g);
    ASSERT_FALSE(e) << pfad;
    EXPECT_EQ(e.error().text, "Antwort zu groß (über 1 MiB)") << pfad;
    EXPECT_FALSE(gibts(ziel)) << pfad << ": a cut file must not stay";
  }
}

TEST(Laden, StandardGrenzenSindFuenfMinutenUndFuenfhundertMiB) {
  LadeGrenzen g;
  EXPECT_EQ(g.zeitlimit, 300s);
  EXPECT_EQ(g.maxBytes, 524288000u);
}

TEST(Laden, FehlerLassenNichtsZurueck) {
  setzeSpracheWert("de");
  // Declared before the server, so that it outlives the handlers still running when the server stops.
  std::atomic<bool> loslassen{false};
  TestServer srv;
  srv.s.Get("/weg", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("Not Found", "text/plain");
  });
  srv.s.Get("/kaputt", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  srv.s.Get("/kreis", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/kreis", 302); });
  srv.s.Get("/tropfen", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 200 && !loslassen; ++i) {
        if (!sink.write("xxxxxxxx", 8)) return false;
        std::this_thread::sleep_for(10ms);
      }
      sink.done();
      return true;
    });
  });
  int zu = test::freierPort();

  struct Fall {
    std::string adresse;
    std::string fehler;  // exact text, or empty: any libcurl reason
  };
  const Fall faelle[] = {
      {srv.url("/weg"), "HTTP 404"},
      {srv.url("/kaputt"), "HTTP 500"},
      {srv.url("/kreis"), ""},
      {srv.url("/tropfen"), ""},
      {"http://127.0.0.1:" + std::to_string(zu) + "/x", ""},
      {"file:///etc/passwd", ""},
  };
  TempOrdner t;
  LadeGrenzen g{.zeitlimit = 400ms};
  for (const auto& f : faelle) {
    std::string ziel = t / "neu.bin";
    auto e = laden(f.adresse, ziel, g);
    ASSERT_FALSE(e) << f.adresse;
    if (!f.fehler.empty()) {
      EXPECT_EQ(e.error().text, f.fehler) << f.adresse;
    }
    EXPECT_FALSE(e.error().text.empty()) << f.adresse;
    EXPECT_FALSE(gibts(ziel)) << f.adresse;
    // An error status never touches a file that is already there.
    std::string alt = t.schreibe("alt.bin", "alter Inhalt");
    EXPECT_FALSE(laden(f.adresse, alt, g)) << f.adresse;
    if (f.fehler.starts_with("HTTP")) {
      EXPECT_EQ(test::leseAlles(alt), "alter Inhalt") << f.adresse;
    }
  }
  loslassen = true;
}

TEST(Laden, ZielOrdnerFehltIstFehler) {
  TestServer srv;
  srv.s.Get("/d", [](const httplib::Request&, httplib::Response& res) { res.set_content("daten", "text/plain"); });
  TempOrdner t;
  std::string ziel = pfadText(zuPfad(t / "gibt-es-nicht") / "d.bin");
  auto e = laden(srv.url("/d"), ziel);
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().text.empty());
  EXPECT_FALSE(gibts(t / "gibt-es-nicht"));
}

}  // namespace
}  // namespace quorva::http
