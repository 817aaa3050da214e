// The examination of an internal build with a Windows facts file: the
// Windows checks after the OBS checks in their order, the journalled power
// plan, and no Windows facts in other builds, for a handed-in log or from
// broken facts (the examination still succeeds).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "analyse/kontext.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "windows/powershell_vertreter.h"
#include "windows/windows_fakten.h"

namespace quorva::analyse {
namespace {

struct Intern {
  std::string alt = bau().internSchalter;
  explicit Intern(std::string wert = "1") { bau().internSchalter = std::move(wert); }
  ~Intern() { bau().internSchalter = alt; }
};

namespace fs = std::filesystem;

class WinUntersuchung : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  std::string ordner = tmp / "obs-studio";
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::SetzeUmgebung env{"RIREVEDUD_ORDNER", ordner};
  test::SetzeUmgebung sys{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  test::SetzeUmgebung win{"RIREVEDUD_WINDOWS_JSON", std::string(QUORVA_FIXTURES) + "/windows/windows.json"};
  test::SetzeUmgebung heim{test::heimVariable, tmp.pfad()};

  void SetUp() override {
    fs::copy(std::string(QUORVA_QUELLE) + "/samples/obs-studio", ordner, fs::copy_options::recursive);
  }
  std::vector<Befund> untersuche() {
    auto o = obs::FindeOBSIn(ordner);
    EXPECT_TRUE(o);
    if (!o) return {};
    auto e = Untersuche(*o, nullptr);
    EXPECT_TRUE(e) << e.error().text;
    return e ? e->first : std::vector<Befund>{};
  }
};

std::vector<std::string> winIds(const std::vector<Befund>& l) {
  std::vector<std::string> aus;
  for (const Befund& b : l)
    if (b.ID.starts_with("win_") || b.ID == "energieplan") aus.push_back(b.ID + ":" + b.Stufe);
  return aus;
}

TEST_F(WinUntersuchung, InterneBauartPruefteWindowsNachDenOBSPruefungen) {
  Intern i;
  auto befunde = untersuche();
  // Sorted by severity; within one severity in the order of the check list.
  EXPECT_EQ(winIds(befunde), (std::vector<std::string>{
                                 "win_usb_plan:gelb", "win_usb_geraete:gelb", "win_neustart_offen:gelb",
                                 "win_wlan:gelb", "win_ram_knapp:gelb",
                                 "energieplan:info", "win_aspm:info", "win_hags:info", "win_spielmodus:info",
                                 "win_autostart:info", "win_hintergrund:info", "win_defender:info",
                                 "win_updatezeit:info", "win_auslagerung:info", "win_schnellstart:info",
                                 "win_laufzeit:info", "win_virtualisierung:info", "win_bildrate:info",
                                 "win_platten_aus:info"}));
  // The OBS checks' findings of a severity come before the Windows ones.
  auto stelle = [&](std::string_view id) {
    return std::find_if(befunde.begin(), befunde.end(), [&](const Befund& b) { return b.ID == id; }) - befunde.begin();
  };
  EXPECT_LT(stelle("prioritaet"), stelle("win_aspm"));
  EXPECT_LT(stelle("gamedvr"), stelle("win_usb_plan"));
  // The power plan is now changed through the journal.
  const Befund& plan = befunde[static_cast<std::size_t>(stelle("energieplan"))];
  ASSERT_EQ(plan.Aenderungen.size(), 1u);
  EXPECT_EQ(plan.Aenderungen[0].Art, "win_energieplan");
  // The sample's profile records to C:\Users\Lea\Videos; the facts exclude only C:\Spiele.
  const Befund& defender = befunde[static_cast<std::size_t>(stelle("win_defender"))];
  EXPECT_EQ(defender.Titel, "Aufnahmeordner ist keine Defender-Ausnahme");
}

TEST_F(WinUntersuchung, AndereBauartenUndFremdeOrdnerOhneWindowsFakten) {
  // A stand-in PowerShell that records every start: none may happen.
  test::stellePowerShellAuf(tmp);
  test::SetzeUmgebung p{"PATH", tmp / "bin"};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", tmp / "aufruf.txt"};
  {
    Intern normal{""};
    auto befunde = untersuche();
    EXPECT_EQ(winIds(befunde), std::vector<std::string>{"energieplan:info"});
    for (const Befund& b : befunde) {
      if (b.ID == "energieplan") {
        EXPECT_EQ(b.Aenderungen[0].Art, "system_energieplan");
      }
    }
  }
  {
    test::SetzeUmgebung ohne{"RIREVEDUD_WINDOWS_JSON", std::nullopt};
    Intern normal{""};
    untersuche();
  }
  EXPECT_FALSE(fs::exists(zuPfad(tmp / "aufruf.txt")));
  // A handed-in log is no set-up of this PC: no facts of either kind.
  Intern i;
  auto o = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(o);
  o->LogInhalt = o->LeseLog();
  auto e = Untersuche(*o, nullptr);
  ASSERT_TRUE(e);
  EXPECT_TRUE(winIds(e->first).empty());
  EXPECT_FALSE(e->second.Windows);
}

TEST_F(WinUntersuchung, KaputteFaktenLassenDieUntersuchungGelingen) {
  Intern i;
  for (const char* inhalt : {"\xEF\xBB\xBF{\"hags\":2}", "{\"hags\":2.0}", "{\"hags\":\"2\"}",
                             "{\"ramMB\":99999999999999999999}", "{\"osBuild\":\"\xC3\"}", "nicht json", ""}) {
    test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", tmp.schreibe("kaputt.json", inhalt)};
    auto befunde = untersuche();
    EXPECT_FALSE(befunde.empty()) << inhalt;
    // Without facts the power plan keeps its direct fix and no Windows check speaks.
    EXPECT_EQ(winIds(befunde), std::vector<std::string>{"energieplan:info"}) << inhalt;
  }
}

}  // namespace
}  // namespace quorva::analyse
