/*
 * Drives the stored score history through MerkeVerlauf and LeseVerlauf, with a temporary data
 * folder and a test clock. The tests seed daten/verlauf.json, record one more result and look at
 * the list that comes back. A newest entry under ten minutes old is replaced, an older one gets a
 * successor, and a full list stays at 60. The folder must exist before the environment variable is
 * set from its path.
 */
#include "shell/verlauf.h"

#include <gtest/gtest.h>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"

namespace quorva::shell {
namespace {

class Verlauf : public ::testing::Test {
 protected:
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  uhr::TestUhr uhr;

  // Entries lie an hour apart, oldest first, with their index as points. With 60 entries and 11
  // minutes, entry 59 is 11 minutes old and entry 0 is 59 hours older.
  void schreibeVerlauf(int anzahl, std::chrono::minutes alterLetzter) {
    Json l = Json::liste();
    for (int i = 0; i < anzahl; ++i) {
      auto zeit = uhr.jetzt() - alterLetzter - std::chrono::hours(anzahl - 1 - i);
      l.anhaengen(Json::objekt({{"zeit", rfc3339(zeit)}, {"punkte", i}, {"rot", 0}, {"gelb", 0}, {"info", 0}}));
    }
    t.schreibe("daten/verlauf.json", schreibeJson(l, jsonKompakt));
  }
};

TEST_F(Verlauf, ErsterEintragLegtOrdnerUndDateiAn) {
  auto v = MerkeVerlauf({{.Stufe = "rot"}, {.Stufe = "gelb"}});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Punkte, 78);
  EXPECT_EQ(v[0].Rot, 1);
  EXPECT_EQ(v[0].Gelb, 1);
  std::string datei = test::leseAlles(t / "daten/verlauf.json");
  EXPECT_EQ(datei.front(), '[');
  EXPECT_EQ(datei.find('\n'), std::string::npos);  // compact
  EXPECT_EQ(LeseVerlauf().size(), 1u);
}

// Points 0 to 59 plus the new 100 make 61 entries, so the 0 goes and 59 moves to index 58.
TEST_F(Verlauf, VolleListeAelterAlsZehnMinuten) {
  schreibeVerlauf(60, std::chrono::minutes(11));
  auto v = MerkeVerlauf({});
  ASSERT_EQ(v.size(), 60u);
  EXPECT_EQ(v.front().Punkte, 1);  // the oldest (0) was dropped
  EXPECT_EQ(v.back().Punkte, 100);
  EXPECT_EQ(v[58].Punkte, 59);
}

TEST_F(Verlauf, JuengerAlsZehnMinutenWirdErsetzt) {
  schreibeVerlauf(60, std::chrono::minutes(9));
  auto v = MerkeVerlauf({});
  ASSERT_EQ(v.size(), 60u);
  EXPECT_EQ(v.front().Punkte, 0);
  EXPECT_EQ(v[58].Punkte, 58);
  EXPECT_EQ(v.back().Punkte, 100);
  EXPECT_EQ(LeseVerlauf().size(), 60u);
}

// A negative age puts the newest entry 30 minutes ahead of the clock, as after the clock was set
// back. It is replaced, so two remain.
TEST_F(Verlauf, ZukunftZaehltAlsJuenger) {
  schreibeVerlauf(2, std::chrono::minutes(-30));
  EXPECT_EQ(MerkeVerlauf({}).size(), 2u);
}

// Without a readable time no age can be worked out, so the old entry is kept.
TEST_F(Verlauf, UnlesbareZeitWirdAngehaengt) {
  t.schreibe("daten/verlauf.json", R"([{"zeit":"gestern","punkte":50,"rot":1,"gelb":0,"info":0}])");
  auto v = MerkeVerlauf({});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Punkte, 50);
}

// The last case is a valid list whose elements are not objects. It counts as broken too.
TEST_F(Verlauf, KaputteDateiIstLeererVerlauf) {
  for (const char* kaputt : {"nicht json", "{\"a\":1}", "[1,2]"}) {
    t.schreibe("daten/verlauf.json", kaputt);
    EXPECT_TRUE(LeseVerlauf().empty()) << kaputt;
    EXPECT_EQ(MerkeVerlauf({}).size(), 1u) << kaputt;
  }
}

}  // namespace
}  // namespace quorva::shell
