// The journalled Windows settings through the repair engine: in an internal
// build each "win_" kind is planned from the examination's Windows facts,
// backed up and journalled while OBS stays open and no zip backup is made;
// other builds give no line for them at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/powercfg_nachbau.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"
#include "windows/aenderungen.h"
#include "windows/windows_fakten.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

// Sends the Windows settings through Behebe without touching the machine. The fixture adds
// invented Windows facts and matching findings to a real examination, and a recording function
// replaces the one that runs scripts. A test picks findings by id; the engine plans each change
// from the facts, hands over the script, and the test compares step lines, recorded runs and
// journal. The findings built here carry a kind but no value, since the facts decide what changes.
// Hooks, build switch and language are process-wide and are reset after each test.
analyse::Befund befund(std::string id, std::string art, std::vector<analyse::Eintrag> e = {}) {
  analyse::Befund b;
  b.ID = std::move(id);
  b.Titel = "Test";
  b.Behebbar = true;
  b.Aenderungen = {{.Art = std::move(art)}};
  b.Eintraege = std::move(e);
  return b;
}

class WinBeheben : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    bau().internSchalter = "1";
    fs::copy(test::fixturePfad("ordner"), t / "obs", fs::copy_options::recursive);
    auto o = obs::FindeOBSIn(t / "obs");
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    // OBS counts as running throughout, so a needless attempt to close it would reach the counter
    // in the next hook.
    obsLaeuft = [] { return true; };
    obsSchliessen = [this]() -> Ergebnis<bool> {
      ++geschlossen;
      return false;
    };
    // Records each script in the order it is run and reports success, so nothing is changed on the
    // machine. The unnamed third argument is not recorded.
    windows::winLaufe = [this](const std::string& skript, const std::string& schluessel, const std::string&,
                               bool admin) -> Ergebnis<> {
      laeufe.push_back({skript, schluessel, admin});
      return {};
    };
    // The examination as it stands, with Windows facts and the findings of
    // the Windows-settings checks added.
    untersuchung = [](obs::OBS o, analyse::RegelnZeiger r) {
      // Calls the examination itself; going through the hook would end in endless recursion.
      auto u = analyse::Untersuche(o, r);
      if (!u) return u;
      windows::WindowsInfo w;
      // From these two values the repair turns GPU scheduling off and game mode on. Fields not set
      // here keep their defaults.
      w.HAGS = 2;
      w.Spielmodus = 0;
      // The two hubs differ only in the end of their id. Their shared name makes the backup file
      // names collide, which the first test relies on.
      w.USBGeraete = {{"USB\\VID_05E3&PID_0610\\1", "Generic USB Hub", "USB", true},
                      {"USB\\VID_05E3&PID_0610\\2", "Generic USB Hub", "USB", true},
                      {"USB\\VID_0FD9&PID_0066\\3", "Cam Link 4K", "Camera", true}};
      // The facts go into the context and the findings into the list beside it; the planning needs
      // both.
      u->second.Windows = std::make_shared<windows::WindowsInfo>(std::move(w));
      u->first.push_back(befund("win_hags", "win_hags"));
      u->first.push_back(befund("win_spielmodus", "win_spielmodus"));
      u->first.push_back(befund("win_schnellstart", "win_schnellstart"));  // the facts say it is off
      // An entry's id is "usb::" followed by the device id from the facts. A choice names the
      // ticked devices by these ids.
      u->first.push_back(befund("win_usb_geraete", "win_usb_geraete",
                                {{"usb::USB\\VID_05E3&PID_0610\\1", "Generic USB Hub", "", false},
                                 {"usb::USB\\VID_05E3&PID_0610\\2", "Generic USB Hub", "", false},
                                 {"usb::USB\\VID_0FD9&PID_0066\\3", "Cam Link 4K", "", false}}));
      return u;
    };
  }
  // Real functions return to every hook, also after a failed SetUp, so later tests in this process
  // do not run on the recorder.
  void TearDown() override {
    bau().internSchalter = "";
    windows::winLaufe = windows::winLaufeEcht;
    untersuchung = analyse::Untersuche;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    setzeSpracheWert("de");
  }

  struct Lauf {
    std::string skript, schluessel;
    bool admin;
  };
  // Comes before the environment settings because their paths are made from it.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  // No test writes keine.json; the Windows facts the tests count on are put in by the examination
  // hook.
  SetzeUmgebung system{"RIREVEDUD_SYSTEM_JSON", t / "keine.json"};
  SetzeUmgebung fakten{"RIREVEDUD_WINDOWS_JSON", t / "keine.json"};
  obs::OBS rec;
  int geschlossen = 0;
  std::vector<Lauf> laeufe;
};

TEST_F(WinBeheben, JournalisiertOhneOBSZuSchliessen) {
  auto a = Behebe(rec, nullptr,
                  {{"win_hags", {}},
                   {"win_usb_geraete", {"usb::USB\\VID_05E3&PID_0610\\1", "usb::USB\\VID_05E3&PID_0610\\2"}},
                   {"win_spielmodus", {}}});
  ASSERT_TRUE(a.ergebnis) << (a.fehler ? a.fehler->text : "");
  // These three lines belong together: OBS is not closed, the result names no zip backup, and none
  // lies in the backup folder.
  EXPECT_EQ(geschlossen, 0);
  EXPECT_TRUE(a.ergebnis->Sicherung.empty());
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  const auto& z = a.ergebnis->Schritte;
  // Three findings give four lines, because the USB finding yields one for each ticked device: 1 +
  // 2 + 1. The Cam Link was not ticked and gets none.
  ASSERT_EQ(z.size(), 4u) << ::testing::PrintToString(z);
  // Start and end are checked apart because the file name has a changing part between them.
  EXPECT_TRUE(z[0].starts_with("Hardwarebeschleunigte GPU-Planung aus (Sicherung: Windows-")) << z[0];
  EXPECT_TRUE(z[0].ends_with("-hags.reg) Wirkt erst nach einem Windows-Neustart.")) << z[0];
  // Two devices of one name in the same second: each line names its own backup.
  EXPECT_TRUE(z[1].starts_with("„Generic USB Hub“ darf nicht mehr ausgeschaltet werden (Sicherung: Windows-")) << z[1];
  EXPECT_TRUE(z[1].ends_with("-USB-Geraet-Generic USB Hub.txt)") || z[1].ends_with("-USB-Geraet-Generic USB Hub-2.txt)"))
      << z[1];
  EXPECT_TRUE(z[2].starts_with("„Generic USB Hub“ darf nicht mehr ausgeschaltet werden (Sicherung: Windows-")) << z[2];
  // Both lines may end in either form above, so their difference is what shows that the backups
  // are separate files.
  EXPECT_NE(z[1], z[2]);
  EXPECT_TRUE(z[3].starts_with("Windows-Spielmodus an (Sicherung: Windows-")) << z[3];
  EXPECT_TRUE(z[3].ends_with("-spielmodus.reg)")) << z[3];
  ASSERT_EQ(laeufe.size(), 4u);
  // The runs follow the order of the step lines. The key of the first lies under HKLM, which needs
  // elevation; the game mode at index 3 must do without it.
  EXPECT_TRUE(laeufe[0].admin);
  EXPECT_EQ(laeufe[0].schluessel, "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
  // Index 2 is the second hub. The script names it by its id with "_0" added, and the closing
  // quote makes sure that the first hub does not match.
  EXPECT_NE(laeufe[2].skript.find("'USB\\VID_05E3&PID_0610\\2_0'"), std::string::npos);
  EXPECT_FALSE(laeufe[3].admin);
  auto j = windows::LeseWinJournal();
  ASSERT_EQ(j.size(), 4u);
  // The journal keeps the order of the runs, so index 1 is the first hub.
  EXPECT_EQ(j[1].Ziel, "USB\\VID_05E3&PID_0610\\1");
  auto behoben = analyse::leseBehoben();
  EXPECT_TRUE(behoben.contains("win_hags"));
  // Counts as fixed although one of the three listed devices was left unticked.
  EXPECT_TRUE(behoben.contains("win_usb_geraete"));
}

// The power plan switched and USB selective suspend switched off in one
// repair: the USB setting lands in the plan active at the end, whichever
// was ticked first; the other findings keep their order.
TEST_F(WinBeheben, USBEinstellungImPlanDerAmEndeAktivIst) {
  const std::string hoechst(windows::planHoechstleistungGuid), ausbalanciert = "381b4222-f694-41f0-9685-ff5bb260df2e";
  // A copy of the fixture's hook, which the new one wraps. Calling untersuchung inside it would
  // call itself.
  auto ohnePlaene = untersuchung;
  untersuchung = [ohnePlaene, ausbalanciert](obs::OBS o, analyse::RegelnZeiger r) {
    auto u = ohnePlaene(o, r);
    if (!u) return u;
    // The facts are copied before the USB text is added, and the context then gets the new object.
    auto w = std::make_shared<windows::WindowsInfo>(*u->second.Windows);
    // Both texts are in the form powercfg prints on a German system. Index 1 means that selective
    // suspend is on, so there is something to switch off.
    w->USBPlan = "Energieschema-GUID: " + ausbalanciert + " Index der aktuellen Wechselstromeinstellung: 0x00000001";
    u->second.Windows = w;
    u->second.System = windows::SystemInfo{};
    u->second.System->Energieplan = "GUID des Energieschemas: " + ausbalanciert + "  (Ausbalanciert)";
    u->first.push_back(befund("win_usb_plan", "win_usb_plan"));
    // Id and kind differ here: the choice below uses "energieplan", the engine picks the change by
    // "win_energieplan".
    u->first.push_back(befund("energieplan", "win_energieplan"));
    return u;
  };
  for (bool usbZuerst : {true, false}) {
    // Without clearing, the second round would replay the scripts of the first as well and could
    // pass because of them.
    laeufe.clear();
    fs::remove_all(zuPfad(t / "daten"));
    std::vector<analyse::Wahl> wahl{{"win_spielmodus", {}}, {"win_usb_plan", {}}, {"win_hags", {}}, {"energieplan", {}}};
    // Exchanges the USB setting and the power plan and leaves game mode and GPU scheduling at
    // positions 0 and 2.
    if (!usbZuerst) std::swap(wahl[1], wahl[3]);
    auto a = Behebe(rec, nullptr, wahl);
    ASSERT_TRUE(a.ergebnis) << (a.fehler ? a.fehler->text : "");
    const auto& z = a.ergebnis->Schritte;
    ASSERT_EQ(z.size(), 4u) << ::testing::PrintToString(z);
    for (const auto& zeile : z) EXPECT_FALSE(zeile.starts_with("✗ ")) << zeile;
    EXPECT_TRUE(z[0].starts_with("Windows-Spielmodus an")) << z[0];
    // Ticked as game mode, USB, GPU, plan, the plan moves ahead of USB: game mode, plan, USB, GPU,
    // so GPU scheduling is last. Ticked with the plan first, the order already fits and USB stays
    // last.
    EXPECT_TRUE(z[3].starts_with(usbZuerst ? "Hardwarebeschleunigte GPU-Planung aus" : "Selektives USB-Energiesparen"))
        << z[3];
    std::vector<std::string> skripte;
    for (const auto& l : laeufe) skripte.push_back(l.skript);
    // Replays the scripts on imitated power plans, starting with the balanced one active. This
    // checks the final state and not just the order of the lines.
    auto plaene = quorva::test::spielePowercfg(ausbalanciert, skripte);
    EXPECT_EQ(plaene.aktiv, hoechst) << usbZuerst;
    // Had the USB script run before the switch, the 0 would sit in the balanced plan and this
    // entry would lack it.
    EXPECT_EQ(plaene.usbNetz[hoechst], "0") << usbZuerst;
  }
}

TEST_F(WinBeheben, NichtsZuAendernUndFehlschlag) {
  // Replaces the recorder with one that also notes the script but then fails, as a denied run
  // would.
  windows::winLaufe = [this](const std::string& skript, const std::string&, const std::string&, bool) -> Ergebnis<> {
    laeufe.push_back({skript, "", false});
    return fehler("Zugriff verweigert");
  };
  setzeSpracheWert("en");
  auto a = Behebe(rec, nullptr, {{"win_schnellstart", {}}, {"win_hags", {}}});
  ASSERT_TRUE(a.ergebnis);
  // The frame of each line follows the language set above, while the error text of the run is
  // passed through untranslated after the colon.
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{"✗ Nothing to change: the value has changed meanwhile or cannot be read.",
                                      "✗ Hardware-accelerated GPU scheduling off: Zugriff verweigert"}));
  // Only GPU scheduling got as far as a script. Fast startup was dropped while planning, because
  // the facts gave nothing to change.
  EXPECT_EQ(laeufe.size(), 1u);
  // A failed run must not be journalled, since there would be no change to undo.
  EXPECT_TRUE(windows::LeseWinJournal().empty());
  auto behoben = analyse::leseBehoben();
  EXPECT_FALSE(behoben.contains("win_schnellstart"));
  EXPECT_FALSE(behoben.contains("win_hags"));
}

TEST_F(WinBeheben, AusserhalbInternerBautenKeineZeile) {
  bau().internSchalter = "";
  auto a = Behebe(rec, nullptr, {{"win_hags", {}}, {"win_spielmodus", {}}});
  ASSERT_TRUE(a.ergebnis);
  // The kinds themselves say nothing; the engine reports each job that
  // changed nothing as such.
  for (const auto& z : a.ergebnis->Schritte)
    EXPECT_EQ(z, "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.");
  EXPECT_TRUE(laeufe.empty());
  EXPECT_EQ(geschlossen, 0);
  // The file itself must be missing, which is stricter than an empty journal.
  EXPECT_FALSE(fs::exists(zuPfad(windows::winJournalPfad())));
}

}  // namespace
}  // namespace quorva::reparatur
