// The PC checks on hand-made facts (ages against a test clock, the free-space
// limits, German and English texts) and the two direct fixes: their command
// lines as text, the runner that tests replace, and stand-in tools on PATH.
#include "windows/pruefungen_pc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"
#include "obs/ini.h"

namespace quorva::windows {
namespace {

using analyse::Befund;
using analyse::Kontext;

// Sets the interface language for the rest of a scope. The destructor goes back to "de", not to
// the language before, so the tests count on German as the resting state. German texts have to be
// checked before a Sprache object is created.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Builds the context a check gets. An empty profil leaves k.Profil unset, which a check must tell
// apart from a profile that is there but has no entries.
Kontext mitFakten(SystemInfo s, std::string profil = "") {
  Kontext k;
  k.System = std::move(s);
  if (!profil.empty()) k.Profil = obs::IniAusText("basic.ini", profil);
  return k;
}

// Sets the test clock so that a date of 2020-01-01 is exactly `monate` old
// (plus a minute, so that the age is not a hair below a whole number).
void stelle(uhr::TestUhr& u, double monate) {
  using namespace std::chrono;
  // A month counts as 30.4 days: 6 months are 182.4 days or 15,759,360 seconds, plus the minute.
  // The factor has to fit the month length the checks reckon with; a longer month there would put
  // the case of exactly 6 below its limit.
  sys_seconds ziel = sys_days{year(2020) / 1 / 1} + seconds(60) +
                     seconds(static_cast<long long>(std::llround(monate * 30.4 * 86400)));
  // The clock is moved by the distance to the target, so this works from wherever it stands.
  // Rounding up to milliseconds keeps it from stopping just short of the target.
  u.weiter(ceil<milliseconds>(ziel - u.jetzt()));
}

SystemInfo grafik(std::initializer_list<SystemInfo::GPU> gpus) {
  SystemInfo s;
  s.GPUs = gpus;
  return s;
}

// The level follows the exact age, but the title shows it rounded: 11.9 months are still "info"
// although the title already says 12, and 12.0 turns yellow. The cases rise in age, so from one to
// the next the shared clock only moves forward.
TEST(PCPruefungen, TreiberAlterAnDenGrenzen) {
  uhr::TestUhr u;
  struct Fall {
    double monate;
    std::string stufe, titel;  // "" = no finding
  } faelle[] = {
      {5.9, "", ""},
      {6, "info", "Grafikkartentreiber ist 6 Monate alt"},
      {11.9, "info", "Grafikkartentreiber ist 12 Monate alt"},
      {12, "gelb", "Grafikkartentreiber ist 12 Monate alt"},
      {40, "gelb", "Grafikkartentreiber ist 40 Monate alt"},
  };
  // The date must be the one stelle() reckons from. The context is built once, since the age is
  // worked out anew in each call of pruefeTreiber.
  auto k = mitFakten(grafik({{"NVIDIA GeForce RTX 3070", "31.0.15.3623", "2020-01-01"}}));
  for (const auto& f : faelle) {
    stelle(u, f.monate);
    auto b = pruefeTreiber(k);
    if (f.stufe.empty()) {
      EXPECT_TRUE(b.empty()) << f.monate;
      continue;
    }
    ASSERT_EQ(b.size(), 1u) << f.monate;
    EXPECT_EQ(b[0].ID, "treiber_alt");
    EXPECT_EQ(b[0].Stufe, f.stufe) << f.monate;
    EXPECT_EQ(b[0].Titel, f.titel);
  }
  // A date that does not parse gives -1: no finding.
  EXPECT_TRUE(pruefeTreiber(mitFakten(grafik({{"NVIDIA GeForce", "1", "2020-13-01"}}))).empty());
  // The clock still stands at 40 months, where a readable date of 2020-01-01 gives a yellow
  // finding, so the silence here comes from the date alone.
  EXPECT_TRUE(pruefeTreiber(mitFakten(grafik({{"NVIDIA GeForce", "1", ""}}))).empty());
  EXPECT_TRUE(pruefeTreiber(Kontext{}).empty());
}

// The findings keep the order of the graphics cards, and skipped adapters leave no gap: b[0] and
// b[1] are the two Radeon cards, b[2] is Intel and b[3] NVIDIA. The W6600 has no "AMD" in its
// name, so "Radeon" alone must lead to the AMD link.
TEST(PCPruefungen, TreiberHerstellerTexteUndVerweise) {
  uhr::TestUhr u;
  stelle(u, 24);
  auto k = mitFakten(grafik({
      {"Microsoft Basic Display Adapter", "10.0", "2020-01-01"},
      {"Virtual Display Driver", "1.0", "2020-01-01"},
      {"AMD Radeon RX 6800", "31.0.21912.14", "2020-01-01"},
      {"Radeon Pro W6600", "30.0", "2020-01-01"},
      {"Intel(R) UHD Graphics 770", "31.0.101.4502", "2020-01-01"},
      {"NVIDIA GeForce RTX 3070", "31.0.15.3623", "2020-01-01"},
  }));
  auto b = pruefeTreiber(k);
  ASSERT_EQ(b.size(), 4u);  // the two adapters without a vendor word give nothing, however old
  for (const auto& f : b) {
    EXPECT_EQ(f.ID, "treiber_alt");
    EXPECT_EQ(f.Bereich, "Bild & Leistung");
    EXPECT_EQ(f.Warum,
              "Neue Treiber beheben regelmäßig Fehler beim Kodieren (NVENC/AMF), bei der Aufnahme und in Spielen. Ein "
              "sehr alter Treiber ist eine häufige Ursache für Abstürze und Ruckler in OBS.");
    // This finding is advice only: with Behebbar false, the list of changes has to stay empty too.
    EXPECT_FALSE(f.Behebbar);
    EXPECT_FALSE(f.AusLog);
    EXPECT_TRUE(f.Aenderungen.empty() && f.Eintraege.empty() && f.Knopf.empty());
  }
  EXPECT_EQ(b[0].Was, "AMD Radeon RX 6800, Treiber 31.0.21912.14 vom 2020-01-01.");
  EXPECT_EQ(b[0].Loesung, "AMD Software: Adrenalin Edition öffnen → Treiber und Software → Nach Updates suchen.");
  EXPECT_EQ(b[0].Link, "https://www.amd.com/en/support/download/drivers.html");
  EXPECT_EQ(b[1].Link, "https://www.amd.com/en/support/download/drivers.html");
  EXPECT_EQ(b[2].Loesung, "Intel Driver & Support Assistant starten und die Grafik aktualisieren.");
  EXPECT_EQ(b[2].Link, "https://www.intel.com/content/www/us/en/support/detect.html");
  EXPECT_EQ(b[3].Loesung,
            "NVIDIA App öffnen → Treiber → Nach Updates suchen, oder den Game-Ready-Treiber von der NVIDIA-Website laden.");
  EXPECT_EQ(b[3].Link, "https://www.nvidia.com/Download/index.aspx");

  // The facts and the clock stay as they are. Only the language changes, which shows that the
  // texts are chosen when the check runs.
  Sprache en("en");
  b = pruefeTreiber(k);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].Titel, "Graphics driver is 24 months old");
  EXPECT_EQ(b[0].Bereich, "Video & performance");
  EXPECT_EQ(b[0].Was, "AMD Radeon RX 6800, driver 31.0.21912.14 from 2020-01-01.");
  EXPECT_EQ(b[0].Warum,
            "New drivers regularly fix bugs in encoding (NVENC/AMF), recording and games. A very old driver is a common "
            "cause of crashes and stutter in OBS.");
  EXPECT_EQ(b[0].Loesung, "Open AMD Software: Adrenalin Edition → Drivers & Software → Check for updates.");
  EXPECT_EQ(b[2].Loesung, "Run the Intel Driver & Support Assistant and update your graphics.");
  EXPECT_EQ(b[3].Loesung,
            "Open the NVIDIA App → Drivers → Check for updates, or download the Game Ready driver from the NVIDIA website.");
}

// The limit is 48 months: 47.9 gives nothing, 48 gives "über 4 Jahre". Unlike the driver's months,
// the years in the title are rounded down.
TEST(PCPruefungen, BIOSAbVierJahren) {
  uhr::TestUhr u;
  SystemInfo s;
  s.BIOS = {"American Megatrends Inc.", "1.40", "2020-01-01"};
  s.Board = {"Micro-Star International Co., Ltd.", "MAG B550 TOMAHAWK (MS-7C91)"};
  auto k = mitFakten(s);
  stelle(u, 47.9);
  EXPECT_TRUE(pruefeBIOS(k).empty());
  stelle(u, 48);
  auto b = pruefeBIOS(k);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "bios_alt");
  EXPECT_EQ(b[0].Stufe, "info");
  EXPECT_EQ(b[0].Bereich, "Bild & Leistung");
  EXPECT_EQ(b[0].Titel, "BIOS ist über 4 Jahre alt");
  EXPECT_EQ(b[0].Was, "Mainboard Micro-Star International Co., Ltd. MAG B550 TOMAHAWK (MS-7C91), BIOS 1.40 vom 2020-01-01.");
  EXPECT_EQ(b[0].Warum,
            "Ein BIOS-Update bringt manchmal mehr Stabilität und Unterstützung für neue Prozessoren oder Arbeitsspeicher. "
            "Für OBS ist es selten der entscheidende Punkt, und es birgt ein kleines Risiko.");
  EXPECT_EQ(b[0].Loesung,
            "Nur wenn du Abstürze oder Hardware-Probleme hast: auf der Support-Seite deines Mainboard-Herstellers nach "
            "„Micro-Star International Co., Ltd. MAG B550 TOMAHAWK (MS-7C91)“ suchen und die Anleitung dort genau "
            "befolgen. Der OBS Quorva ändert am BIOS nie etwas.");
  EXPECT_FALSE(b[0].Behebbar);
  // 71.9 months are 5.99 years, and the title must still say 5, because "über 6 Jahre" would not
  // be true yet.
  stelle(u, 71.9);
  EXPECT_EQ(pruefeBIOS(k)[0].Titel, "BIOS ist über 5 Jahre alt");

  // Without a maker the board text is trimmed.
  k.System->Board.Hersteller = "";
  // The clock stays at 71.9 months, so the English title says 5 years as well. The board text must
  // start with the model, without the blank that joining an empty maker to it would leave.
  Sprache en("en");
  b = pruefeBIOS(k);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "BIOS is over 5 years old");
  EXPECT_EQ(b[0].Was, "Motherboard MAG B550 TOMAHAWK (MS-7C91), BIOS 1.40 from 2020-01-01.");
  EXPECT_EQ(b[0].Warum,
            "A BIOS update sometimes brings more stability and support for new processors or memory. For OBS it is "
            "rarely the key point, and it carries a small risk.");
  EXPECT_EQ(b[0].Loesung,
            "Only if you have crashes or hardware problems: search for “MAG B550 TOMAHAWK (MS-7C91)” on your motherboard "
            "maker's support page and follow their instructions exactly. OBS Quorva never touches the BIOS.");
  // An empty date gives no finding even though every other BIOS and board value needed for the
  // text is there.
  k.System->BIOS.Datum = "";
  EXPECT_TRUE(pruefeBIOS(k).empty());
  // Only the year-first form counts as a date. The clock stands near the end of 2025, so this day,
  // if it were read, would be about 57 months old and over the limit.
  k.System->BIOS.Datum = "18.03.2021";
  EXPECT_TRUE(pruefeBIOS(k).empty());
}

// The plan is known by its GUID in either case, not by its name, which depends on the Windows
// language. Power saver is yellow, the two performance plans are fine, and other non-empty text is
// "info". The name shown is the first non-empty pair of parentheses: "(Energiesparmodus) (x)"
// gives the first, "() (Leise)" the second. Without parentheses the whole text stands in, in lower
// case.
TEST(PCPruefungen, Energieplan) {
  struct Fall {
    std::string text, stufe, plan;  // stufe "" = no finding
  } faelle[] = {
      {"GUID des Energieschemas: 381b4222-f694-41f0-9685-ff5bb260df2e  (Ausbalanciert)", "info", "Ausbalanciert"},
      {"Power Scheme GUID: a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)", "gelb", "Power saver"},
      {"GUID des Energieschemas: A1841308-3541-4FAB-BC81-F71556F20B4A  (Energiesparmodus) (x)", "gelb",
       "Energiesparmodus"},
      {"Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (High performance)", "", ""},
      {"Power Scheme GUID: E9A42B02-D5DF-448D-AA00-03F14749EB61  (Ultimate Performance)", "", ""},
      {"Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E", "info",
       "power scheme guid: 381b4222-f694-41f0-9685-ff5bb260df2e"},
      {"Plan () (Leise)", "info", "Leise"},
      {"", "", ""},
  };
  for (const auto& f : faelle) {
    SystemInfo s;
    s.Energieplan = f.text;
    auto b = pruefeEnergieplan(mitFakten(s));
    if (f.stufe.empty()) {
      EXPECT_TRUE(b.empty()) << f.text;
      continue;
    }
    ASSERT_EQ(b.size(), 1u) << f.text;
    EXPECT_EQ(b[0].ID, "energieplan");
    EXPECT_EQ(b[0].Stufe, f.stufe) << f.text;
    EXPECT_EQ(b[0].Was, "Aktiver Energiesparplan: „" + f.plan + "“.");
    EXPECT_TRUE(b[0].Behebbar);
    // The switch is offered but not ticked beforehand, unlike the Game Bar fix below, where
    // Vorgewaehlt is true.
    EXPECT_FALSE(b[0].Vorgewaehlt);
    ASSERT_EQ(b[0].Aenderungen.size(), 1u);
    // This string is the kind that SystemAendern takes to pick its command, so the two have to
    // match. An unknown kind is no error there, and a typing mistake would quietly do nothing.
    EXPECT_EQ(b[0].Aenderungen[0].Art, "system_energieplan");
    EXPECT_TRUE(b[0].Aenderungen[0].Wert.empty() && b[0].Aenderungen[0].Schluessel.empty());
  }
  SystemInfo s;
  // Uses the first row of the table, so that row has to stay the balanced plan: the texts below
  // name it.
  s.Energieplan = faelle[0].text;
  auto b = pruefeEnergieplan(mitFakten(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Windows spart Energie statt Leistung zu geben");
  EXPECT_EQ(b[0].Warum,
            "Im Energiesparplan „Ausbalanciert“ oder „Energiesparmodus“ taktet Windows Prozessor und Grafikkarte "
            "herunter, sobald es ruhiger wird. Wird plötzlich wieder Leistung gebraucht, gibt das kurze Ruckler im "
            "Stream.");
  EXPECT_EQ(b[0].Loesung,
            "Stellt den Energiesparplan auf „Höchstleistung“. Zurück geht es jederzeit in den Windows-Energieoptionen.");
  Sprache en("en");
  b = pruefeEnergieplan(mitFakten(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Windows is saving power instead of giving full performance");
  // The plan name is taken from the tool's text and not translated, so the German name stays
  // inside the English sentence.
  EXPECT_EQ(b[0].Was, "Active power plan: “Ausbalanciert”.");
  EXPECT_EQ(b[0].Warum,
            "In Balanced or Power saver, Windows clocks the processor and graphics card down when things calm down. "
            "When power is suddenly needed again, that causes short stutters in the stream.");
  EXPECT_EQ(b[0].Loesung,
            "Switches the power plan to “High performance”. You can switch back any time in Windows power options.");
}

// Only a stored 1 counts as switched on. An absent value, 0 and an unexpected 2 all give nothing,
// so the check must compare with 1 and not just test for non-zero.
TEST(PCPruefungen, GameDVRNurBeiEins) {
  SystemInfo s;
  EXPECT_TRUE(pruefeGameDVR(mitFakten(s)).empty());  // value absent
  s.GameDVR = 0;
  EXPECT_TRUE(pruefeGameDVR(mitFakten(s)).empty());
  s.GameDVR = 2;
  EXPECT_TRUE(pruefeGameDVR(mitFakten(s)).empty());
  s.GameDVR = 1;
  auto b = pruefeGameDVR(mitFakten(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "gamedvr");
  EXPECT_EQ(b[0].Stufe, "gelb");
  EXPECT_EQ(b[0].Bereich, "Bild & Leistung");
  EXPECT_EQ(b[0].Titel, "Xbox Game Bar zeichnet im Hintergrund dauernd auf");
  EXPECT_EQ(b[0].Was, "Die Hintergrundaufnahme der Xbox Game Bar ist eingeschaltet.");
  EXPECT_EQ(b[0].Warum,
            "Windows kodiert dann beim Spielen dauernd ein zweites Video auf der Grafikkarte, zusätzlich zu OBS. Das "
            "kostet Leistung, die der Stream braucht.");
  EXPECT_EQ(b[0].Loesung,
            "Schaltet die Hintergrundaufnahme aus (Einstellungen → Spielen → Aufnahmen). Die Game Bar selbst bleibt.");
  EXPECT_TRUE(b[0].Behebbar && b[0].Vorgewaehlt);
  ASSERT_EQ(b[0].Aenderungen.size(), 1u);
  EXPECT_EQ(b[0].Aenderungen[0].Art, "system_gamedvr");
  Sprache en("en");
  b = pruefeGameDVR(mitFakten(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Xbox Game Bar is recording in the background");
  EXPECT_EQ(b[0].Was, "Xbox Game Bar background recording is turned on.");
  EXPECT_EQ(b[0].Warum,
            "Windows then keeps encoding a second video on the graphics card while you play, on top of OBS. That costs "
            "performance the stream needs.");
  EXPECT_EQ(b[0].Loesung, "Turns background recording off (Settings → Gaming → Captures). The Game Bar itself stays.");
}

// The build decides, not the name: each case is called "Windows 10 Pro", yet 22000 and above give
// nothing. An empty build counts as unknown and stays silent, while text that is not a number is
// treated like a build below the limit.
TEST(PCPruefungen, Windows10NachBuild) {
  struct Fall {
    std::string build;
    bool befund;
  } faelle[] = {{"19045", true}, {"21999", true}, {"22000", false}, {"26100", false}, {"", false}, {"unbekannt", true}};
  for (const auto& f : faelle) {
    SystemInfo s;
    s.OS = {"Microsoft Windows 10 Pro", f.build};
    auto b = pruefeWindows(mitFakten(s));
    ASSERT_EQ(b.size(), f.befund ? 1u : 0u) << f.build;
    if (!f.befund) continue;
    EXPECT_EQ(b[0].ID, "windows10");
    EXPECT_EQ(b[0].Stufe, "gelb");
    EXPECT_EQ(b[0].Titel, "Windows 10 bekommt keine Updates mehr");
    EXPECT_EQ(b[0].Was, "Microsoft Windows 10 Pro");
    EXPECT_EQ(b[0].Warum,
              "Seit Oktober 2025 bekommt Windows 10 keine regulären Sicherheits- und Treiberupdates mehr. Neue "
              "Grafiktreiber und OBS-Funktionen setzen zunehmend Windows 11 voraus.");
    EXPECT_EQ(b[0].Loesung,
              "Auf Windows 11 wechseln, wenn dein PC es unterstützt (Einstellungen → Update und Sicherheit).");
    EXPECT_FALSE(b[0].Behebbar);
  }
  SystemInfo s;
  s.OS = {"Microsoft Windows 10 Home", "19045"};
  Sprache en("en");
  auto b = pruefeWindows(mitFakten(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Windows 10 no longer gets updates");
  EXPECT_EQ(b[0].Was, "Microsoft Windows 10 Home");
  EXPECT_EQ(b[0].Warum,
            "Since October 2025 Windows 10 gets no regular security and driver updates. New graphics drivers and OBS "
            "features increasingly need Windows 11.");
  EXPECT_EQ(b[0].Loesung, "Upgrade to Windows 11 if your PC supports it (Settings → Update & Security).");
}

TEST(PCPruefungen, SpeicherplatzGrenzen) {
  // In both profiles the path that the mode does not use points to E:, which is not in the drive
  // list. If the check picked the wrong key, it would find no drive, and the cases that expect a
  // finding would fail.
  const std::string einfach = "[Output]\nMode=Simple\n[SimpleOutput]\nFilePath=d:\\Aufnahmen\n[AdvOut]\nRecFilePath=E:\\x\n";
  const std::string erweitert = "[Output]\nMode=Advanced\n[SimpleOutput]\nFilePath=E:\\x\n[AdvOut]\nRecFilePath=D:\\Rec\n";
  // Yellow starts below 100 GB or below 12 percent free, red below 30 GB. The share is free /
  // (free + used): 150 of 2000 GB are 7.5 percent, shown as 8. Limits use the exact values and
  // only the texts are rounded, so 99.9 GB is yellow but reads "100 GB", 29.9 GB is red but reads
  // "30 GB", and 119 of 1000 GB is yellow at 11.9 percent but reads "12 %". The lower-case
  // "Mode=advanced" does not count as advanced, so the simple path on D: is used.
  struct Fall {
    std::string profil;
    double frei, belegt;  // GB on D:
    std::string stufe, titel, was;  // stufe "" = no finding
  } faelle[] = {
      {einfach, 150, 1850, "gelb", "Nur noch 150 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 8 % frei."},
      {erweitert, 25, 1975, "rot", "Nur noch 25 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 1 % frei."},
      {einfach, 100, 100, "", "", ""},     // 100 GB and half free: enough
      {einfach, 150, 1100, "", "", ""},    // 12 % free
      {einfach, 99.9, 0.1, "gelb", "Nur noch 100 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 100 % frei."},
      {einfach, 119, 881, "gelb", "Nur noch 119 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 12 % frei."},
      {einfach, 30, 0, "gelb", "Nur noch 30 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 100 % frei."},
      {einfach, 29.9, 0, "rot", "Nur noch 30 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 100 % frei."},
      {"[Output]\nMode=advanced\n[SimpleOutput]\nFilePath=D:\\x\n[AdvOut]\nRecFilePath=E:\\x\n", 10, 10, "rot",
       "Nur noch 10 GB frei auf D:", "Deine Aufnahmen landen auf D:, dort sind noch 50 % frei."},
      {"[SimpleOutput]\nFilePath=\\\\server\\Aufnahmen\n", 10, 10, "", "", ""},
      {"[SimpleOutput]\nFilePath=D\n", 10, 10, "", "", ""},
      {"[SimpleOutput]\nFilePath=/home/lea/Videos\n", 10, 10, "", "", ""},
      {"[SimpleOutput]\nFilePath=F:\\Videos\n", 10, 10, "", "", ""},  // no such drive
  };
  for (const auto& f : faelle) {
    SystemInfo s;
    // Sizes are bytes with 1 GB = 1e9. C: has just 5 GB free, so falling back to another drive
    // when the path has no match would give a false finding. The "d" entry without any size comes
    // before the real D and must not be taken for it.
    s.Laufwerke = {{"C", 5e9, 5e9}, {"d", 0, 0}, {"D", f.frei * 1e9, f.belegt * 1e9}};
    auto b = pruefeSpeicherplatz(mitFakten(s, f.profil));
    if (f.stufe.empty()) {
      EXPECT_TRUE(b.empty()) << f.profil << f.frei;
      continue;
    }
    ASSERT_EQ(b.size(), 1u) << f.profil << f.frei;
    EXPECT_EQ(b[0].ID, "speicher_knapp");
    EXPECT_EQ(b[0].Stufe, f.stufe) << f.frei;
    EXPECT_EQ(b[0].Bereich, "Aufnahme & Stream");
    EXPECT_EQ(b[0].Titel, f.titel);
    EXPECT_EQ(b[0].Was, f.was);
    EXPECT_EQ(b[0].Warum,
              "Ein 4-Stunden-Stream braucht als Aufnahme 20 bis 70 GB. Ist die Platte voll, bricht die Aufnahme ab, und "
              "fast volle SSDs schreiben deutlich langsamer.");
    EXPECT_EQ(b[0].Loesung,
              "Alte Aufnahmen auf eine andere Platte verschieben oder den Aufnahmepfad ändern (Einstellungen → Ausgabe → "
              "Aufnahme).");
    EXPECT_FALSE(b[0].Behebbar);
  }
  SystemInfo s;
  s.Laufwerke = {{"D", 150e9, 1850e9}};
  EXPECT_TRUE(pruefeSpeicherplatz(mitFakten(s)).empty());  // no profile
  Kontext ohne;
  // The profile alone is not enough: it names the drive, but the free space comes from the facts.
  ohne.Profil = obs::IniAusText("basic.ini", einfach);
  EXPECT_TRUE(pruefeSpeicherplatz(ohne).empty());  // no facts
  Sprache en("en");
  auto b = pruefeSpeicherplatz(mitFakten(s, einfach));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Bereich, "Recording & streaming");
  EXPECT_EQ(b[0].Titel, "Only 150 GB free on D:");
  EXPECT_EQ(b[0].Was, "Your recordings go to D:, which is 8% free.");
  EXPECT_EQ(b[0].Warum,
            "A 4-hour stream needs 20 to 70 GB as a recording. A full drive stops the recording, and nearly full SSDs "
            "write much slower.");
  EXPECT_EQ(b[0].Loesung,
            "Move old recordings to another drive or change the recording path (Settings → Output → Recording).");
}

// Goes through two kinds of emptiness: no facts at all, then facts whose values are all unset. The
// profile names a drive both times, so the storage check gets past its path and has to cope with
// the missing drive too.
TEST(PCPruefungen, OhneFaktenNichts) {
  Kontext k;
  k.Profil = obs::IniAusText("basic.ini", "[SimpleOutput]\nFilePath=D:\\x\n");
  // The list holds plain function pointers, so the six checks must keep one common signature for
  // this loop to compile.
  for (auto p : {pruefeTreiber, pruefeBIOS, pruefeEnergieplan, pruefeGameDVR, pruefeWindows, pruefeSpeicherplatz})
    EXPECT_TRUE(p(k).empty());
  k.System = SystemInfo{};  // facts with every value missing
  for (auto p : {pruefeTreiber, pruefeBIOS, pruefeEnergieplan, pruefeGameDVR, pruefeWindows, pruefeSpeicherplatz})
    EXPECT_TRUE(p(k).empty());
}

// ---- The direct fixes ----

TEST(SystemAendern, BefehlsZeilen) {
  // "-ErrorAction Stop" makes a failed Set-ItemProperty end the whole command. Without it,
  // PowerShell would go on after a failed first value, and a successful second one would make the
  // exit code 0, hiding the failure.
  auto g = gameDvrBefehl();
  EXPECT_EQ(g.programm, "powershell");
  EXPECT_EQ(g.argumente,
            (std::vector<std::string>{
                "-NoProfile", "-NonInteractive", "-Command",
                "Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR' -Name "
                "'AppCaptureEnabled' -Value 0 -Type DWord -ErrorAction Stop; Set-ItemProperty -Path "
                "'HKCU:\\System\\GameConfigStore' -Name 'GameDVR_Enabled' -Value 0 -Type DWord -ErrorAction Stop"}));
  EXPECT_TRUE(g.versteckt);
  EXPECT_TRUE(g.ordner.empty() && g.umgebung.empty());
  auto e = energieplanBefehl();
  EXPECT_EQ(e.programm, "powercfg");
  // The GUID is the one that the power plan test above expects no finding for, so the finding is
  // gone once the fix has run.
  EXPECT_EQ(e.argumente, (std::vector<std::string>{"/setactive", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}));
  EXPECT_TRUE(e.versteckt);
}

// Replaces the runner for one test: records each command and answers with
// the given result.
struct ErsatzLaeufer {
  // The commands in the order they were run. Tests compare its size to show that nothing was
  // started.
  std::vector<plattform::Befehl> befehle;
  // What the next runs answer: exit code, standard output, standard error. A test may change it
  // between calls, and it may also hold an error for a tool that did not start.
  Ergebnis<plattform::Ausgabe> antwort = plattform::Ausgabe{0, "", ""};
  // Member initializers run before the constructor body, so this keeps the runner as it was before
  // the replacement goes in.
  Laeufer alt = systemLaeufer;
  ErsatzLaeufer() {
    // The lambda holds a pointer to this object, so the object must stay where it is while
    // installed, and the destructor has to put the old runner back before it is gone. The time
    // limit is ignored.
    systemLaeufer = [this](const plattform::Befehl& b, std::chrono::milliseconds) {
      befehle.push_back(b);
      return antwort;
    };
  }
  ~ErsatzLaeufer() { systemLaeufer = alt; }
};

// The line that SystemAendern returns on success is also the start of its error text, so one
// wording serves both. No real tool runs here, because l stands in for the runner until the end of
// the test.
TEST(SystemAendern, ZeilenUndFehler) {
  ErsatzLaeufer l;
  auto r = SystemAendern("system_gamedvr");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "Xbox-Game-Bar-Hintergrundaufnahme aus");
  r = SystemAendern("system_energieplan");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Energiesparplan: Höchstleistung");
  ASSERT_EQ(l.befehle.size(), 2u);
  EXPECT_EQ(l.befehle[0].argumente, gameDvrBefehl().argumente);
  EXPECT_EQ(l.befehle[1].argumente, energieplanBefehl().argumente);

  // Any other kind: empty line, no error, nothing run.
  r = SystemAendern("system_anderes");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "");
  // The count is still 2 from the two calls before, so the unknown kind never reached the runner.
  EXPECT_EQ(l.befehle.size(), 2u);

  // A failed run: the line, then both outputs together, trimmed.
  l.antwort = plattform::Ausgabe{1, "\r\n", "Fehler: Zugriff verweigert.\r\n"};
  r = SystemAendern("system_energieplan");
  ASSERT_FALSE(r);
  // Standard output held only a line break, and trimming the joined text removes it, so no blank
  // line stands before the message.
  EXPECT_EQ(r.error().text, "Energiesparplan: Höchstleistung: Fehler: Zugriff verweigert.");
  l.antwort = plattform::Ausgabe{1, "Teil 1", "Teil 2"};
  // When both outputs have text, standard output comes first, with a line break in between.
  EXPECT_EQ(SystemAendern("system_gamedvr").error().text, "Xbox-Game-Bar-Hintergrundaufnahme aus: Teil 1\nTeil 2");
  // Without any output the exit code stands in.
  l.antwort = plattform::Ausgabe{5, "", " "};
  // The blank in standard error is trimmed away, so it counts as no output and the message falls
  // back to the code.
  EXPECT_EQ(SystemAendern("system_energieplan").error().text, "Energiesparplan: Höchstleistung: Exit-Code 5");
  // A tool that does not start reads like a failed run.
  l.antwort = fehler("Programm nicht gefunden: powercfg");
  EXPECT_EQ(SystemAendern("system_energieplan").error().text,
            "Energiesparplan: Höchstleistung: Programm nicht gefunden: powercfg");

  Sprache en("en");
  l.antwort = plattform::Ausgabe{0, "", ""};
  EXPECT_EQ(*SystemAendern("system_gamedvr"), "Xbox Game Bar background recording off");
  EXPECT_EQ(*SystemAendern("system_energieplan"), "Power plan: High performance");
  l.antwort = plattform::Ausgabe{2, "Invalid Parameters", ""};
  EXPECT_EQ(SystemAendern("system_energieplan").error().text, "Power plan: High performance: Invalid Parameters");
  l.antwort = plattform::Ausgabe{2, "", ""};
  EXPECT_EQ(SystemAendern("system_gamedvr").error().text, "Xbox Game Bar background recording off: exit code 2");
}

TEST(SystemAendern, KonsolenAusgabeAlsUtf8) {
#ifdef _WIN32
  // "ä" is 0x84 in the OEM code pages 437 and 850.
  EXPECT_EQ(plattform::ausKonsole("Zugriff f\x84llt aus"), "Zugriff fällt aus");
#else
  // Elsewhere the text passes through byte for byte. The lone 0xff, which is never valid UTF-8,
  // shows that nothing is dropped or replaced.
  EXPECT_EQ(plattform::ausKonsole("Zugriff fällt aus\xff"), "Zugriff fällt aus\xff");
#endif
}

#ifdef _WIN32
// On a real Windows, powercfg.exe lies in the system folder, which the
// runner searches before PATH: a test must not switch this PC's power plan.
bool echtesPowercfg() {
  // Without SystemRoot the result is false, and the null check has to come first because a
  // std::string must not be built from a null pointer.
  const char* w = std::getenv("SystemRoot");
  return w && std::filesystem::exists(zuPfad(std::string(w) + "\\System32\\powercfg.exe"));
}
#else
bool echtesPowercfg() { return false; }
#endif

// The stand-ins of powershell and powercfg on PATH: they record what they
// were called with, write a text to standard error and end with a code.
void legeStellvertreterAn(const test::TempOrdner& t) {
#ifdef _WIN32
  // The test child has to lie in the same folder as the test program. copy_file throws if the
  // target is already there, so each test needs a fresh folder.
  std::filesystem::path selbst = zuPfad(plattform::eigenesProgramm());
  std::filesystem::create_directories(zuPfad(t / "bin"));
  for (const char* name : {"powershell.exe", "powercfg.exe"})
    std::filesystem::copy_file(selbst.parent_path() / "quorva_kind.exe", zuPfad(t / "bin") / name);
#else
  const std::string skript =
      "#!/bin/sh\n"
      "printf '%s\\n' \"${0##*/}\" \"$@\" -- >> \"$QUORVA_AUFZEICHNUNG\"\n"
      "printf '%s' \"$QUORVA_AUSGABE\" >&2\n"
      "exit \"${QUORVA_CODE:-0}\"\n";
  // The owner needs the execute right, or the shell script could not be started as a program.
  for (const char* name : {"bin/powershell", "bin/powercfg"})
    std::filesystem::permissions(zuPfad(t.schreibe(name, skript)), std::filesystem::perms::owner_all);
#endif
}

// Runs the real runner here, not ErsatzLaeufer, to show that the arguments reach a started process
// unchanged and in order. That matters most for the PowerShell command, a single argument full of
// blanks, quotes and semicolons.
TEST(SystemAendern, StellvertreterAufPathBekommenDieBefehle) {
  test::TempOrdner t;
  legeStellvertreterAn(t);
  std::string liste = t / "aufgezeichnet.txt";
  // PATH is replaced, not extended, so a real powershell elsewhere on it cannot be started by
  // mistake.
  test::SetzeUmgebung p{"PATH", t / "bin"};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", liste};
  test::SetzeUmgebung aus{"QUORVA_AUSGABE", std::nullopt};
  test::SetzeUmgebung c{"QUORVA_CODE", std::nullopt};
  auto r = SystemAendern("system_gamedvr");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "Xbox-Game-Bar-Hintergrundaufnahme aus");
  std::string erwartet = "powershell\n";
  for (const auto& arg : gameDvrBefehl().argumente) erwartet += arg + "\n";
  erwartet += "--\n";
  if (!echtesPowercfg()) {
    r = SystemAendern("system_energieplan");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, "Energiesparplan: Höchstleistung");
    erwartet += "powercfg\n/setactive\n8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\n--\n";
  }
  // Has to be read before the failing run below, which would append another block.
  EXPECT_EQ(test::leseAlles(liste), erwartet);

  // A failing first step ends the command with a non-zero code: a failure.
  test::SetzeUmgebung aus2{"QUORVA_AUSGABE", "Set-ItemProperty : Der Zugriff auf den Registrierungsschluessel wurde verweigert.\r\n"};
  // Sets the same variable as c, which is still alive. Locals are destroyed in reverse order, so
  // this one goes first.
  test::SetzeUmgebung c2{"QUORVA_CODE", "1"};
  r = SystemAendern("system_gamedvr");
  ASSERT_FALSE(r);
  // The text came over standard error, and its closing line break must be gone. It is kept to
  // plain ASCII, so converting from the console code page cannot change it.
  EXPECT_EQ(r.error().text,
            "Xbox-Game-Bar-Hintergrundaufnahme aus: Set-ItemProperty : Der Zugriff auf den Registrierungsschluessel "
            "wurde verweigert.");
}

// With no tool to be found, the fix must come back as an error that still names what was tried.
// The reason after it depends on the system, so the test only asks for the right start and for
// some text behind it.
TEST(SystemAendern, OhneDieProgrammeEinFehlschlag) {
  test::TempOrdner t;
  test::SetzeUmgebung p{"PATH", t / "leer"};
  auto r = SystemAendern("system_gamedvr");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Xbox-Game-Bar-Hintergrundaufnahme aus: ")) << r.error().text;
  EXPECT_GT(r.error().text.size(), std::string("Xbox-Game-Bar-Hintergrundaufnahme aus: ").size());
  // With a real powercfg in the system folder the call below would succeed despite the changed
  // PATH and switch this PC's plan, so the test ends here.
  if (echtesPowercfg()) return;
  r = SystemAendern("system_energieplan");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Energiesparplan: Höchstleistung: ")) << r.error().text;
}

}  // namespace
}  // namespace quorva::windows
