// Off Windows the real runner changes nothing and says so: a failure, never
// a success, and no temporary file left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "windows/aenderungen.h"

namespace quorva::windows {
namespace {

TEST(WinAenderungenLinux, HierNichtMoeglich) {
  test::TempOrdner t;
  test::SetzeUmgebung temp{"TMPDIR", t.pfad()};
  // No PowerShell on PATH, as on every Linux.
  test::SetzeUmgebung pfad{"PATH", t / "leer"};
  for (bool admin : {false, true}) {
    auto r = winLaufeEcht("Set-ItemProperty x\n", "", "", admin);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Windows-Änderungen sind hier nicht möglich (kein Windows), es wurde nichts geändert.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(t.pfad()));
  setzeSpracheWert("en");
  EXPECT_EQ(winLaufeEcht("x\n", "", "", false).error().text,
            "Windows changes are not possible here (not Windows), nothing was changed.");
  setzeSpracheWert("de");

  // The executor's default runner is the real one: the fix reports the line.
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  WinSchritt s;
  s.Art = "win_kamera_teilen";
  s.Titel = "T";
  s.Sicherung = {{"Kamera-teilen", "x", ""}};
  WinAenderung e;
  auto f = winFuehreAus(t / "S", s, e);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text, "Windows-Änderungen sind hier nicht möglich (kein Windows), es wurde nichts geändert.");
  EXPECT_TRUE(LeseWinJournal().empty());
}

}  // namespace
}  // namespace quorva::windows
