/*
 * Checks the texts that depend on the chosen language, then plurals, quoting, file names and RFC
 * 3339 times. The language is shared state that outlives a test: setzeSpracheWert and setzeSprache
 * change it, and T, datumZeit and dezimal follow it. Tests that switch it therefore set it before
 * each group of expectations and hold a guard for the end.
 */
#include "basis/sprache.h"

#include <gtest/gtest.h>

#include "hilfe/umgebung.h"

#include <cstdlib>

namespace quorva {
namespace {

// The destructor also runs when a test leaves early. It sets a fixed "de", not the value found
// before.
struct SpracheZurueck {
  ~SpracheZurueck() { setzeSpracheWert("de"); }
};

TEST(Sprache, KopfWaehltSprache) {
  SpracheZurueck z;
  struct Fall {
    const char* kopf;
    const char* erwartet;
  };
  // Each case starts from the other language so a no-op cannot pass.
  for (Fall f : {Fall{"de-DE", "de"}, Fall{"DE", "de"}, Fall{"de", "de"}, Fall{"en-US", "en"}, Fall{"fr", "en"},
                 Fall{"x", "en"}, Fall{"d", "en"}}) {
    setzeSpracheWert(std::string(f.erwartet) == "de" ? "en" : "de");
    setzeSprache(f.kopf);
    EXPECT_EQ(aktuelleSprache(), f.erwartet) << f.kopf;
  }
  setzeSpracheWert("en");
  setzeSprache("");
  EXPECT_EQ(aktuelleSprache(), "en");
  EXPECT_EQ(T("Hallo", "Hello"), "Hello");
  setzeSpracheWert("de");
  EXPECT_EQ(T("Hallo", "Hello"), "Hallo");
}

TEST(Sprache, DatumZeit) {
  SpracheZurueck z;
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 mean March 2025.
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  setzeSpracheWert("de");
  EXPECT_EQ(datumZeit(t), "05.03.2025, 14:07 Uhr");
  setzeSpracheWert("en");
  EXPECT_EQ(datumZeit(t), "Mar 5, 2025, 2:07 PM");
  // Hours 0 and 12 are both 0 modulo 12, yet must print as 12, told apart by AM and PM.
  t.tm_hour = 0;
  t.tm_min = 0;
  EXPECT_EQ(datumZeit(t), "Mar 5, 2025, 12:00 AM");
  t.tm_hour = 12;
  EXPECT_EQ(datumZeit(t), "Mar 5, 2025, 12:00 PM");
  setzeSpracheWert("de");
  t.tm_hour = 0;
  EXPECT_EQ(datumZeit(t), "05.03.2025, 00:00 Uhr");
}

TEST(Sprache, Dezimal) {
  SpracheZurueck z;
  setzeSpracheWert("de");
  EXPECT_EQ(dezimal("1.5"), "1,5");
  // Only the first point becomes a comma.
  EXPECT_EQ(dezimal("1.234.5"), "1,234.5");
  setzeSpracheWert("en");
  EXPECT_EQ(dezimal("1.5"), "1.5");
}

TEST(Sprache, Mehrzahl) {
  // Zero takes the plural form, like 2.
  EXPECT_EQ(mehrzahl(0, "1 Quelle steckt in keiner Szene", "%d Quellen stecken in keiner Szene"),
            "0 Quellen stecken in keiner Szene");
  EXPECT_EQ(mehrzahl(1, "1 Quelle steckt in keiner Szene", "%d Quellen stecken in keiner Szene"),
            "1 Quelle steckt in keiner Szene");
  EXPECT_EQ(mehrzahl(2, "eine", "%d Stück"), "2 Stück");
}

TEST(Sprache, PsTextDoppeltJedesAnfuehrungszeichen) {
  EXPECT_EQ(psText("it's"), "it''s");
  // Each quote is doubled as itself, not replaced by the ASCII one. U+201B and U+201C differ only
  // in their last UTF-8 byte, 9B against 9C, so the range must end exactly there.
  EXPECT_EQ(psText("a\u2018b\u2019c\u201Ad\u201Be"), "a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be");
  // Other characters of the same UTF-8 block stay single.
  EXPECT_EQ(psText("\u201C\u2026"), "\u201C\u2026");
  EXPECT_EQ(psText(""), "");
}

TEST(Sprache, SauberDateiname) { EXPECT_EQ(sauberDateiname("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j"); }

TEST(Sprache, Rfc3339HinUndZurueck) {
  QUORVA_NUR_LINUX("time zones by IANA name");
  // Locals are destroyed in reverse order, so this must be declared before tz; otherwise tzset
  // would read the test's zone again.
  struct TzsetDanach {
    ~TzsetDanach() { tzset(); }
  } danach;  // after tz has restored the variable
  test::SetzeUmgebung tz("TZ", "Europe/Berlin");
  tzset();
  auto t = leseRfc3339("2025-03-05T14:07:33+01:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(rfc3339(*t), "2025-03-05T14:07:33+01:00");
  // 13:07:33 UTC is the same instant as 14:07:33 at +01:00, Berlin's winter offset.
  EXPECT_EQ(leseRfc3339("2025-03-05T13:07:33Z"), t);
  EXPECT_EQ(leseRfc3339("2025-03-05T14:07:33.250+01:00").value() - *t, std::chrono::milliseconds(250));
  for (const char* kaputt : {"", "gestern", "2025-03-05 14:07:33+01:00", "2025-03-05T14:07:33", "2025-13-05T14:07:33Z",
                             "2025-03-05T14:07:33+0100"})
    EXPECT_FALSE(leseRfc3339(kaputt)) << kaputt;
}

}  // namespace
}  // namespace quorva
