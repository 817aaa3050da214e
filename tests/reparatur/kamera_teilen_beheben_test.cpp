// Camera sharing through the repair engine: the examination of a real
// configuration folder offers it from the PC facts, the engine leaves OBS
// open and makes no zip backup, the change is journalled only when the
// script reported success, and odd policy values change nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"
#include "windows/aenderungen.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

class KameraTeilenBeheben : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(test::fixturePfad("ordner"), t / "obs", fs::copy_options::recursive);
    auto o = obs::FindeOBSIn(t / "obs");
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    obsLaeuft = [] { return true; };
    obsSchliessen = [this]() -> Ergebnis<bool> {
      ++geschlossen;
      return false;
    };
    windows::winLaufe = [this](const std::string& skript, const std::string&, const std::string&,
                               bool admin) -> Ergebnis<> {
      skripte.push_back(skript);
      EXPECT_TRUE(admin);
      return antwort;
    };
  }
  void TearDown() override {
    windows::winLaufe = windows::winLaufeEcht;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    setzeSpracheWert("de");
  }
  // PC facts of Windows 11 24H2 with the policy value as JSON text ("" = unset).
  void fakten(const std::string& politik) {
    std::string json = R"({"os":{"Caption":"Microsoft Windows 11 Pro","BuildNumber":"26100"})";
    if (!politik.empty()) json += R"(,"kameraTeilen":)" + politik;
    t.schreibe("system.json", json + "}");
  }
  std::vector<std::string> ids() {
    auto u = analyse::Untersuche(rec, nullptr);
    EXPECT_TRUE(u) << u.error().text;
    std::vector<std::string> aus;
    if (u)
      for (const auto& b : u->first)
        if (b.ID.starts_with("kamera_teilen")) aus.push_back(b.ID);
    return aus;
  }

  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  SetzeUmgebung system{"RIREVEDUD_SYSTEM_JSON", t / "system.json"};
  obs::OBS rec;
  int geschlossen = 0;
  std::vector<std::string> skripte;
  Ergebnis<> antwort;
};

TEST_F(KameraTeilenBeheben, JournalisiertOhneOBSZuSchliessen) {
  fakten("0");
  ASSERT_EQ(ids(), std::vector<std::string>{"kamera_teilen"});
  auto a = Behebe(rec, nullptr, {{"kamera_teilen", {}}});
  ASSERT_TRUE(a.ergebnis) << (a.fehler ? a.fehler->text : "");
  EXPECT_EQ(geschlossen, 0);
  EXPECT_TRUE(a.ergebnis->Sicherung.empty());
  ASSERT_EQ(a.ergebnis->Schritte.size(), 1u);
  EXPECT_TRUE(a.ergebnis->Schritte[0].starts_with("Kamera darf von mehreren Programmen gleichzeitig genutzt werden "
                                                  "(Sicherung: Windows-"))
      << a.ergebnis->Schritte[0];
  ASSERT_EQ(skripte.size(), 1u);
  EXPECT_NE(skripte[0].find("-Value 1 -Type DWord"), std::string::npos);
  auto j = windows::LeseWinJournal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].Alt.Zahl, 0);
  EXPECT_TRUE(analyse::leseBehoben().contains("kamera_teilen"));
}

TEST_F(KameraTeilenBeheben, FehlschlagBleibtOffen) {
  fakten("");
  antwort = fehler("Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen.");
  setzeSpracheWert("en");
  auto a = Behebe(rec, nullptr, {{"kamera_teilen", {}}});
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte,
            std::vector<std::string>{"✗ Camera may be used by several programs at once: Kein Ergebnis vom Skript, "
                                     "Stand unklar. Bitte neu untersuchen."});
  EXPECT_TRUE(windows::LeseWinJournal().empty());
  EXPECT_FALSE(analyse::leseBehoben().contains("kamera_teilen"));
  // The backups stay for a manual undo.
  EXPECT_FALSE(fs::is_empty(zuPfad(t / "daten/Sicherungen")));
}

TEST_F(KameraTeilenBeheben, SeltsameWerteAendernNichts) {
  // Values Windows does not know, and values the facts cannot hold as a
  // whole number (then the facts are not read at all): no finding, no run.
  for (const char* politik : {"1", "2", "3", "-1", "4294967296", "1.5", "\"1\"", "true", "1e400", "[]"}) {
    fakten(politik);
    EXPECT_TRUE(ids().empty()) << politik;
    auto a = Behebe(rec, nullptr, {{"kamera_teilen", {}}});
    // The finding is not there: the engine refuses, or says per step that nothing changed.
    if (!a.ergebnis) {
      ASSERT_TRUE(a.fehler) << politik;
      continue;
    }
    for (const auto& z : a.ergebnis->Schritte) EXPECT_TRUE(z.starts_with("✗ ")) << politik << ": " << z;
  }
  EXPECT_TRUE(skripte.empty());
  EXPECT_TRUE(windows::LeseWinJournal().empty());
  EXPECT_EQ(geschlossen, 0);
}

}  // namespace
}  // namespace quorva::reparatur
