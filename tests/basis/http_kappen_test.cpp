// An answer cut at its cap on purpose: the status and the first bytes come
// back, the rest is not read (an endless answer ends at once).
#include <gtest/gtest.h>

#include <chrono>

#include "basis/http.h"
#include "hilfe/testserver.h"

namespace quorva::http {
namespace {

using namespace std::chrono_literals;

TEST(HttpKappen, EndloseAntwortWirdAbgeschnitten) {
  test::TestServer srv;
  srv.s.Post("/endlos", [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      static const std::string stueck(16 * 1024, 'x');
      return sink.write(stueck.data(), stueck.size());
    });
  });
  srv.s.Post("/kurz", [](const httplib::Request&, httplib::Response& res) { res.set_content("kurz", "text/plain"); });

  Anfrage a;
  a.methode = "POST";
  a.url = srv.url("/endlos");
  a.koerper = "daten";
  a.zeitlimit = 10s;
  a.maxBytes = 4096;
  a.kappen = true;
  auto start = std::chrono::steady_clock::now();
  auto r = sende(a);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->koerper, std::string(4096, 'x'));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // A short answer is whole.
  a.url = srv.url("/kurz");
  r = sende(a);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->koerper, "kurz");

  // Without cutting, too long stays an error.
  a.url = srv.url("/endlos");
  a.kappen = false;
  r = sende(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Antwort zu groß (über 4 KiB)");
}

}  // namespace
}  // namespace quorva::http
