// The Windows routes over real HTTP: present only in internal builds, the
// status of both editions, and the journal view built from the file.
#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "obs/daten.h"
#include "shell/app.h"
#include "windows/aenderungen.h"

namespace quorva::shell {
namespace {

// Runs a real server per test and changes the process-wide bau() while it runs. Members go in
// reverse order at the end: the app first, then the environment variable, then the folder it
// points to.
class WinRouten : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    alt = bau();
    auto neu = NeueApp();
    ASSERT_TRUE(neu);
    app = std::move(*neu);
    auto adresse = Starte(*app, "0");
    ASSERT_TRUE(adresse) << adresse.error().text;
    std::smatch m;
    std::string a = *adresse;
    // The server is started with port "0", so the port in use is known only from the returned
    // address. The pattern takes the digits between the colon and the next slash.
    ASSERT_TRUE(std::regex_search(a, m, std::regex(R"(:(\d+)/)")));
    port = std::stoi(m[1]);
    // The rules download reads the environment on its own thread.
    if (app->regelnFaden.joinable()) app->regelnFaden.join();
    // Set only after the thread above has ended, because changing the environment while another
    // thread reads it is a data race. The optional makes this late start possible.
    sich.emplace("RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen");
  }
  // bau() and the language outlive the test, so both go back for whichever test runs next in this
  // process.
  void TearDown() override {
    bau() = alt;
    setzeSpracheWert("de");
  }
  httplib::Result hole(const std::string& pfad, const std::string& sprache = "de") {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c.Get(pfad, {{"X-Quorva", app->token}, {"X-Sprache", sprache}});
  }
  Json json(const std::string& pfad) {
    auto r = hole(pfad);
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    auto j = leseJson(r->body);
    EXPECT_TRUE(j);
    return j ? *j : Json();
  }

  Bau alt;
  test::TempOrdner t;
  std::optional<test::SetzeUmgebung> sich;
  std::unique_ptr<App> app;
  int port = 0;
};

// The switch flips while the same server keeps running, so the routes have to look at it on each
// request. With it on, an unknown name below /win/ still gets 404.
TEST_F(WinRouten, NurInInternenBauten) {
  bau().internSchalter = "";
  for (std::string pfad : {"/api/win/status", "/api/win/aenderungen", "/win/", "/win/index.html"}) {
    auto r = hole(pfad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << pfad;
  }
  bau().internSchalter = "1";
  auto seite = hole("/win/");
  ASSERT_TRUE(seite);
  EXPECT_EQ(seite->status, 200);
  EXPECT_NE(seite->body.find("Windows-Änderungen"), std::string::npos);
  EXPECT_EQ(hole("/win/nichts.js")->status, 404);
}

TEST_F(WinRouten, StatusBeiderAusgaben) {
  struct Fall {
    std::string art, produkt;
    bool eigenstaendig;
  };
  for (const Fall& f : {Fall{"", "OBS Quorva", false}, Fall{"windows", "Windows Quorva", true}}) {
    bau().internSchalter = "1";
    bau().produktArt = f.art;
    Json s = json("/api/win/status");
    // Comparing the keys as a list pins their order as well as their names, and an extra key fails
    // too.
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : s.felder()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"version", "produkt", "eigenstaendig", "admin", "sicherungen"}));
    EXPECT_EQ(s["version"].text(), "0.9.12");
    EXPECT_EQ(s["produkt"].text(), f.produkt);
    EXPECT_EQ(s["eigenstaendig"].wahr(), f.eigenstaendig);
    EXPECT_TRUE(s["admin"].istBool());
    EXPECT_EQ(s["sicherungen"].text(), obs::sicherungsOrdner());
  }
}

// The first request must give an empty list, not an error, while no journal has been written. The
// entries written afterwards show up without a restart.
TEST_F(WinRouten, JournalNeuesteZuerst) {
  bau().internSchalter = "1";
  Json leer = json("/api/win/aenderungen");
  EXPECT_TRUE(leer["aenderungen"].istListe());
  EXPECT_EQ(leer["aenderungen"].groesse(), 0u);
  EXPECT_EQ(leer["ordner"].text(), obs::sicherungsOrdner());

  // Offsets in seconds: the first change is at 0, the second at 60. The expected texts go through
  // datumZeit, so the time zone of the machine does not matter.
  auto zeit = [](int sekunden) { return std::chrono::system_clock::from_time_t(1741525530 + sekunden); };
  windows::WinAenderung a{.ID = "2025-03-09_14-05-30-aaaaaa", .Zeit = zeit(0), .Art = "win_hags", .Ziel = "",
                          .Titel = "Erste", .Alt = {.Zahl = 2}, .Dateien = {"Windows-a-hags.reg"}, .Neustart = true,
                          .Zurueck = zeit(60)};
  windows::WinAenderung b{.ID = "2025-03-09_14-06-30-bbbbbb", .Zeit = zeit(60), .Art = "win_spielmodus",
                          .Ziel = "", .Titel = "Zweite", .Alt = {}, .Dateien = {"x.reg", "y.txt"}};
  // Written oldest first, so the view has to turn the order round: element 0 is b, element 1 is a.
  ASSERT_TRUE(windows::schreibeWinJournal({a, b}));
  Json z = json("/api/win/aenderungen")["aenderungen"];
  ASSERT_EQ(z.groesse(), 2u);
  const Json& neu = z.elemente()[0];
  const Json& erst = z.elemente()[1];
  EXPECT_EQ(neu["id"].text(), b.ID);
  EXPECT_EQ(neu["zeit"].text(), datumZeit(b.Zeit));
  EXPECT_EQ(neu["titel"].text(), "Zweite");
  EXPECT_EQ(neu["dateien"], Json(std::vector<std::string>{"x.reg", "y.txt"}));
  EXPECT_TRUE(neu["neustart"].istBool());
  EXPECT_FALSE(neu["neustart"].wahr());
  // A change that was not undone has no "zurueck" key at all, while "neustart" is present even
  // when false.
  EXPECT_EQ(neu.finde("zurueck"), nullptr);
  EXPECT_EQ(erst["id"].text(), a.ID);
  EXPECT_TRUE(erst["neustart"].wahr());
  EXPECT_EQ(erst["zurueck"].text(), datumZeit(*a.Zurueck));
}

}  // namespace
}  // namespace quorva::shell
