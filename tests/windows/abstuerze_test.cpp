// OBS crash reports: module kinds, the culprit in the crashed thread, the
// month window, groups with their hints and notes, the done list, odd files
// in the crash folder, and marking crashes done through the repair engine.
#include "windows/abstuerze.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analyse/behoben.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"
#include "plattform/dateien.h"
#include "obs/installation_merker.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "reparatur/beheben.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-03-10 12:00:00 UTC: the test's "now".
const uhr::Zeit heute = std::chrono::sys_days{std::chrono::year{2025} / 3 / 10} + 12h;

// A crash report in OBS's Windows layout.
std::string bericht(const std::string& datum, const std::string& fehler, const std::vector<std::string>& stapel,
                    const std::string& version = "31.0.2") {
  // Builds the report piece by piece. An empty date, faulting module or version leaves its whole
  // line out, which is how the tests get reports that lack one of them.
  std::string s = "Unhandled exception: c0000005\r\n";
  if (!datum.empty()) s += "Date/Time: " + datum + ", 21:14:03\r\n";
  if (!fehler.empty()) s += "Fault address: 7FFB2C3D1A2B (c:\\program files\\obs-studio\\bin\\64bit\\" + fehler + ")\r\n";
  if (!version.empty()) s += "libobs version: " + version + " (64-bit)\r\n";
  // The "(Crashed)" mark decides which thread's modules count. The frames passed in stapel follow
  // directly below it, top of the stack first.
  s += "\r\n\r\nThread 4F2C: (Crashed)\r\nStack            EIP              Address\r\n";
  for (const auto& m : stapel) s += "000000C3A5EFF6B0 00007FFB2C3D1A2B " + m + "!funktion+0x1b\r\n";
  // Every report ends with a second thread naming spaeter.dll. If the search ran past the crashed
  // thread, this module would turn up as the culprit in tests that expect none.
  s += "\r\nThread 3A10: \r\n000000C3A60FF8A0 00007FFB8E2D0F14 spaeter.dll!x+0x14\r\n";
  return s;
}

// Gives each test its own crash folder, data folder, home and ProgramData, and a clock standing at
// heute. Tests write reports with crash(), then read the outcome with pruefe() or befund().
class Abstuerze : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    obs::vergissMerker();
    // The test clock only moves by a distance, so the step is the difference between the wanted
    // time and its present one. Without it the fixed report dates would fall in or out of the
    // month window by chance.
    uhrStand.weiter(std::chrono::duration_cast<uhr::Dauer>(heute - uhrStand.jetzt()));
    k.OBS.Ordner = t / "obs";
    k.OBS.Programm = t / "programm";
    // The OBS version in this line, 31.0.2, is what the libobs version of each report is compared
    // with. It equals the default in bericht(), so a plain report is not from an older OBS.
    k.Log = "12:00:00.000: OBS 31.0.2 (64-bit, windows)\n";
    fs::create_directories(zuPfad(t / "obs/crashes"));
  }
  void TearDown() override {
    obs::vergissMerker();
    setzeSpracheWert("de");  // the language is the process's: later tests expect the default
  }

  std::string crash(const std::string& name, const std::string& inhalt) { return t.schreibe("obs/crashes/" + name, inhalt); }
  // Builds a fresh context on each call from the fields the tests set, so nothing an earlier check
  // may have left in one carries over. A test can change k or the files and simply ask again.
  std::vector<analyse::Befund> pruefe() {
    analyse::Kontext kopie;
    kopie.OBS = k.OBS;
    kopie.Log = k.Log;
    kopie.fremderLog = k.fremderLog;
    return pruefeAbstuerze(kopie);
  }
  // The one finding "abstuerze" (an empty one when there is none).
  analyse::Befund befund() {
    auto l = pruefe();
    EXPECT_EQ(l.size(), 1u);
    // EXPECT_EQ does not stop the function, so the size is checked again before l[0] is read. The
    // caller gets an empty finding and the test is already marked as failed.
    if (l.size() != 1 || l[0].ID != "abstuerze") {
      ADD_FAILURE() << "no crash finding";
      return {};
    }
    return l[0];
  }

  // Must stay ahead of the environment members, whose values are built from its path. They are
  // also restored before the folder is removed.
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  // Plugins are looked for below ProgramData too. Pointing it into the temporary folder keeps
  // plugins installed on the machine from changing the results.
  test::SetzeUmgebung daten{"ProgramData", t / "pd"};
  test::SetzeUmgebung heim{test::heimVariable, t / "heim"};
  uhr::TestUhr uhrStand;
  analyse::Kontext k;
};

TEST(ModulArt, ErsterTrefferInTabellenordnung) {
  struct Fall {
    std::string modul, art, hersteller;
  } faelle[] = {
      {"nvwgf2umx.dll", "treiber", "NVIDIA"},  {"nvencodeapi64.dll", "treiber", "NVIDIA"},
      {"amdxc64.dll", "treiber", "AMD"},       {"atidxx64.dll", "treiber", "AMD"},
      {"igd10iumd64.dll", "treiber", "Intel"}, {"intel_gfx_api-x64.dll", "treiber", "Intel"},
      {"obs.dll", "obs", ""},                  {"libobs-d3d11.dll", "obs", ""},
      {"qt6core.dll", "obs", ""},              {"obs-browser.dll", "plugin", ""},
      {"msvcp140.dll", "windows", ""},         {"d3d11.dll", "windows", ""},
      {"nahimicosd.dll", "stoerer", ""},       {"rtsshooks64.dll", "stoerer", ""},
      {"ntdll.dll", "windows", ""},            {"kernelbase.dll", "windows", ""},
      {"streamfx.dll", "plugin", ""},          {"", "plugin", ""},
      {"user32.dll.bak", "plugin", ""},        {"obs.dll2", "plugin", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(modulArt(f.modul), std::pair(f.art, f.hersteller)) << f.modul;
}

// The frames are read from the top, Windows and OBS modules are passed over, and the first other
// module is returned in lower case. In the first case ntdll.dll and obs.dll are skipped and
// StreamFX.dll wins, so obs-browser.dll further down no longer matters. An empty result means that
// no foreign module was found.
TEST(SchuldigImStack, ErsterFremderImAbgestuerztenFaden) {
  std::string viele = "Thread 1: (Crashed)\n";
  // Forty OBS frames use up the search limit exactly, so the foreign module added as the 41st in
  // the table below must not be found.
  for (int i = 0; i < 40; ++i) viele += "obs.dll!f\n";
  struct Fall {
    std::string text, schuldig;
  } faelle[] = {
      {bericht("2025-03-08", "obs.dll", {"ntdll.dll", "obs.dll", "StreamFX.dll", "obs-browser.dll"}), "streamfx.dll"},
      {bericht("2025-03-08", "obs.dll", {"ntdll.dll", "qt6core.dll", "KERNEL32.DLL"}), ""},  // the next thread does not count
      {"Thread 1:\nfoo.dll!x\n", ""},                                                    // no crashed thread
      {"Thread 1: (Crashed)\nobs.dll!a\nNahimicOSD.DLL!b", "nahimicosd.dll"},             // ends without a further thread
      {"Thread 1: (Crashed)", ""},
      {"Thread 1: (Crashed)\r\nobs.dll!a\r\nThread 2: (Crashed)\r\nplugin.dll!b\r\n", ""},
      {viele + "spaet.dll!f\n", ""},  // only the first 40 modules are looked at
      {"Thread 1: (Crashed)\nmy-plugin+x.exe!main\n", "my-plugin+x.exe"},
  };
  for (const auto& f : faelle) EXPECT_EQ(schuldigImStack(f.text), f.schuldig) << f.text;
}

TEST_F(Abstuerze, BerichteImWindowsFormatDeutschUndEnglisch) {
  fs::copy(std::string(QUORVA_FIXTURES) + "/windows/crashes", zuPfad(t / "obs/crashes"));
  auto b = befund();
  // Both happened with an older OBS: nothing counts, the finding is ticked.
  EXPECT_EQ(b.Stufe, "info");
  // The title counts both crashes of the month, although neither counts towards the level. That is
  // how a finding can speak of two crashes and still be "info".
  EXPECT_EQ(b.Titel, "OBS ist in den letzten 30 Tagen 2-mal abgestürzt");
  EXPECT_EQ(b.Was, "Der OBS Quorva hat die Absturzberichte gelesen. Das ist der vermutliche Verursacher je Absturz:");
  EXPECT_TRUE(b.Behebbar);
  EXPECT_TRUE(b.Vorgewaehlt);
  EXPECT_FALSE(b.AusLog);
  EXPECT_EQ(b.Bereich, analyse::bBild());
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "abstuerze_erledigt");
  ASSERT_EQ(b.Eintraege.size(), 2u);
  // Groups of equal size keep the order of their first report (name order).
  EXPECT_EQ(b.Eintraege[0].ID, "abs::Crash 2025-03-01 09-02-55.txt");
  // This wording is used when the faulting module is itself the culprit. The second entry below
  // has its culprit from the stack instead, so it says "vermutlich" and also names the module
  // where the error surfaced.
  EXPECT_EQ(b.Eintraege[0].Text, "1x in nvwgf2umx.dll");
  EXPECT_EQ(b.Eintraege[0].Hinweis,
            "Grafikkartentreiber (NVIDIA): Treiber aktualisieren bzw. sauber neu installieren. Passiert mit einer "
            "älteren OBS-Version, du hast jetzt 31.0.2.");
  EXPECT_TRUE(b.Eintraege[0].Vorgewaehlt);
  EXPECT_EQ(b.Eintraege[1].Text, "1x: Verursacher vermutlich streamfx.dll (Fehler sichtbar in obs.dll)");
  // Still 31.0.1 is older than 31.0.2, and the plugin is gone: pre-selected either way.
  EXPECT_TRUE(b.Eintraege[1].Hinweis.starts_with("✓ Dieses Plugin ist inzwischen nicht mehr installiert."));

  setzeSpracheWert("en");
  b = befund();
  EXPECT_EQ(b.Titel, "OBS crashed 2 times in the last 30 days");
  EXPECT_EQ(b.Was, "OBS Quorva read the crash reports. This is the likely cause of each crash:");
  EXPECT_EQ(b.Eintraege[0].Hinweis,
            "Graphics driver (NVIDIA): update or cleanly reinstall the driver. Happened with an older OBS version, you "
            "now have 31.0.2.");
  EXPECT_EQ(b.Eintraege[1].Text, "1x: probably caused by streamfx.dll (error surfaced in obs.dll)");
  EXPECT_EQ(b.Eintraege[1].Hinweis,
            "✓ This plugin is no longer installed. These crashes should be resolved. Happened with an older OBS "
            "version, you now have 31.0.2.");
}

// Each case writes three equal reports from the current OBS version. They form one group and all
// count, which gives "rot" and no pre-selection. The texts are then compared in both languages,
// because the hint depends on the kind of module and not on the level.
TEST_F(Abstuerze, HinweiseJeArtUndStufeNachGezaehltenBerichten) {
  struct Fall {
    std::string fehler;
    std::vector<std::string> stapel;
    std::string de, en;
  } faelle[] = {
      {"obs.dll", {"ntdll.dll"},
       "Im Bericht steht nur OBS selbst, kein Plugin. Solche Abstürze behebt meist ein OBS-Update.",
       "The report only shows OBS itself, no plugin. Crashes like this are usually fixed by an OBS update."},
      {"nahimicosd.dll", {}, "Fremdprogramm, das sich in OBS einklinkt: beenden oder deinstallieren.",
       "Third-party program hooking into OBS: close or uninstall it."},
      {"amdxc64.dll", {}, "Grafikkartentreiber (AMD): Treiber aktualisieren bzw. sauber neu installieren.",
       "Graphics driver (AMD): update or cleanly reinstall the driver."},
      {"ntdll.dll", {"kernel32.dll"},
       "Nur Windows-Dateien im Bericht, kein klarer Verursacher. Häufen sich solche Abstürze: Grafiktreiber aktualisieren.",
       "Only Windows files in the report, no clear culprit. If these pile up: update the graphics driver."},
      // Neither a faulting nor a stack module: the group "?" says as much as Windows-only reports.
      {"", {},
       "Nur Windows-Dateien im Bericht, kein klarer Verursacher. Häufen sich solche Abstürze: Grafiktreiber aktualisieren.",
       "Only Windows files in the report, no clear culprit. If these pile up: update the graphics driver."},
  };
  for (const auto& f : faelle) {
    // Clears the reports of the previous case, which would otherwise form further groups. Writing
    // the next report makes the folder again.
    fs::remove_all(zuPfad(t / "obs/crashes"));
    for (const char* n : {"Crash 2025-03-08 10-00-00.txt", "Crash 2025-03-08 11-00-00.txt", "Crash 2025-03-08 12-00-00.txt"})
      crash(n, bericht("2025-03-08", f.fehler, f.stapel));
    setzeSpracheWert("de");
    auto b = befund();
    ASSERT_EQ(b.Eintraege.size(), 1u) << f.fehler;
    EXPECT_EQ(b.Eintraege[0].Hinweis, f.de);
    // With neither a faulting module nor a stack the group is called "?". The later thread in the
    // report still names spaeter.dll, which must not fill the gap.
    EXPECT_EQ(b.Eintraege[0].Text, "3x in " + (f.fehler.empty() ? std::string("?") : f.fehler));
    EXPECT_FALSE(b.Eintraege[0].Vorgewaehlt) << f.fehler;
    EXPECT_EQ(b.Stufe, "rot") << f.fehler;
    EXPECT_EQ(b.Titel, "OBS ist in den letzten 30 Tagen 3-mal abgestürzt");
    setzeSpracheWert("en");
    EXPECT_EQ(befund().Eintraege[0].Hinweis, f.en);
  }
}

// The same three reports are judged by whether the plugin file exists now. Without it they no
// longer count, so the level is "info" and the entry is pre-selected. Once the file lies in a
// plugin folder they count again and the level is "rot".
TEST_F(Abstuerze, PluginNochDaOderWeg) {
  for (const char* n : {"Crash 2025-03-08 10-00-00.txt", "Crash 2025-03-08 11-00-00.txt", "Crash 2025-03-08 12-00-00.txt"})
    crash(n, bericht("2025-03-08", "obs.dll", {"obs.dll", "Move-Transition.dll"}));
  auto weg = befund();
  EXPECT_EQ(weg.Stufe, "info");
  EXPECT_TRUE(weg.Vorgewaehlt);
  EXPECT_TRUE(weg.Eintraege.at(0).Vorgewaehlt);
  EXPECT_EQ(weg.Eintraege[0].Hinweis,
            "✓ Dieses Plugin ist inzwischen nicht mehr installiert. Die Abstürze sollten damit erledigt sein.");
  EXPECT_EQ(weg.Eintraege[0].ID,
            "abs::Crash 2025-03-08 10-00-00.txt|Crash 2025-03-08 11-00-00.txt|Crash 2025-03-08 12-00-00.txt");

  // The newer layout below ProgramData, then the program folder.
  std::string neu = t.schreibe("pd/obs-studio/plugins/move-transition/bin/64bit/move-transition.dll", "MZ");
  auto da = befund();
  EXPECT_EQ(da.Stufe, "rot");
  EXPECT_FALSE(da.Vorgewaehlt);
  EXPECT_EQ(da.Eintraege.at(0).Hinweis, "Ein Plugin: aktualisieren oder testweise entfernen.");
  setzeSpracheWert("en");
  EXPECT_EQ(befund().Eintraege.at(0).Hinweis, "A plugin: update it or remove it for a test.");
  // Only the file goes, its folders stay. A plugin is therefore recognised by the file itself and
  // not by a leftover folder of its name.
  fs::remove(zuPfad(neu));
  EXPECT_FALSE(pluginNochDa(k.OBS, "move-transition.dll"));
  t.schreibe("programm/obs-plugins/64bit/move-transition.dll", "MZ");
  EXPECT_TRUE(pluginNochDa(k.OBS, "move-transition.dll"));
  // A folder of that name is no plugin file.
  fs::create_directories(zuPfad(t / "programm/obs-plugins/64bit/ordner.dll"));
  EXPECT_FALSE(pluginNochDa(k.OBS, "ordner.dll"));
}

// The faulting module obs-vst.dll is a foreign one, so it is the culprit and streamfx.dll on the
// stack is not asked. The plugin file exists here, so the single crash counts and gives "gelb".
TEST_F(Abstuerze, FehlerImPluginSchlaegtDenStapel) {
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "obs-vst.dll", {"streamfx.dll"}));
  t.schreibe("programm/obs-plugins/64bit/obs-vst.dll", "MZ");
  auto b = befund();
  EXPECT_EQ(b.Eintraege.at(0).Text, "1x in obs-vst.dll");
  EXPECT_EQ(b.Stufe, "gelb");
}

// The window is 729.6 hours, or 30.4 days, and includes its last instant. Age runs from midnight
// UTC of the report's day, and the 21:14:03 in the report plays no part. For 1 March it therefore
// ends on 31 March at 09:36:00, and one millisecond later the crash is gone.
TEST_F(Abstuerze, MonatsfensterBis729Komma6Stunden) {
  crash("Crash.txt", bericht("2025-03-01", "", {"plugin.dll"}));
  const uhr::Zeit mitternacht = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1};
  uhrStand.weiter(std::chrono::duration_cast<uhr::Dauer>(mitternacht + 729h + 36min - uhrStand.jetzt()));
  EXPECT_EQ(pruefe().size(), 1u);
  uhrStand.weiter(1ms);
  EXPECT_TRUE(pruefe().empty());
  // A date in the report wins over the one in the name; without either there is none.
  fs::remove_all(zuPfad(t / "obs/crashes"));
  // The clock stands at 31 March now. The first report is dropped for its January date although
  // its name lies in the window, the second takes its date from the name, and the third has no
  // date and is dropped.
  crash("Crash 2025-03-30 10-00-00.txt", bericht("2025-01-01", "", {"plugin.dll"}));
  crash("Crash 2025-03-30 11-00-00.txt", bericht("", "", {"plugin.dll"}));
  crash("ohne-datum.txt", bericht("", "", {"plugin.dll"}));
  auto b = befund();
  EXPECT_EQ(b.Eintraege.at(0).ID, "abs::Crash 2025-03-30 11-00-00.txt");
}

// Nine-tenths of what may lie in the folder is harmless clutter, and none of it may stop the
// check. Four usable reports are expected to yield two groups: two reports for plugin.dll and one
// without a module.
TEST_F(Abstuerze, SeltsameDateienImOrdnerSindNieEinAbsturz) {
  std::string gut = bericht("2025-03-08", "plugin.dll", {});
  fs::create_directories(zuPfad(t / "obs/crashes/Crash 2025-03-08 01-00-00.txt"));  // a folder
  crash("Crash 2025-03-08 02-00-00.log", gut);                                      // not ".txt"
  crash("Crash 2025-13-08 03-00-00.txt", bericht("2025-13-08", "plugin.dll", {}));  // no calendar date
  const char binaer[] = "\0\xff\xfe\x01 Date/Time 2025-03-08 \0";
  // The length is passed because the text begins with a zero byte and would otherwise end there.
  // The minus one leaves out the terminator that the literal adds.
  crash("Crash 2025-03-08 04-00-00.txt", std::string(binaer, sizeof binaer - 1));
  crash("Crash 2025-03-08 05-00-00.txt", "Thread 1: (Crashed)\r\nDate/Time: 2025-03-08\r\nplugin.dll!");
  // Larger than the bounded read: only its head is read, and that is enough.
  crash("Crash 2025-03-08 06-00-00.TXT", gut + std::string(berichtGrenze, 'x') + "\nspaet.dll!x");
  // The read stops at the bound: a date behind it is never seen.
  crash("spaet.txt", std::string(berichtGrenze, '\n') + "Date/Time: 2025-03-08\n");
  auto b = befund();
  ASSERT_EQ(b.Eintraege.size(), 2u);
  // Report 05 names plugin.dll only in its stack and report 06 as the faulting module, yet both
  // land in one group, since grouping goes by the culprit. The ending .TXT is accepted like .txt.
  // The larger group comes first.
  EXPECT_EQ(b.Eintraege[0].ID, "abs::Crash 2025-03-08 05-00-00.txt|Crash 2025-03-08 06-00-00.TXT");
  EXPECT_EQ(b.Eintraege[0].Text, "2x in plugin.dll");
  // The binary one names no module: its date comes from its name.
  EXPECT_EQ(b.Eintraege[1].ID, "abs::Crash 2025-03-08 04-00-00.txt");
  EXPECT_EQ(b.Eintraege[1].Text, "1x in ?");
}

TEST_F(Abstuerze, UnlesbarerBerichtWirdUebersprungen) {
  QUORVA_NUR_LINUX("POSIX modes");
  std::string p = crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  crash("Crash 2025-03-08 11-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  fs::permissions(zuPfad(p), fs::perms::none);
  // Some users, such as root, can read a file whatever its mode says. The report would then be
  // read normally and the expectation below would not hold.
  if (plattform::leseDatei(p)) GTEST_SKIP() << "this user reads every file";
  EXPECT_EQ(befund().Eintraege.at(0).ID, "abs::Crash 2025-03-08 11-00-00.txt");
}

// Marks accumulate over calls, and the list is stored sorted and without duplicates: one name,
// then three with one repeated, make three. Quotes and the characters <, & and > are stored as
// escapes, so the file's exact text is compared.
TEST_F(Abstuerze, ErledigteKommenNieWieder) {
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  crash("Crash 2025-03-08 11-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  ASSERT_TRUE(MarkiereAbstuerzeErledigt({"Crash 2025-03-08 11-00-00.txt"}));
  ASSERT_TRUE(MarkiereAbstuerzeErledigt({"b \"<&>\".txt", "Crash 2025-03-08 11-00-00.txt", "a.txt"}));
  EXPECT_EQ(test::leseAlles(abstuerzeErledigtPfad()),
            R"(["Crash 2025-03-08 11-00-00.txt","a.txt","b \"\u003c\u0026\u003e\".txt"])");
  EXPECT_EQ(abstuerzeErledigtPfad(), t / "daten/abstuerze-erledigt.json");
  // Written again later, the same name stays done.
  crash("Crash 2025-03-08 11-00-00.txt", bericht("2025-03-09", "anderes.dll", {}));
  EXPECT_EQ(befund().Eintraege.at(0).ID, "abs::Crash 2025-03-08 10-00-00.txt");
  ASSERT_TRUE(MarkiereAbstuerzeErledigt({"Crash 2025-03-08 10-00-00.txt"}));
  EXPECT_TRUE(pruefe().empty());
}

// The list is taken whole or not at all: one number among the names empties the result. An empty
// file, broken JSON, an object and a missing file all read as no marks, without an error.
TEST_F(Abstuerze, ErledigtListeFormen) {
  struct Fall {
    std::string inhalt;
    std::set<std::string> namen;
  } faelle[] = {
      {R"(["b","a"])", {"a", "b"}},
      {"null", {}},
      {R"(["a",1])", {}},
      {R"({"a":"b"})", {}},
      {"kaputt", {}},
      {"", {}},
  };
  for (const auto& f : faelle) {
    t.schreibe("daten/abstuerze-erledigt.json", f.inhalt);
    EXPECT_EQ(leseAbstuerzeErledigt(), f.namen) << f.inhalt;
  }
  fs::remove(zuPfad(abstuerzeErledigtPfad()));
  EXPECT_TRUE(leseAbstuerzeErledigt().empty());
  // null is an empty list: nothing to keep aside.
  t.schreibe("daten/abstuerze-erledigt.json", "null");
  // Success returns a message, which is empty when there is nothing to tell. The "?" stands for a
  // failure, so a failed write cannot pass for an empty message.
  EXPECT_EQ(MarkiereAbstuerzeErledigt({"c"}).value_or("?"), "");
  EXPECT_EQ(test::leseAlles(abstuerzeErledigtPfad()), R"(["c"])");
}

// A list that does not decode holds marks only it still knows: it is kept
// aside under a free name, said so, and the list starts anew.
TEST_F(Abstuerze, UnlesbareErledigtListeBleibtErhalten) {
  // One earlier file kept aside already holds the plain name, so the first case has to take -2.
  // That file stays, so the second case has to take -3.
  fs::remove_all(zuPfad(t / "daten"));
  t.schreibe("daten/abstuerze-erledigt-unlesbar.json", "frueher");
  struct Fall {
    std::string inhalt, beiseite, grund;
  } faelle[] = {
      {R"(["a",1])", "abstuerze-erledigt-unlesbar-2.json", "ein Eintrag ist kein Text"},
      {R"({"a":"b"})", "abstuerze-erledigt-unlesbar-3.json", "keine Liste"},
  };
  for (const auto& f : faelle) {
    t.schreibe("daten/abstuerze-erledigt.json", f.inhalt);
    auto r = MarkiereAbstuerzeErledigt({"c"});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, "Die Liste der erledigten Abstürze ließ sich nicht lesen (" + f.grund + "). Sie liegt unverändert unter „" +
                      t / ("daten/" + f.beiseite) + "“, die Liste beginnt neu.");
    EXPECT_EQ(test::leseAlles(t / ("daten/" + f.beiseite)), f.inhalt);
    // Only the new name is in the list. Nothing is salvaged from the unreadable one, not even the
    // valid "a" of the first case, because the copy kept aside still has it.
    EXPECT_EQ(test::leseAlles(abstuerzeErledigtPfad()), R"(["c"])");
  }
  EXPECT_EQ(test::leseAlles(t / "daten/abstuerze-erledigt-unlesbar.json"), "frueher");
  // Readable again: marked as before, nothing more to say.
  EXPECT_EQ(MarkiereAbstuerzeErledigt({"d"}).value_or("?"), "");
  EXPECT_EQ(test::leseAlles(abstuerzeErledigtPfad()), R"(["c","d"])");
}

TEST_F(Abstuerze, SchreibfehlerWirdGemeldet) {
  // The data folder is a file: nothing can be written below it.
  t.schreibe("daten-datei", "x");
  // The list lies beside the backup folder, so its parent here is a regular file and no folder can
  // be made there. The inner settings are undone in reverse order when the test ends, which brings
  // back the fixture's value.
  test::SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", t / "daten-datei/Sicherungen"};
  auto r = MarkiereAbstuerzeErledigt({"a.txt"});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
  // A missing data folder is made.
  test::SetzeUmgebung neu{"RIREVEDUD_SICHERUNGEN", t / "neu/daten/Sicherungen"};
  ASSERT_TRUE(MarkiereAbstuerzeErledigt({"a.txt"}));
  EXPECT_EQ(test::leseAlles(t / "neu/daten/abstuerze-erledigt.json"), R"(["a.txt"])");
}

// The older-version rule looks at a group as a whole. plugin.dll has one report from 30.2.3 and
// one from 31.0.2, so it still counts with both. alt.dll has only an older one and drops out, and
// ohne.dll names no version and counts. That leaves three counted crashes, hence "rot".
TEST_F(Abstuerze, AeltereVersionNurWennJederBerichtEineNennt) {
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}, "30.2.3"));
  crash("Crash 2025-03-08 11-00-00.txt", bericht("2025-03-08", "plugin.dll", {}, "31.0.2"));
  crash("Crash 2025-03-08 12-00-00.txt", bericht("2025-03-08", "alt.dll", {}, "30.2.3"));
  crash("Crash 2025-03-08 13-00-00.txt", bericht("2025-03-08", "ohne.dll", {}, ""));
  // All three plugins must exist, otherwise the rule for removed plugins would pre-select the
  // groups and hide what is tested here.
  t.schreibe("programm/obs-plugins/64bit/plugin.dll", "MZ");
  t.schreibe("programm/obs-plugins/64bit/alt.dll", "MZ");
  t.schreibe("programm/obs-plugins/64bit/ohne.dll", "MZ");
  auto b = befund();
  ASSERT_EQ(b.Eintraege.size(), 3u);
  EXPECT_EQ(b.Eintraege[0].Hinweis, "Ein Plugin: aktualisieren oder testweise entfernen.");
  EXPECT_FALSE(b.Eintraege[0].Vorgewaehlt);
  EXPECT_EQ(b.Eintraege[1].Hinweis,
            "Ein Plugin: aktualisieren oder testweise entfernen. Passiert mit einer älteren OBS-Version, du hast jetzt "
            "31.0.2.");
  EXPECT_TRUE(b.Eintraege[1].Vorgewaehlt);
  // A report that names no libobs version was not made by an older one.
  EXPECT_FALSE(b.Eintraege[2].Vorgewaehlt);
  EXPECT_EQ(b.Stufe, "rot");  // 2 + 1 counted
  // Without an OBS version in the log there is nothing to compare with.
  k.Log = "kein Protokoll";
  EXPECT_FALSE(befund().Eintraege[1].Vorgewaehlt);
}

// The plugin.dll crashes lie before the repair of 9 March at 18:30:00, the later one by a single
// second, and spaeter.dll crashed at 20:00. Both reports of that day say 21:14:03 inside, so the
// time of day has to come from the file name.
TEST_F(Abstuerze, VorDerLetztenReparatur) {
  t.schreibe("programm/obs-plugins/64bit/plugin.dll", "MZ");
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  crash("Crash 2025-03-09 18-29-59.txt", bericht("2025-03-09", "plugin.dll", {}));
  crash("Crash 2025-03-09 20-00-00.txt", bericht("2025-03-09", "spaeter.dll", {}));
  t.schreibe("programm/obs-plugins/64bit/spaeter.dll", "MZ");
  EXPECT_FALSE(befund().Eintraege.at(0).Vorgewaehlt);  // no repair yet

  // An older fixed finding, and a newer backup whose name holds the local time.
  uhrStand.weiter(-240h);
  analyse::MerkeBehoben({"tonpuffer"});
  uhrStand.weiter(240h);
  t.schreibe("daten/Sicherungen/OBS-Sicherung-2025-03-09_18-30-00.zip", "PK");
  // If this name counted, the repair would move to 23:00 and the 20:00 crash would wrongly fall
  // before it.
  t.schreibe("daten/Sicherungen/OBS-Sicherung-2025-03-09_23-00-00 (2).zip", "PK");  // not a backup name
  // Marking crashes as done repairs nothing.
  analyse::MerkeBehoben({"abstuerze"});
  auto b = befund();
  ASSERT_EQ(b.Eintraege.size(), 2u);
  EXPECT_EQ(b.Eintraege[0].Hinweis,
            "Ein Plugin: aktualisieren oder testweise entfernen. Alle vor deiner Reparatur am 09.03. 18:30. Stürzt OBS "
            "danach nicht mehr so ab, war das die Lösung.");
  EXPECT_TRUE(b.Eintraege[0].Vorgewaehlt);
  EXPECT_FALSE(b.Eintraege[1].Vorgewaehlt);  // crashed after the repair
  // Only the spaeter.dll crash still counts. The two before the repair are pre-selected and add
  // nothing to the level.
  EXPECT_EQ(b.Stufe, "gelb");
  setzeSpracheWert("en");
  EXPECT_EQ(befund().Eintraege[0].Hinweis,
            "A plugin: update it or remove it for a test. All before your repair on 09.03. 18:30. If OBS no longer "
            "crashes like this, that was the fix.");
}

// The log line alone gives the small finding "unsauber". As soon as a crash report is found, that
// finding replaces it, although the line is still in the log, so the user does not get the same
// event twice.
TEST_F(Abstuerze, UnsauberNurOhneBerichte) {
  k.Log += "12:00:01.000: Crash or unclean shutdown detected\n";
  auto l = pruefe();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].ID, "unsauber");
  EXPECT_EQ(l[0].Stufe, "info");
  EXPECT_TRUE(l[0].AusLog);
  EXPECT_FALSE(l[0].Behebbar);
  EXPECT_EQ(l[0].Titel, "OBS wurde beim letzten Mal nicht sauber beendet");
  EXPECT_EQ(l[0].Was, "OBS meldet beim Start, dass es vorher abgestürzt ist oder hart beendet wurde (z. B. Strom weg, "
                      "Task-Manager).");
  EXPECT_EQ(l[0].Warum,
            "Einmal ist kein Problem. Passiert es öfter, lohnt sich ein Blick auf die Absturzberichte und Plugins.");
  setzeSpracheWert("en");
  l = pruefe();
  EXPECT_EQ(l.at(0).Titel, "OBS did not shut down cleanly last time");
  EXPECT_EQ(l[0].Was, "OBS reported on startup that it crashed or was killed last time (e.g. power loss, Task Manager).");
  EXPECT_EQ(l[0].Warum, "Once is no problem. If it happens often, check the crash reports and plugins.");

  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  l = pruefe();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].ID, "abstuerze");
  EXPECT_EQ(l[0].Titel, "OBS crashed once in the last 30 days");
  setzeSpracheWert("de");
  EXPECT_EQ(befund().Titel, "OBS ist in den letzten 30 Tagen 1-mal abgestürzt");
}

TEST_F(Abstuerze, FremderLogOderAngeseheneSicherungNurAusDemLog) {
  // This PC's crash reports are not those of a handed-in log or a viewed
  // backup; the unclean end their log tells of is.
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  // Keeps the log without the line, so each round below can check both states from the same start.
  std::string ohne = k.Log;
  k.Log += "Crash or unclean shutdown detected\n";
  ASSERT_EQ(pruefe().at(0).ID, "abstuerze");
  // The first round is a handed-in log, the second a viewed backup, with one flag set at a time.
  // The crash report stays in the folder throughout, so the empty result at the end of each round
  // shows that it is not looked at.
  for (bool fremd : {true, false}) {
    k.fremderLog = fremd;
    k.OBS.Ansicht = !fremd;
    k.Log = ohne + "Crash or unclean shutdown detected\n";
    auto l = pruefe();
    ASSERT_EQ(l.size(), 1u) << fremd;
    EXPECT_EQ(l[0].ID, "unsauber") << fremd;
    EXPECT_EQ(l[0].Titel, "OBS wurde beim letzten Mal nicht sauber beendet") << fremd;
    EXPECT_TRUE(l[0].AusLog) << fremd;
    k.Log = ohne;
    EXPECT_TRUE(pruefe().empty()) << fremd;
  }
}

// Marking crashes done through the repair engine: OBS stays open, no backup.
TEST_F(Abstuerze, ReparaturMarkiertOhneSchliessenUndOhneSicherung) {
  fs::copy(std::string(QUORVA_QUELLE) + "/samples/obs-studio", zuPfad(t / "obs"), fs::copy_options::recursive);
  crash("Crash 2025-03-08 10-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  crash("Crash 2025-03-08 11-00-00.txt", bericht("2025-03-08", "plugin.dll", {}));
  crash("Crash 2025-03-08 12-00-00.txt", bericht("2025-03-08", "nvwgf2umx.dll", {}));
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  auto rec = obs::FindeOBSIn(t / "obs");
  ASSERT_TRUE(rec);
  // The replaced functions claim that OBS is running and count the attempts to close it. An
  // unchanged 0 afterwards shows that marking crashes did not touch the running program.
  int geschlossen = 0;
  reparatur::obsLaeuft = [] { return true; };
  reparatur::obsSchliessen = [&]() -> Ergebnis<bool> { return ++geschlossen, false; };
  auto a = reparatur::Behebe(*rec, nullptr,
                             {{"abstuerze", {"abs::Crash 2025-03-08 10-00-00.txt|Crash 2025-03-08 11-00-00.txt"}}});
  // Put back before the first assertion, since a failed ASSERT leaves the test at once. The global
  // would otherwise keep a lambda that refers to the local geschlossen.
  reparatur::obsLaeuft = obs::ObsLaeuft;
  reparatur::obsSchliessen = obs::SchliesseOBS;
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  EXPECT_EQ(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  EXPECT_EQ(geschlossen, 0);
  // One chosen entry stands for two files, so the step counts the reports in the ID and not the
  // entries. The nvwgf2umx.dll report was not chosen and remains as the only group.
  EXPECT_EQ(a.ergebnis->Schritte, std::vector<std::string>{"2 Abstürze als erledigt markiert"});
  auto b = befund();
  ASSERT_EQ(b.Eintraege.size(), 1u);
  EXPECT_EQ(b.Eintraege[0].ID, "abs::Crash 2025-03-08 12-00-00.txt");

  setzeSpracheWert("en");
  a = reparatur::Behebe(*rec, nullptr, {{"abstuerze", {"abs::Crash 2025-03-08 12-00-00.txt"}}});
  EXPECT_EQ(a.ergebnis->Schritte, std::vector<std::string>{"1 crash marked as done"});
  EXPECT_TRUE(pruefe().empty());
  EXPECT_TRUE(obs::ListeSicherungen().empty());

  // A done list that does not decode: kept aside, said so before the count.
  t.schreibe("daten/abstuerze-erledigt.json", "kaputt");
  // The same crash is marked again, now over a broken list. The notice becomes the first step and
  // the count the second, so the repair still succeeds.
  a = reparatur::Behebe(*rec, nullptr, {{"abstuerze", {"abs::Crash 2025-03-08 12-00-00.txt"}}});
  ASSERT_TRUE(a.ergebnis);
  ASSERT_EQ(a.ergebnis->Schritte.size(), 2u) << ::testing::PrintToString(a.ergebnis->Schritte);
  EXPECT_TRUE(a.ergebnis->Schritte[0].starts_with("The list of crashes marked as done could not be read ("))
      << a.ergebnis->Schritte[0];
  EXPECT_TRUE(a.ergebnis->Schritte[0].ends_with("). It is kept unchanged as “" + t / "daten/abstuerze-erledigt-unlesbar.json" +
                                                "”, the list starts anew."))
      << a.ergebnis->Schritte[0];
  EXPECT_EQ(a.ergebnis->Schritte[1], "1 crash marked as done");
  EXPECT_EQ(test::leseAlles(t / "daten/abstuerze-erledigt-unlesbar.json"), "kaputt");

  // A done list that cannot be written is a failed step.
  crash("Crash 2025-03-09 10-00-00.txt", bericht("2025-03-09", "plugin.dll", {}));
  fs::remove(zuPfad(abstuerzeErledigtPfad()));
  // A folder in the place of the list makes the write fail, whichever user runs the test. With the
  // old list gone no marks are left either, so the chosen ID names all three plugin.dll reports.
  fs::create_directories(zuPfad(abstuerzeErledigtPfad()));
  a = reparatur::Behebe(*rec, nullptr,
                        {{"abstuerze", {"abs::Crash 2025-03-08 10-00-00.txt|Crash 2025-03-08 11-00-00.txt|"
                                        "Crash 2025-03-09 10-00-00.txt"}}});
  // The failure does not abort the repair: a result still comes back, and its single step begins
  // with the cross.
  ASSERT_TRUE(a.ergebnis);
  ASSERT_EQ(a.ergebnis->Schritte.size(), 1u);
  EXPECT_TRUE(a.ergebnis->Schritte[0].starts_with("✗ ")) << a.ergebnis->Schritte[0];
}

}  // namespace
}  // namespace quorva::windows
