// The Windows scan and its repair, in-process: facts from files, the script
// runner and the direct-fix runner replaced by recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/powercfg_nachbau.h"
#include "hilfe/umgebung.h"
#include "windows/aenderungen.h"
#include "windows/pruefungen_pc.h"
#include "windows/stoerer.h"
#include "windows/windows_fakten.h"
#include "windows/wintief.h"
#include "windows/winprodukt.h"

namespace quorva::windows {
namespace {

using analyse::Befund;

// Holds the build's internal switch at a wanted value for the length of a scope. The members copy
// the old values before the constructor body overwrites the switch, and the destructor puts them
// back, since bau() hands out state that the other tests in the process share. The product type is
// restored too, although the constructor leaves it alone.
struct Intern {
  std::string alt = bau().internSchalter, altArt = bau().produktArt;
  explicit Intern(bool an) { bau().internSchalter = an ? "1" : ""; }
  ~Intern() {
    bau().internSchalter = alt;
    bau().produktArt = altArt;
  }
};

// One scan's surroundings: facts files (an empty name: none), the data and
// backup folders in a temporary folder, and recorders for every runner.
class WinScan : public ::testing::Test {
 protected:
  // The three runners are globals, so their current values are saved before they are replaced. The
  // recorders capture this fixture and must not stay installed after it is gone; TearDown puts the
  // saved ones back.
  void SetUp() override {
    setzeSpracheWert("de");
    altLaufe = winLaufe;
    altSystem = systemLaeufer;
    altBeenden = stoererBeenden;
    // Success is reported without anything being changed, so a repair carries on as if the script
    // had run. The third argument is not recorded.
    winLaufe = [this](const std::string& skript, const std::string& reg, const std::string&, bool admin) -> Ergebnis<> {
      laeufe.push_back({skript, reg, admin});
      return {};
    };
    systemLaeufer = [this](const plattform::Befehl& b, std::chrono::milliseconds) -> Ergebnis<plattform::Ausgabe> {
      direkt.push_back(b);
      return plattform::Ausgabe{.code = 0, .aus = "", .fehler = ""};
    };
    stoererBeenden = [this](std::string_view name) -> Ergebnis<> {
      beendet.emplace_back(name);
      return {};
    };
  }
  // The language is reset as well, because a test may end while it is still English.
  void TearDown() override {
    winLaufe = altLaufe;
    systemLaeufer = altSystem;
    stoererBeenden = altBeenden;
    setzeSpracheWert("de");
  }
  // Must be called before a scan or repair, which read the facts through these variables. An empty
  // name still sets the variable, to a path in the temporary folder where no file was written, so
  // the case "no facts" does not depend on the machine running the test.
  void fakten(const std::string& system, const std::string& windows) {
    sys.emplace("RIREVEDUD_SYSTEM_JSON", system.empty() ? t / "fehlt.json" : test::fixtur("winscan/" + system));
    win.emplace("RIREVEDUD_WINDOWS_JSON", windows.empty() ? t / "fehlt.json" : test::fixtur("winscan/" + windows));
  }

  struct Lauf {
    std::string skript, reg;
    bool admin;
  };
  // Declared first because the settings below build their paths from it. Members are destroyed in
  // reverse order, so the folder also outlives them.
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  // By default there are no deep facts. A test that wants them fills tiefe, which is declared
  // later and therefore destroyed before this one.
  test::SetzeUmgebung tief{"RIREVEDUD_WINTIEF_JSON", t / "fehlt.json"};
  std::optional<test::SetzeUmgebung> sys, win, tiefe;
  WinLaeufer altLaufe;
  Laeufer altSystem;
  std::function<Ergebnis<>(std::string_view)> altBeenden;
  std::vector<Lauf> laeufe;
  std::vector<plattform::Befehl> direkt;
  std::vector<std::string> beendet;
};

// The result points into the given vector and is valid only as long as that vector lives
// unchanged. It is null if no finding has the ID; with duplicates the first one counts.
const Befund* finde(const std::vector<Befund>& bs, std::string_view id) {
  auto it = std::find_if(bs.begin(), bs.end(), [&](const Befund& b) { return b.ID == id; });
  return it == bs.end() ? nullptr : &*it;
}

// The kinds of change in the order the finding lists them, so that one comparison checks both
// their number and their order.
std::vector<std::string> arten(const Befund& b) {
  std::vector<std::string> aus;
  for (const auto& a : b.Aenderungen) aus.push_back(a.Art);
  return aus;
}

TEST_F(WinScan, PrueftDenPCOhneOBSUndSortiertNachStufe) {
  Intern i(true);
  fakten("system.json", "windows.json");
  tiefe.emplace("RIREVEDUD_WINTIEF_JSON", test::fixtur("winscan/wintief.json"));
  // The same deep-facts file is in place for both scans. Only the second argument differs, so it
  // is the argument that decides whether the facts are loaded.
  EXPECT_TRUE(UntersucheWindows(nullptr, true).second.Tief);
  auto [befunde, k] = UntersucheWindows(nullptr, false);
  ASSERT_TRUE(k.System);
  ASSERT_TRUE(k.Windows);
  EXPECT_FALSE(k.Tief);
  EXPECT_TRUE(k.OBS.Ordner.empty());
  // PC checks and Windows-settings checks; nothing of OBS (free recording
  // space, crash reports) and no upload measurement.
  for (std::string_view id : {"gamedvr", "energieplan", "stoerer", "win_hags", "win_spielmodus", "win_usb_plan"})
    EXPECT_NE(finde(befunde, id), nullptr) << id;
  for (const Befund& b : befunde) {
    EXPECT_NE(b.ID, "speicherplatz");
    EXPECT_FALSE(b.ID.starts_with("upload")) << b.ID;
  }
  // A level not named here ranks 0 and so has to come first. Equal neighbours are allowed: gelb,
  // info, info, gut gives 1, 2, 2, 3 and passes, while gut before info gives 3, 2 and fails.
  auto rang = [](const std::string& s) { return s == "gelb" ? 1 : s == "info" ? 2 : s == "gut" ? 3 : 0; };
  EXPECT_TRUE(std::is_sorted(befunde.begin(), befunde.end(),
                             [&](const Befund& a, const Befund& b) { return rang(a.Stufe) < rang(b.Stufe); }));
  // With Windows facts the power plan is changed through the journal.
  EXPECT_EQ(arten(*finde(befunde, "energieplan")), std::vector<std::string>{"win_energieplan"});
  EXPECT_TRUE(finde(befunde, "energieplan")->Behebbar);
}

TEST_F(WinScan, OhneWindowsFaktenWirdKeinEnergieplanAngeboten) {
  Intern i(true);
  fakten("system.json", "");
  auto [befunde, k] = UntersucheWindows(nullptr, false);
  EXPECT_FALSE(k.Windows);
  // The repair of the scan does not make the direct switch: no fix is offered
  // that would not run; the finding says what to do by hand.
  const Befund* e = finde(befunde, "energieplan");
  // An ASSERT, because the lines below dereference the pointer.
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->Behebbar);
  EXPECT_FALSE(e->Vorgewaehlt);
  EXPECT_TRUE(e->Aenderungen.empty());
  EXPECT_EQ(e->Loesung, "Stelle den Energieplan in den Windows-Energieoptionen auf „Höchstleistung“.");
  // Game Bar recording keeps its direct fix, which the repair does run.
  EXPECT_TRUE(finde(befunde, "gamedvr")->Behebbar);
  EXPECT_EQ(arten(*finde(befunde, "gamedvr")), std::vector<std::string>{"system_gamedvr"});

  // Chosen anyway (an older page): nothing runs.
  auto r = BehebeWindows(nullptr, {{.ID = "energieplan", .Eintraege = {}}});
  // The finding carries no changes, so choosing it counts the same as choosing nothing, and the
  // request as a whole fails.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Nichts ausgewählt.");
  EXPECT_TRUE(direkt.empty());
  EXPECT_TRUE(laeufe.empty());
}

TEST_F(WinScan, AusserhalbInternerBautenNurPCPruefungen) {
  Intern i(false);
  fakten("system.json", "windows.json");
  auto [befunde, k] = UntersucheWindows(nullptr, false);
  // The Windows facts file is set here as well; with the switch empty it is not used.
  EXPECT_FALSE(k.Windows);
  for (const Befund& b : befunde) EXPECT_FALSE(b.ID.starts_with("win_")) << b.ID;
  // Game Bar recording can be repaired in an internal build from these same facts. Here the repair
  // refuses before the direct runner is reached.
  auto r = BehebeWindows(nullptr, {{.ID = "gamedvr", .Eintraege = {}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "nein");
  EXPECT_TRUE(direkt.empty());
}

TEST(WinFakten, ZeilenInIhrerOrdnung) {
  analyse::Kontext k;
  EXPECT_TRUE(winFakten(k).empty());
  SystemInfo s;
  s.OS = {"Microsoft Windows 11 Pro", "22631"};
  // The blank second value must leave no trace: the row reads "ASUSTeK" without a trailing space.
  // The missing driver date below likewise ends its row at "vom".
  s.Board = {"ASUSTeK", " "};
  s.GPUs = {{"RTX 3070", "31.0.15.3623", "2024-05-01"}, {"Radeon", "31.0", ""}};
  k.System = s;
  auto w = std::make_shared<WindowsInfo>();
  // Sizes and speeds are shown rounded: 16310 MB / 1024 is about 15.9 and becomes 16 GB, and 866.7
  // becomes 867 Mbit/s. Of the two adapters only the one marked Standard gets a row.
  w->RAMMB = 16310;
  w->Netz = {{.Name = "WLAN", .Geraet = "Intel Wi-Fi 6", .MbitS = 866.7, .Standard = true},
             {.Name = "Ethernet", .Geraet = "Realtek", .MbitS = 100, .Standard = false}};
  w->Bildschirme = {{"DELL", 60, 165}};
  // The context shares this object, so later changes through w show up in it without a new
  // assignment. The SystemInfo above is a copy and has to be assigned again after a change.
  k.Windows = w;
  // Builds the rows anew on each call, so it shows the context as it is at that moment.
  auto text = [&] {
    std::string aus;
    for (const auto& f : winFakten(k)) aus += f.Name + " = " + f.Wert + "\n";
    return aus;
  };
  EXPECT_EQ(text(),
            "Windows = Microsoft Windows 11 Pro (Build 22631)\n"
            "Mainboard = ASUSTeK\n"
            "Grafikkarte = RTX 3070, Treiber 31.0.15.3623 vom 2024-05-01\n"
            "Grafikkarte = Radeon, Treiber 31.0 vom\n"
            "Arbeitsspeicher = 16 GB\n"
            "Internet über = Intel Wi-Fi 6, 867 Mbit/s\n"
            "Bildschirm = DELL, 60 Hz\n");
  setzeSpracheWert("en");
  EXPECT_EQ(winFakten(k)[2].Name + " = " + winFakten(k)[2].Wert,
            "Graphics card = RTX 3070, driver 31.0.15.3623 from 2024-05-01");
  EXPECT_EQ(winFakten(k)[1].Name, "Motherboard");
  // This test does not use the fixture, so no TearDown resets the language for it.
  setzeSpracheWert("de");

  // Deep facts add drives, memory modules and the last update, in that order.
  auto tief = std::make_shared<WinTief>();
  tief->Datentraeger = {{.Name = "Samsung 980", .Art = "SSD", .Bus = "NVMe", .GroesseGB = 931.5}};
  tief->RAMModule = {{.Platz = "DIMM A2", .GB = 15.6, .TaktAktiv = 3600, .Teil = "KF436 "}};
  tief->LetztesUpdate = "2025-02-12";
  tief->LetztesUpdateKB = "KB5051987";
  k.Tief = tief;
  auto rows = winFakten(k);
  // The seven rows from above stay in front, so the deep facts take the indexes 7 to 9.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[7].Name + " = " + rows[7].Wert, "Laufwerk = Samsung 980, NVMe SSD, 932 GB");
  EXPECT_EQ(rows[8].Name + " = " + rows[8].Wert, "Speicherriegel = DIMM A2: 16 GB, 3600 MHz KF436");
  EXPECT_EQ(rows[9].Name + " = " + rows[9].Wert, "Letztes Windows-Update = 2025-02-12 KB5051987");
  // A blank date drops the whole row, even though the KB number is still set.
  tief->LetztesUpdate = " ";
  EXPECT_EQ(winFakten(k).size(), 9u);
  k.Tief = nullptr;

  // Empty values give no row: no board, no memory size, no caption or build.
  s.Board = {"", ""};
  s.OS = {"", ""};
  s.GPUs.clear();
  k.System = s;
  w->RAMMB = 0;
  w->Netz.clear();
  EXPECT_EQ(text(), "Bildschirm = DELL, 60 Hz\n");
}

TEST_F(WinScan, BehebtInAnfrageReihenfolgeUndNurWasDerBefundHat) {
  Intern i(true);
  fakten("system.json", "windows.json");
  auto r = BehebeWindows(nullptr, {{.ID = "win_spielmodus", .Eintraege = {}},
                                   {.ID = "unbekannt", .Eintraege = {}},
                                   {.ID = "gamedvr", .Eintraege = {}},
                                   {.ID = "stoerer", .Eintraege = {"beenden::Overwolf", "beenden::OBS"}},
                                   {.ID = "energieplan", .Eintraege = {}}});
  // Five choices give four lines: the unknown ID is dropped without a line and without failing the
  // request. The other lines keep the order of the request.
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 4u) << ::testing::PrintToString(*r);
  EXPECT_TRUE((*r)[0].starts_with("Windows-Spielmodus an (Sicherung: Windows-")) << (*r)[0];
  EXPECT_FALSE((*r)[1].starts_with("✗ ")) << (*r)[1];
  EXPECT_FALSE((*r)[2].starts_with("✗ ")) << (*r)[2];
  EXPECT_TRUE((*r)[3].starts_with("Energieplan: Höchstleistung (Sicherung: Windows-")) << (*r)[3];
  // Overwolf's processes end; an entry ID the finding does not have is not passed on.
  EXPECT_EQ(beendet, (std::vector<std::string>{"Overwolf", "OverwolfBrowser"}));
  // Only the Game Bar fix goes through the direct runner. The game mode and the power plan go
  // through winLaufe, which is why two scripts are expected there.
  ASSERT_EQ(direkt.size(), 1u);
  EXPECT_EQ(direkt[0].argumente, gameDvrBefehl().argumente);
  // Two journalled scripts, both journalled.
  ASSERT_EQ(laeufe.size(), 2u);
  EXPECT_NE(laeufe[1].skript.find("powercfg /setactive 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"), std::string::npos);
  auto journal = LeseWinJournal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].Art, "win_spielmodus");
  EXPECT_EQ(journal[1].Art, "win_energieplan");
}

// The power plan switched and USB selective suspend switched off in one
// repair: the USB setting lands in the plan active at the end, whichever
// was ticked first.
TEST_F(WinScan, USBEinstellungImPlanDerAmEndeAktivIst) {
  Intern i(true);
  fakten("system.json", "windows.json");
  const std::string hoechst(planHoechstleistungGuid), ausbalanciert = "381b4222-f694-41f0-9685-ff5bb260df2e";
  for (bool usbZuerst : {true, false}) {
    // Each round starts empty. Otherwise the replay would include the scripts of the first round,
    // and the journal search could find that round's entry.
    laeufe.clear();
    std::filesystem::remove_all(zuPfad(t / "daten"));
    std::vector<analyse::Wahl> wahl{{.ID = "win_usb_plan", .Eintraege = {}}, {.ID = "energieplan", .Eintraege = {}}};
    if (!usbZuerst) std::swap(wahl[0], wahl[1]);
    auto r = BehebeWindows(nullptr, wahl);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 2u) << ::testing::PrintToString(*r);
    for (const auto& z : *r) EXPECT_FALSE(z.starts_with("✗ ")) << z;
    std::vector<std::string> skripte;
    for (const auto& l : laeufe) skripte.push_back(l.skript);
    // Replays the recorded scripts in the order they ran, starting from the balanced plan, so the
    // test judges their combined effect and not their wording. A USB change aimed at the plan
    // active at the start would land in the balanced plan and miss the one checked here.
    auto plaene = test::spielePowercfg(ausbalanciert, skripte);
    EXPECT_EQ(plaene.aktiv, hoechst) << usbZuerst;
    EXPECT_EQ(plaene.usbNetz[hoechst], "0") << usbZuerst;
    // The undo goes to the plan that was changed.
    auto journal = LeseWinJournal();
    auto usb = std::find_if(journal.begin(), journal.end(), [](const WinAenderung& e) { return e.Art == "win_usb_plan"; });
    ASSERT_NE(usb, journal.end()) << usbZuerst;
    EXPECT_EQ(usb->Alt.Text, hoechst) << usbZuerst;
  }
}

// Chosen twice, a change runs once: the second run would back up the values
// the first had already changed.
TEST_F(WinScan, ZweimalGewaehltLaeuftEinmal) {
  Intern i(true);
  fakten("system.json", "windows.json");
  auto r = BehebeWindows(nullptr, {{.ID = "win_spielmodus", .Eintraege = {}}, {.ID = "win_spielmodus", .Eintraege = {}}});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->size(), 1u) << ::testing::PrintToString(*r);
  EXPECT_EQ(laeufe.size(), 1u);
  EXPECT_EQ(LeseWinJournal().size(), 1u);
}

TEST_F(WinScan, NichtsBehebbaresGewaehltIstNichtsAusgewaehlt) {
  Intern i(true);
  fakten("system.json", "windows.json");
  for (auto wahl : std::vector<std::vector<analyse::Wahl>>{
           {}, {{.ID = "gibtsnicht", .Eintraege = {}}}, {{.ID = "treiber", .Eintraege = {}}}}) {
    auto r = BehebeWindows(nullptr, wahl);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Nichts ausgewählt.");
  }
  // TearDown switches back to German.
  setzeSpracheWert("en");
  EXPECT_EQ(BehebeWindows(nullptr, {}).error().text, "Nothing selected.");
  // Checked after all four requests, so none of them may have started anything.
  EXPECT_TRUE(laeufe.empty());
  EXPECT_TRUE(direkt.empty());
}

TEST_F(WinScan, FehlschlagIstEineZeileUndStopptNichtDieAnderen) {
  Intern i(true);
  fakten("system.json", "windows.json");
  // Replaces the fixture's recorder for this test only; TearDown still restores the runner saved
  // in SetUp.
  winLaufe = [this](const std::string& skript, const std::string& reg, const std::string&, bool admin) -> Ergebnis<> {
    laeufe.push_back({skript, reg, admin});
    // The call is recorded before the check, so a size of 1 means the first script, here the one
    // for win_hags.
    if (laeufe.size() == 1) return fehler("Zugriff verweigert");
    return {};
  };
  auto r = BehebeWindows(nullptr, {{.ID = "win_hags", .Eintraege = {}}, {.ID = "win_spielmodus", .Eintraege = {}}});
  // One failed change does not make the repair as a whole fail. Its error text becomes a line
  // marked "✗ " at its place in the request.
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0], "✗ Hardwarebeschleunigte GPU-Planung aus: Zugriff verweigert");
  EXPECT_TRUE((*r)[1].starts_with("Windows-Spielmodus an (Sicherung: ")) << (*r)[1];
  // Only the change that ran is journalled.
  auto journal = LeseWinJournal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Art, "win_spielmodus");
}

}  // namespace
}  // namespace quorva::windows
