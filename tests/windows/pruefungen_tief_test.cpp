// The deep checks: silent without deep facts, the limits of each one, the
// texts in both languages, and the helpers that read fsutil, bcdedit and the
// DirectX settings.
#include "windows/pruefungen_tief.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"
#include "windows/pruefungen_windows.h"
#include "windows/wintief.h"

namespace quorva::windows {
namespace {

using analyse::Befund;
using analyse::Kontext;

// Holds a language for one scope. The destructor sets "de" rather than the value found before, so
// German is the state that the tests leave behind. It also runs when a failed ASSERT returns
// early, so a failure in an English section does not make later tests compare German texts with
// English ones.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Wraps the facts in a context with nothing else filled in. The parameter is taken by value, so a
// test can pass t, change a field and call again: each context owns its own constant copy, and
// later edits to t do not reach it.
Kontext mit(WinTief t) {
  Kontext k;
  k.Tief = std::make_shared<const WinTief>(std::move(t));
  return k;
}

// Flattens findings to "ID:Stufe" strings in their given order. One comparison thus checks which
// findings came, how many, how severe they are and in which order, for example "tief_trim:gelb".
std::vector<std::string> ids(const std::vector<Befund>& b) {
  std::vector<std::string> aus;
  for (const auto& x : b) aus.push_back(x.ID + ":" + x.Stufe);
  return aus;
}

// A "yyyy-MM-dd" date this many days before the test clock's now.
std::string vorTagen(const uhr::TestUhr& u, int tage) {
  // Days are counted as blocks of 24 hours and formatted in UTC below, so neither a daylight
  // saving change nor the time zone of the test machine can move the resulting date.
  std::time_t z = std::chrono::system_clock::to_time_t(u.jetzt() - std::chrono::hours(24 * tage));
  std::tm tm{};
#ifdef _WIN32
  // The Windows function takes the result first and the time second, the reverse of gmtime_r in
  // the other branch.
  gmtime_s(&tm, &z);
#else
  gmtime_r(&z, &tm);
#endif
  // Ten characters and the terminating zero are needed for a four-digit year, so 16 leaves room.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Every deep check, as the list runs them.
using Pruefung = std::vector<Befund> (*)(const Kontext&);
// The order carries meaning. The fixture test compares the joined findings in this order and picks
// some by index, and the last test compares each pointer with its place in the Windows list. A new
// check has to be added here, in that test's table of names and in its counts.
constexpr Pruefung alle[] = {pruefeTiefSmart,     pruefeTiefFuellstand, pruefeTiefTrim,     pruefeTiefRAM,
                             pruefeTiefTemperatur, pruefeTiefTreiber,   pruefeTiefUpdate,   pruefeTiefEreignisse,
                             pruefeTiefNetz,      pruefeTiefDienste,    pruefeTiefAufgaben, pruefeTiefDefender,
                             pruefeTiefZeitgeber, pruefeTiefAnzeige,    pruefeTiefNichtLesbar};

// A context whose Tief pointer is unset must be accepted by each check. This includes
// pruefeTiefNichtLesbar: facts that were not collected at all are silence, while collected facts
// with unread areas give a finding, as the NichtLesbar test shows.
TEST(TiefePruefungen, OhneTiefeFaktenStill) {
  Kontext k;
  for (Pruefung p : alle) EXPECT_TRUE(p(k).empty());
}

// Facts in which every source was read and nothing stands out.
WinTief ruhig() {
  // The base that other tests damage in single places. Fields left out, such as drivers, updates,
  // services and tasks, stay at their defaults and must be silent too.
  WinTief t;
  t.SmartLesbar = t.TempLesbar = t.EreignisseLesbar = t.DefenderLesbar = true;
  // The word "identifier" makes this text count as a readable boot configuration. Without it the
  // unreadable-areas check would report the boot options.
  t.BCDRoh = "Windows Boot Loader identifier {current} nx OptIn";
  t.Datentraeger = {{.Name = "SSD", .Art = "SSD", .Gesundheit = "Healthy", .Verschleiss = 3}};
  // About 32 percent free, well above the 20 percent at which the fill level test expects silence
  // for C.
  t.Laufwerke = {{.Buchstabe = "C", .FreiGB = 300, .GroesseGB = 931.5}};
  t.TrimRoh = "NTFS DisableDeleteNotify = 0  (Allows TRIM operations to be sent to the storage device)";
  // Two modules keep the single-module finding away although the board has four slots. Equal rated
  // and active clocks avoid the mismatch hint, and 3200 is not the DDR4 clock of 2400 that the RAM
  // test treats as a base clock.
  t.RAMModule = {{.Platz = "A1", .GB = 16, .Takt = 3200, .TaktAktiv = 3200, .Typ = 26},
                 {.Platz = "B1", .GB = 16, .Takt = 3200, .TaktAktiv = 3200, .Typ = 26}};
  t.RAMPlaetze = 4;
  // All 20 packets come back for both targets and the router's 1.2 ms is fast, so there is no
  // loss, no slow router and no entry about an unanswered internet target.
  t.Pings = {{.Ziel = "192.168.1.1", .Art = "router", .Gesendet = 20, .Angekommen = 20, .MittelMs = 1.2, .MaxMs = 3},
             {.Ziel = "1.1.1.1", .Art = "internet", .Gesendet = 20, .Angekommen = 20, .MittelMs = 14, .MaxMs = 20}};
  t.DNSOk = true;
  t.DNSMs = 20;
  t.Echtzeit = true;
  return t;
}

// Complements the test without facts: here the checks do have data to judge and must still return
// nothing. A limit that is too strict, or a readable flag that is ignored, shows up here first.
TEST(TiefePruefungen, RuhigerPCGibtNichts) {
  Kontext k = mit(ruhig());
  for (Pruefung p : alle) EXPECT_TRUE(p(k).empty());
}

TEST(TiefePruefungen, Smart) {
  WinTief t;
  // Each drive probes one rule. "Warning" is a fault. 80 percent wear is reached at "Alt", while
  // 79 percent and 64 °C at "Knapp" stay below the limits. Health is compared without regard to
  // case and outer spaces, "0" counts as healthy, and an empty health value is no fault. That
  // leaves one faulty drive and two with warning signs.
  t.Datentraeger = {
      {.Name = "Krank", .Gesundheit = "Warning", .Status = "Degraded"},
      {.Name = "Alt", .Gesundheit = "Healthy", .Verschleiss = 80, .LeseFehler = 0},
      {.Name = "Heiss", .Gesundheit = " healthy ", .Temp = 66, .Verschleiss = 80, .LeseFehler = 2, .SchreibFehler = 1},
      {.Name = "Knapp", .Gesundheit = "0", .Temp = 64, .Verschleiss = 79},
      {.Name = "OhneZaehler", .Gesundheit = ""},
  };
  auto b = pruefeTiefSmart(mit(t));
  // An ASSERT, because the lines below index into b and its entries. If the list came out shorter,
  // carrying on would read past its end.
  ASSERT_EQ(ids(b), (std::vector<std::string>{"tief_smart_krank:rot", "tief_smart_warnung:gelb"}));
  EXPECT_EQ(b[0].Titel, "1 Laufwerk meldet einen Defekt");
  EXPECT_EQ(b[0].Bereich, "Hardware");
  ASSERT_EQ(b[0].Eintraege.size(), 1u);
  EXPECT_EQ(b[0].Eintraege[0].ID, "platte::Krank");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Windows meldet: Warning (Degraded)");
  EXPECT_EQ(b[1].Titel, "2 Laufwerke zeigen Warnzeichen");
  ASSERT_EQ(b[1].Eintraege.size(), 2u);
  EXPECT_EQ(b[1].Eintraege[0].Hinweis, "80 % der Lebensdauer verbraucht");
  // Pins the order of the parts of a hint: read errors, write errors, wear, temperature. The drive
  // "Alt" above has a read error count of 0, and a zero count adds no part.
  EXPECT_EQ(b[1].Eintraege[1].Hinweis,
            "2 nicht korrigierte Lesefehler, 1 nicht korrigierte Schreibfehler, 80 % der Lebensdauer verbraucht, "
            "66 °C beim Prüfen");
  // These findings inform and offer no action: not fixable, no changes and no guide, whatever
  // their severity.
  for (const auto& x : b) {
    EXPECT_FALSE(x.Behebbar);
    EXPECT_TRUE(x.Aenderungen.empty());
    EXPECT_TRUE(x.Anleitung.empty());
  }
  Sprache en("en");
  // The facts are unchanged and only the language differs, so the check has to pick its texts at
  // the time of the call.
  b = pruefeTiefSmart(mit(t));
  EXPECT_EQ(b[0].Titel, "1 drive reports a fault");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Windows reports: Warning (Degraded)");
  EXPECT_EQ(b[1].Titel, "2 drives show warning signs");
  EXPECT_EQ(b[1].Eintraege[1].Hinweis,
            "2 uncorrected read errors, 1 uncorrected write errors, 80% of its life used, 66 °C when checked");
  // Counters at the ends of their range are only numbers.
  t.Datentraeger = {{.Name = "X", .Gesundheit = "Healthy", .Temp = LLONG_MIN, .Verschleiss = LLONG_MAX,
                     .LeseFehler = LLONG_MAX}};
  // The lowest possible temperature is simply not hot and adds no part. The highest wear and error
  // counts are printed as they are, without wrapping and without being capped at 100 percent.
  b = pruefeTiefSmart(mit(t));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Eintraege[0].Hinweis,
            "9223372036854775807 uncorrected read errors, 9223372036854775807% of its life used");
}

// Limits are shares of the drive size and differ for C. There 15 percent free is yellow, 9 is red
// and 20 is fine; on other drives 9 percent is yellow, 4 is red and 10 is fine. The letter is
// compared without case. Several drives share one finding that takes the worst severity, and sizes
// of zero or below are skipped, which also avoids dividing by zero.
TEST(TiefePruefungen, Fuellstand) {
  struct Fall {
    std::vector<WinTief::Laufwerk> laufwerke;
    std::string stufe;  // "" = no finding
    // Compared only when a finding is expected, since the loop leaves a silent case before
    // reaching it.
    std::size_t eintraege;
  } faelle[] = {
      {{{.Buchstabe = "C", .FreiGB = 15, .GroesseGB = 100}}, "gelb", 1},
      {{{.Buchstabe = "c", .FreiGB = 9, .GroesseGB = 100}}, "rot", 1},
      {{{.Buchstabe = "D", .FreiGB = 9, .GroesseGB = 100}}, "gelb", 1},
      {{{.Buchstabe = "D", .FreiGB = 4, .GroesseGB = 100}}, "rot", 1},
      {{{.Buchstabe = "D", .FreiGB = 15, .GroesseGB = 100}}, "", 0},
      {{{.Buchstabe = "C", .FreiGB = 30, .GroesseGB = 2000}}, "rot", 1},  // 1.5 %
      {{{.Buchstabe = "C", .FreiGB = 20, .GroesseGB = 100}}, "", 0},
      {{{.Buchstabe = "D", .FreiGB = 10, .GroesseGB = 100}}, "", 0},
      {{{.Buchstabe = "D", .FreiGB = 4, .GroesseGB = 100}, {.Buchstabe = "C", .FreiGB = 15, .GroesseGB = 100}}, "rot", 2},
      {{{.Buchstabe = "E", .FreiGB = 0, .GroesseGB = 0}, {.Buchstabe = "F", .FreiGB = 1, .GroesseGB = -5}}, "", 0},
  };
  for (const auto& f : faelle) {
    WinTief t;
    t.Laufwerke = f.laufwerke;
    auto b = pruefeTiefFuellstand(mit(t));
    if (f.stufe.empty()) {
      EXPECT_TRUE(b.empty()) << f.laufwerke[0].Buchstabe;
      // There is no finding to index in a silent case, so the rest of the loop body must be
      // skipped.
      continue;
    }
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].Stufe, f.stufe) << f.laufwerke[0].Buchstabe << f.laufwerke[0].FreiGB;
    EXPECT_EQ(b[0].Eintraege.size(), f.eintraege);
  }
  WinTief t;
  // Entries keep the order of the facts, so C comes second although it is the system drive. Its
  // 15.4 GB of 100 GB are 15.4 percent, and both numbers appear rounded as 15.
  t.Laufwerke = {{.Buchstabe = "D", .FreiGB = 4, .GroesseGB = 100}, {.Buchstabe = "C", .FreiGB = 15.4, .GroesseGB = 100}};
  auto b = pruefeTiefFuellstand(mit(t));
  EXPECT_EQ(b[0].Titel, "2 Laufwerke sind fast voll");
  EXPECT_EQ(b[0].Eintraege[1].ID, "lw::C");
  EXPECT_EQ(b[0].Eintraege[1].Text, "C:");
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "15 GB frei von 100 GB (15 %)");
  Sprache en("en");
  // Leaves just D, which switches the title to the singular. In English the percent sign follows
  // the number without a space.
  t.Laufwerke.pop_back();
  b = pruefeTiefFuellstand(mit(t));
  EXPECT_EQ(b[0].Titel, "1 drive is almost full");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "4 GB free of 100 GB (4%)");
}

TEST(TiefePruefungen, TrimNurNTFSOderOhneVorsatz) {
  // The value behind the NTFS entry decides, or the bare entry where no file system is named. A
  // setting of 1 that belongs to ReFS must not be picked up, not even when the NTFS entry has no
  // value of its own. The value must be exactly 1, so 10 does not count. Case and the spaces
  // around the equals sign are ignored, and a missing value or an error text means not turned off.
  struct Fall {
    std::string text;
    bool aus;
  } faelle[] = {
      {"NTFS DisableDeleteNotify = 1  (Disables TRIM) ReFS DisableDeleteNotify = 0  (Allows TRIM)", true},
      // ReFS alone off says nothing about the NTFS volumes.
      {"NTFS DisableDeleteNotify = 0  (Allows TRIM) ReFS DisableDeleteNotify = 1  (Disables TRIM)", false},
      {"ReFS DisableDeleteNotify = 1 NTFS DisableDeleteNotify = 0", false},
      {"NTFS DisableDeleteNotify ist derzeit nicht festgelegt. ReFS DisableDeleteNotify = 1", false},
      {"DisableDeleteNotify = 1", true},  // older Windows writes no prefix
      {"DisableDeleteNotify = 0", false},
      {"disabledeletenotify=1", true},
      {"NTFS DisableDeleteNotify = 10", false},
      {"NTFS DisableDeleteNotify = 1", true},
      {"Zugriff verweigert", false},
      {"", false},
      {"DisableDeleteNotify =", false},
  };
  // The raw text is streamed as the message, because all cases fail on this same line and could
  // not be told apart otherwise.
  for (const auto& f : faelle) EXPECT_EQ(trimAus(f.text), f.aus) << f.text;
}

TEST(TiefePruefungen, TrimBrauchtEineSSD) {
  WinTief t;
  t.TrimRoh = "NTFS DisableDeleteNotify = 1  (Disables TRIM) ReFS DisableDeleteNotify = 0";
  // Neither "HDD" nor "3" counts as an SSD, so the finding stays away although the text says that
  // TRIM is off. The first drive flagged "4" brings it out, and one such drive among others is
  // enough.
  t.Datentraeger = {{.Name = "HDD", .Art = "HDD"}, {.Name = "X", .Art = "3"}};
  EXPECT_TRUE(pruefeTiefTrim(mit(t)).empty());
  t.Datentraeger.push_back({.Name = "SSD", .Art = "4"});
  auto b = pruefeTiefTrim(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_trim:gelb"});
  EXPECT_EQ(b[0].Titel, "TRIM für SSDs ist abgeschaltet");
  EXPECT_EQ(b[0].Was, "Windows meldet „DisableDeleteNotify = 1“: gelöschte Bereiche werden der SSD nicht mitgeteilt.");
  // Only the command and the closing sentence are searched for, so the wording between them can
  // change without breaking the test.
  EXPECT_NE(b[0].Loesung.find("„fsutil behavior set DisableDeleteNotify 0“"), std::string::npos);
  EXPECT_NE(b[0].Loesung.find("OBS Quorva ändert das nicht selbst."), std::string::npos);
  // The media type is also accepted in words and in lower case. The silence that follows comes
  // from the NTFS value 0 and not from an unrecognised drive: the same "ssd" drive gives a finding
  // again further down.
  t.Datentraeger.back().Art = "ssd";
  t.TrimRoh = "NTFS DisableDeleteNotify = 0 ReFS DisableDeleteNotify = 1";
  EXPECT_TRUE(pruefeTiefTrim(mit(t)).empty());
  t.TrimRoh = "DisableDeleteNotify = 1";
  Sprache en("en");
  b = pruefeTiefTrim(mit(t));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "TRIM for SSDs is turned off");
  EXPECT_EQ(b[0].Was, "Windows reports “DisableDeleteNotify = 1”: deleted areas are not reported to the SSD.");
  // In the Windows edition the sentence names that product.
  std::string altArt = bau().produktArt, altSchalter = bau().internSchalter;
  // bau() hands out shared build data that other tests read too. The old values were copied above
  // and are put back straight after the call, before the result is compared.
  bau().internSchalter = "1";
  bau().produktArt = "windows";
  b = pruefeTiefTrim(mit(t));
  bau().internSchalter = altSchalter;
  bau().produktArt = altArt;
  EXPECT_NE(b[0].Loesung.find("Windows Quorva does not change this itself."), std::string::npos);
}

TEST(TiefePruefungen, RAM) {
  WinTief t;
  // A1 runs 800 MHz below its rating; A2 and B2 match their rating but sit at the base clocks for
  // types 26 and 34, shown as DDR4 and DDR5. B1 at 2666 is above that and gives nothing, and
  // neither does C, where 50 MHz less is tolerated. D checks that a huge gap does not overflow. So
  // A1, A2, B2 and D remain.
  t.RAMModule = {{.Platz = "DIMM_A1", .GB = 16, .Takt = 3200, .TaktAktiv = 2400, .Typ = 26, .Teil = "KF432"},
                 {.Platz = "DIMM_A2", .GB = 16, .Takt = 2400, .TaktAktiv = 2400, .Typ = 26},
                 {.Platz = "DIMM_B1", .GB = 16, .Takt = 2666, .TaktAktiv = 2666, .Typ = 26},
                 {.Platz = "DIMM_B2", .GB = 32, .Takt = 4800, .TaktAktiv = 4800, .Typ = 34, .Teil = "X"},
                 {.Platz = "C", .GB = 8, .Takt = 3200, .TaktAktiv = 3150, .Typ = 0},
                 {.Platz = "D", .GB = 8, .Takt = LLONG_MAX, .TaktAktiv = 1, .Typ = 0}};
  t.RAMPlaetze = 4;
  auto b = pruefeTiefRAM(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_ram_takt:info"});  // several modules: never "einzeln"
  ASSERT_EQ(b[0].Eintraege.size(), 4u);
  EXPECT_EQ(b[0].Eintraege[0].ID, "ram::DIMM_A1");
  // The part name is appended when there is one. A2 below has none, and its text ends at the size
  // without a trailing space.
  EXPECT_EQ(b[0].Eintraege[0].Text, "DIMM_A1 16 GB KF432");
  // A1 also runs at the DDR4 base clock of 2400 MHz. The gap to its rating takes precedence, so a
  // module gets one hint and not two.
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "läuft mit 2400 MHz, das Modul meldet 3200 MHz");
  EXPECT_EQ(b[0].Eintraege[1].Text, "DIMM_A2 16 GB");
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "DDR4 mit 2400 MHz (Grundtakt ohne Speicherprofil)");
  EXPECT_EQ(b[0].Eintraege[2].Hinweis, "DDR5 mit 4800 MHz (Grundtakt ohne Speicherprofil)");
  EXPECT_EQ(b[0].Eintraege[3].ID, "ram::D");
  EXPECT_EQ(b[0].Titel, "Arbeitsspeicher läuft vermutlich ohne Speicherprofil (XMP/EXPO)");

  // Rated and active clock agree at 3600, which rules out the clock finding and leaves the
  // single-module one alone.
  t.RAMModule = {{.Platz = "A2", .GB = 8, .Takt = 3600, .TaktAktiv = 3600, .Typ = 26}};
  b = pruefeTiefRAM(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_ram_einzeln:info"});
  EXPECT_EQ(b[0].Was, "Ein Modul mit 8 GB, das Mainboard hat 4 Steckplätze.");
  // With a single slot there is no place for a second module, so the advice would be pointless and
  // the check stays silent.
  t.RAMPlaetze = 1;
  EXPECT_TRUE(pruefeTiefRAM(mit(t)).empty());
  Sprache en("en");
  t.RAMPlaetze = 2;
  // 2133 against 3600 now brings the clock finding as well. Both can stand side by side, the clock
  // first.
  t.RAMModule[0].TaktAktiv = 2133;
  b = pruefeTiefRAM(mit(t));
  ASSERT_EQ(ids(b), (std::vector<std::string>{"tief_ram_takt:info", "tief_ram_einzeln:info"}));
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "runs at 2133 MHz, the module reports 3600 MHz");
  EXPECT_EQ(b[1].Titel, "Only one memory module installed");
  EXPECT_EQ(b[1].Was, "One module with 8 GB, the motherboard has 2 slots.");
}

TEST(TiefePruefungen, Temperatur) {
  WinTief t;
  t.TempLesbar = true;
  // The accepted range runs from 85 inclusive to 130 exclusive. 84.9 is too cool, while 130 and
  // -273.2 are dropped, which leaves Z2 and Z4. The "130 °C" expected below is therefore Z4 with
  // its 129.9 rounded, and not Z3.
  t.Temperaturen = {{"Z1", 84.9}, {"Z2", 85}, {"Z3", 130}, {"Z4", 129.9}, {"Z5", -273.2}};
  auto b = pruefeTiefTemperatur(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_temperatur:gelb"});
  ASSERT_EQ(b[0].Eintraege.size(), 2u);
  EXPECT_EQ(b[0].Eintraege[0].ID, "temp::Z2");
  EXPECT_EQ(b[0].Eintraege[0].Text, "85 °C");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Z2");
  EXPECT_EQ(b[0].Eintraege[1].Text, "130 °C");  // 129.9 written without decimals
  // The values are still in place and still hot. The readable flag alone decides whether they are
  // used.
  t.TempLesbar = false;
  EXPECT_TRUE(pruefeTiefTemperatur(mit(t)).empty());
}

TEST(TiefePruefungen, Treiber) {
  uhr::TestUhr u;
  // Turns months into days at 30.4 each and adds one day, so that a date lands just beyond the
  // given age and not on its edge: 40 months become 1217 days. The dates are counted back from u,
  // so the ages do not depend on the day the tests run.
  auto monate = [&](int m) { return vorTagen(u, static_cast<int>(m * 30.4 + 1)); };
  WinTief t;
  // Drivers are grouped by class and vendor without regard to case, and the newest of a group
  // counts. Intel's network driver is judged at 40 months, not 50, and Realtek's at 30, which is
  // still fine. For the SYSTEM class 47 months pass and 49 do not. The DISPLAY class is left out
  // however old, and a date with month 13 drops its driver. Four groups remain.
  t.Treiber = {
      {.Klasse = "NET", .Name = "Intel LAN alt", .Hersteller = "INTEL", .Version = "1.0", .Datum = monate(50)},
      {.Klasse = "net", .Name = "Intel LAN", .Hersteller = "Intel", .Version = "2.0", .Datum = monate(40)},
      {.Klasse = "NET", .Name = "Realtek WLAN", .Hersteller = "Realtek", .Version = "1", .Datum = monate(30)},
      {.Klasse = "NET", .Name = "Realtek alt", .Hersteller = "realtek", .Version = "0", .Datum = monate(60)},
      {.Klasse = "DISPLAY", .Name = "GPU", .Hersteller = "NVIDIA", .Version = "9", .Datum = monate(120)},
      {.Klasse = "SYSTEM", .Name = "Chipsatz", .Hersteller = "AMD", .Version = "3", .Datum = monate(47)},
      {.Klasse = "SYSTEM", .Name = "SMBus", .Hersteller = "Intel", .Version = "4", .Datum = monate(49)},
      {.Klasse = "MEDIA", .Name = "Audio", .Hersteller = "Realtek", .Version = "6.0", .Datum = "2017-13-01"},
      {.Klasse = "MEDIA", .Name = "Audio", .Hersteller = "C-Media", .Version = "5.0", .Datum = monate(37)},
      {.Klasse = "MEDIA", .Name = "Audio", .Hersteller = "B-Audio", .Version = "5.1", .Datum = monate(37)},
  };
  auto b = pruefeTiefTreiber(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_treiber:info"});
  EXPECT_EQ(b[0].Titel, "4 Treiber sind mehrere Jahre alt");
  ASSERT_EQ(b[0].Eintraege.size(), 4u);
  // Class order first, then the text; the newest driver of a vendor decides.
  EXPECT_EQ(b[0].Eintraege[0].ID, "treiber::Netzwerk: Intel");
  // 1217 days are about 3.3 years, and the text gives whole years rounded down.
  EXPECT_EQ(b[0].Eintraege[0].Text, "Netzwerk: Intel, 3 Jahre alt");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "neuester Treiber 2.0 vom " + monate(40) + " (Intel LAN)");
  EXPECT_EQ(b[0].Eintraege[1].ID, "treiber::Audio: B-Audio");
  EXPECT_EQ(b[0].Eintraege[2].ID, "treiber::Audio: C-Media");
  EXPECT_EQ(b[0].Eintraege[3].ID, "treiber::Chipsatz: Intel");
  Sprache en("en");
  // Keeps the two Intel network drivers. They form one group, so the title is in the singular
  // although two drivers are in the facts.
  t.Treiber.resize(2);
  b = pruefeTiefTreiber(mit(t));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "1 driver is several years old");
  EXPECT_EQ(b[0].Eintraege[0].Text, "Network: Intel, 3 years old");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "newest driver 2.0 from " + monate(40) + " (Intel LAN)");
}

TEST(TiefePruefungen, Update) {
  uhr::TestUhr u;
  WinTief t;
  t.LetztesUpdateKB = "KB5032190";
  // At 30.4 days a month, 62 days are 2.04 months and reach the limit of two, while the 59 days
  // tried below are 1.94 and stay silent.
  t.LetztesUpdate = vorTagen(u, 62);  // two months and a day or so
  auto b = pruefeTiefUpdate(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_update:gelb"});
  EXPECT_EQ(b[0].Bereich, "Windows");
  EXPECT_EQ(b[0].Titel, "Letztes Windows-Update vor 2 Monaten");
  EXPECT_EQ(b[0].Was, "Das jüngste installierte Update ist KB5032190 vom " + t.LetztesUpdate + ".");
  t.LetztesUpdate = vorTagen(u, 59);
  EXPECT_TRUE(pruefeTiefUpdate(mit(t)).empty());
  // Empty, written the German way, or a day that the calendar does not have: a date that cannot be
  // read gives no finding instead of a guessed age.
  for (const char* unlesbar : {"", "14.11.2023", "2023-02-30"}) {
    t.LetztesUpdate = unlesbar;
    EXPECT_TRUE(pruefeTiefUpdate(mit(t)).empty()) << unlesbar;
  }
  Sprache en("en");
  // 365 days divided by 30.4 are just over 12, so the title says 12 months.
  t.LetztesUpdate = vorTagen(u, 365);
  b = pruefeTiefUpdate(mit(t));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Last Windows update 12 months ago");
  EXPECT_EQ(b[0].Was, "The most recent installed update is KB5032190 from " + t.LetztesUpdate + ".");
}

TEST(TiefePruefungen, Ereignisse) {
  WinTief t;
  t.EreignisseLesbar = true;
  // The two ntfs groups must merge: 2 + 3 = 5 entries, dated by the newer of the two. The WHEA
  // details hold event 19 twice and event 47 with an empty text, to test how the entry IDs are
  // numbered. The groups cover the five kinds of finding that the check can tell apart here.
  t.Ereignisse = {
      {.Art = "whea", .Anzahl = 4, .Letztes = "2026-12-01 21:14", .Ids = "19,47",
       .Details = {{19, "Korrigierter Fehler", 3, "2026-12-01 21:14"}, {47, "", 1, "2026-11-30 10:00"},
                   {19, "Anderer Text", 1, "2026-11-29 08:00"}}},
      {.Art = "ntfs", .Anzahl = 2, .Letztes = "2026-12-03 10:00", .Ids = "55"},
      {.Art = "ntfs", .Anzahl = 3, .Letztes = "2026-11-02 10:00", .Ids = "55"},
      {.Art = "kernelpower", .Anzahl = 2, .Letztes = "2026-12-10 23:02", .Ids = "41",
       .Details = {{41, "Neustart ohne Herunterfahren", 2, "2026-12-10 23:02"}}},
      {.Art = "bluescreen", .Anzahl = 1, .Letztes = "2026-12-11 12:00", .Ids = "1001",
       .Details = {{1001, "Bugcheck 0x116", 1, "2026-12-11 12:00"}}},
      {.Art = "gpu", .Anzahl = 5, .Letztes = "2026-12-12 20:00", .Ids = "4101"},
  };
  auto b = pruefeTiefEreignisse(mit(t));
  ASSERT_EQ(ids(b), (std::vector<std::string>{"tief_whea:rot", "tief_datentraegerfehler:rot", "tief_kernelpower:gelb",
                                              "tief_bluescreen:gelb", "tief_gpu_reset:gelb"}));
  EXPECT_EQ(b[0].Titel, "Windows hat Hardware-Fehler protokolliert (WHEA)");
  EXPECT_EQ(b[0].Was, "4 Einträge im Windows-Ereignisprotokoll der letzten 30 Tage, zuletzt am 2026-12-01 21:14.");
  ASSERT_EQ(b[0].Eintraege.size(), 2u);  // the group with an empty text gives none
  EXPECT_EQ(b[0].Eintraege[0].ID, "whea-19-0");
  EXPECT_EQ(b[0].Eintraege[0].Text, "3× Ereignis 19, zuletzt 2026-12-01 21:14");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Korrigierter Fehler");
  // The last number does not follow the position in Details, where this one stands third. The
  // skipped group with the empty text leaves no gap, so the result is 1 and not 2.
  EXPECT_EQ(b[0].Eintraege[1].ID, "whea-19-1");
  EXPECT_EQ(b[1].Was, "5 Einträge von „disk“ oder „Ntfs“ in den letzten 30 Tagen, zuletzt am 2026-12-03 10:00.");
  // No details were given for these groups, so the finding consists of its texts alone.
  EXPECT_TRUE(b[1].Eintraege.empty());
  EXPECT_EQ(b[2].Titel, "Der PC ist 2-mal hart ausgegangen (Kernel-Power 41)");
  ASSERT_EQ(b[2].Eintraege.size(), 1u);
  EXPECT_EQ(b[2].Eintraege[0].ID, "kernelpower-41-0");
  EXPECT_EQ(b[3].Titel, "1 Bluescreen in den letzten 30 Tagen");
  EXPECT_EQ(b[3].Was, "1 Eintrag im Windows-Ereignisprotokoll der letzten 30 Tage, zuletzt am 2026-12-11 12:00.");
  EXPECT_EQ(b[3].Bereich, "Windows");
  // The blue screen group does carry a detail, yet unlike WHEA and Kernel-Power it gets no entry
  // for it.
  EXPECT_TRUE(b[3].Eintraege.empty());
  EXPECT_EQ(b[4].Titel, "Der Grafiktreiber ist 5-mal abgestürzt");
  EXPECT_EQ(b[4].Bereich, "Hardware");

  // Index 3 is the first kernelpower group and is lowered to 1. The one appended next adds 2,
  // which lifts the sum to 3 and the severity from yellow to red, and its later date becomes the
  // one shown.
  t.Ereignisse[3].Anzahl = 1;
  t.Ereignisse.push_back({.Art = "kernelpower", .Anzahl = 2, .Letztes = "2026-12-13 01:00"});
  // Swaps the grammar against the first half: blue screens now need the plural, and the graphics
  // driver the singular "once".
  t.Ereignisse[4].Anzahl = 2;
  t.Ereignisse[5].Anzahl = 1;
  Sprache en("en");
  b = pruefeTiefEreignisse(mit(t));
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].Titel, "Windows has logged hardware errors (WHEA)");
  EXPECT_EQ(b[0].Eintraege[0].Text, "3× event 19, last 2026-12-01 21:14");
  EXPECT_EQ(b[1].Was, "5 entries from “disk” or “Ntfs” in the last 30 days, most recently on 2026-12-03 10:00.");
  EXPECT_EQ(b[2].Stufe, "rot");  // 1 + 2 hard shutdowns
  EXPECT_EQ(b[2].Titel, "The PC went off hard 3 times (Kernel-Power 41)");
  EXPECT_EQ(b[2].Was, "3 entries in the Windows event log of the last 30 days, most recently on 2026-12-13 01:00.");
  EXPECT_EQ(b[3].Titel, "2 blue screens in the last 30 days");
  EXPECT_EQ(b[4].Titel, "The graphics driver crashed once");

  // The groups are still filled in, but an event log that was not read must not lead to findings.
  t.EreignisseLesbar = false;
  EXPECT_TRUE(pruefeTiefEreignisse(mit(t)).empty());
}

TEST(TiefePruefungen, EreignisZaehlerLaufenNichtUeber) {
  WinTief t;
  t.EreignisseLesbar = true;
  // disk and ntfs are added together, so the sum would pass the top of the range twice. It has to
  // stay at the largest value instead of wrapping to a negative one, which would hide the finding.
  // Negative counts for gpu give nothing.
  t.Ereignisse = {{.Art = "disk", .Anzahl = LLONG_MAX}, {.Art = "ntfs", .Anzahl = LLONG_MAX},
                  {.Art = "ntfs", .Anzahl = 5}, {.Art = "gpu", .Anzahl = LLONG_MIN},
                  {.Art = "gpu", .Anzahl = -1}};
  auto b = pruefeTiefEreignisse(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_datentraegerfehler:rot"});
  // The largest value has exactly 19 digits, so the comparison covers the number and leaves the
  // rest of the sentence open.
  EXPECT_EQ(b[0].Was.substr(0, 19), "9223372036854775807");
}

TEST(TiefePruefungen, DNS) {
  struct Fall {
    std::optional<bool> ok;
    std::optional<long long> ms;
    std::string erwartet;
  } faelle[] = {
      {true, 299, ""},          {true, 300, "tief_dns:info"}, {std::nullopt, 300, "tief_dns:info"},
      {false, 5, "tief_dns:gelb"}, {false, std::nullopt, "tief_dns:gelb"}, {std::nullopt, std::nullopt, ""},
      {true, std::nullopt, ""},
  };
  for (const auto& f : faelle) {
    WinTief t;
    t.DNSOk = f.ok;
    t.DNSMs = f.ms;
    auto b = pruefeTiefNetz(mit(t));
    EXPECT_EQ(ids(b), f.erwartet.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.erwartet});
  }
  WinTief t;
  t.DNS = {"1.1.1.1", "192.168.178.1"};
  t.DNSOk = true;
  t.DNSMs = 412;
  auto b = pruefeTiefNetz(mit(t));
  EXPECT_EQ(b[0].Bereich, "Netzwerk");
  EXPECT_EQ(b[0].Titel, "Namensauflösung (DNS) ist langsam: 412 ms");
  EXPECT_EQ(b[0].Was,
            "Die Anfrage nach „twitch.tv“ brauchte 412 ms. Eingetragene DNS-Server: 1.1.1.1, 192.168.178.1. "
            "Einzelmessung.");
  EXPECT_EQ(b[0].Loesung, "Nochmal prüfen. Bleibt es langsam, im Router einen anderen DNS-Server eintragen.");
  // The 412 ms stay in the facts. The failure takes precedence, and the time disappears from both
  // title and text.
  t.DNSOk = false;
  b = pruefeTiefNetz(mit(t));
  EXPECT_EQ(b[0].Titel, "Namensauflösung (DNS) hat nicht geantwortet");
  EXPECT_EQ(b[0].Was, "Die Anfrage nach „twitch.tv“ schlug fehl. Eingetragene DNS-Server: 1.1.1.1, 192.168.178.1.");
  Sprache en("en");
  b = pruefeTiefNetz(mit(t));
  EXPECT_EQ(b[0].Bereich, "Network");
  EXPECT_EQ(b[0].Titel, "Name resolution (DNS) did not answer");
  EXPECT_EQ(b[0].Was, "The query for “twitch.tv” failed. Configured DNS servers: 1.1.1.1, 192.168.178.1.");
  t.DNSOk = true;
  b = pruefeTiefNetz(mit(t));
  EXPECT_EQ(b[0].Titel, "Name resolution (DNS) is slow: 412 ms");
  EXPECT_EQ(b[0].Was,
            "The query for “twitch.tv” took 412 ms. Configured DNS servers: 1.1.1.1, 192.168.178.1. Single "
            "measurement.");
}

TEST(TiefePruefungen, Pings) {
  // Starts from empty facts on each call, so no DNS values are present and any finding from the
  // shared network check must stem from the pings.
  auto pinge = [](std::vector<WinTief::Ping> p) {
    WinTief t;
    t.Pings = std::move(p);
    return pruefeTiefNetz(mit(t));
  };
  auto router = [](long long an, double mittel) {
    return WinTief::Ping{.Ziel = "192.168.178.1", .Art = "router", .Gesendet = 20, .Angekommen = an,
                         .MittelMs = mittel, .MaxMs = 48};
  };
  // 2 of 20 packets are lost, 10 percent, which is red; 1 of 20 further down is 5 percent and
  // yellow. The average of 30 ms would count as slow, but a target with loss does not get the
  // slowness finding on top.
  auto b = pinge({router(18, 30)});
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_paketverlust_router:rot"});
  EXPECT_EQ(b[0].Titel, "Paketverlust schon bis zum Router: 10 %");
  EXPECT_EQ(b[0].Was, "2 von 20 Testpaketen an 192.168.178.1 kamen nicht zurück. Kurzmessung über etwa 3 Sekunden.");
  // The leading space in the searched text shows that this sentence is appended to another one for
  // the router case.
  EXPECT_NE(b[0].Warum.find(" Der Verlust entsteht schon im eigenen Heimnetz"), std::string::npos);
  EXPECT_EQ(b[0].Loesung,
            "Netzwerkkabel statt WLAN benutzen, Kabel und Stecker prüfen, einen anderen Router-Anschluss probieren.");
  EXPECT_EQ(ids(pinge({router(19, 30)})), std::vector<std::string>{"tief_paketverlust_router:gelb"});
  // Without loss the average is judged: 12.4 ms is slow and 9.9 ms is not. The title rounds to
  // whole milliseconds, while the text keeps one decimal, with a comma in German and a point in
  // English.
  b = pinge({router(20, 12.4)});
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_router_langsam:info"});
  EXPECT_EQ(b[0].Titel, "Der eigene Router antwortet langsam: 12 ms");
  EXPECT_EQ(b[0].Was, "Mittel 12,4 ms, höchstens 48 ms bis 192.168.178.1. Per Kabel sind 1 bis 2 ms üblich.");
  EXPECT_TRUE(pinge({router(20, 9.9)}).empty());
  EXPECT_TRUE(pinge({router(0, 0)}).empty());  // no answer at all: nothing here
  // More answers than requests is no loss.
  EXPECT_EQ(ids(pinge({router(21, 30)})), std::vector<std::string>{"tief_router_langsam:info"});

  // 3 of 20 lost are 15 percent. The healthy router sent along adds nothing, so a finding is tied
  // to its own target.
  WinTief::Ping netz{.Ziel = "1.1.1.1", .Art = "internet", .Gesendet = 20, .Angekommen = 17, .MittelMs = 90, .MaxMs = 300};
  b = pinge({router(20, 1), netz});
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_paketverlust_internet:rot"});
  EXPECT_EQ(b[0].Titel, "Paketverlust zum Internet: 15 %");
  EXPECT_EQ(b[0].Loesung, "Nochmal messen. Bleibt es, den Router neu starten und beim Anbieter die Leitung prüfen lassen.");
  netz.Angekommen = 20;
  EXPECT_TRUE(pinge({netz}).empty());  // a slow internet target is no router
  // No answer at all is not read as 100 percent loss, because the target may simply ignore pings.
  // The unreadable-areas check reports that case for the internet target.
  netz.Angekommen = 0;
  EXPECT_TRUE(pinge({netz}).empty());
  // Extreme counts are only numbers.
  EXPECT_EQ(pinge({{.Art = "internet", .Gesendet = LLONG_MAX, .Angekommen = 1}}).size(), 1u);
  EXPECT_TRUE(pinge({{.Art = "internet", .Gesendet = LLONG_MIN, .Angekommen = LLONG_MIN}}).empty());

  Sprache en("en");
  // Two router measurements, one with loss and one slow, give both findings. Loss therefore
  // suppresses the slowness of its own measurement and not of another one.
  b = pinge({router(18, 30), router(20, 12.4)});
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Titel, "Packet loss already up to the router: 10%");
  EXPECT_EQ(b[0].Was, "2 of 20 test packets to 192.168.178.1 did not come back. Short measurement over about 3 seconds.");
  EXPECT_EQ(b[0].Loesung, "Use a network cable instead of Wi-Fi, check cable and plugs, try another router port.");
  EXPECT_EQ(b[1].Titel, "Your own router answers slowly: 12 ms");
  EXPECT_EQ(b[1].Was, "Average 12.4 ms, at most 48 ms to 192.168.178.1. By cable 1 to 2 ms is usual.");
  b = pinge({{.Ziel = "1.1.1.1", .Art = "internet", .Gesendet = 20, .Angekommen = 19}});
  EXPECT_EQ(b[0].Titel, "Packet loss to the internet: 5%");
  EXPECT_EQ(b[0].Loesung, "Measure again. If it persists, restart the router and have the provider check the line.");
}

TEST(TiefePruefungen, DiensteUndAufgaben) {
  WinTief t;
  // Eleven services are one below the limit. The twelfth, added next, triggers the finding, and it
  // then lists all twelve and not just the last.
  for (int i = 0; i < 11; ++i)
    t.Dienste.push_back({"Dienst" + std::to_string(i), "Dienst " + std::to_string(i), "C:\\Programme\\d.exe"});
  EXPECT_TRUE(pruefeTiefDienste(mit(t)).empty());
  t.Dienste.push_back({"RGB", "RGB Fusion", "C:\\RGB\\rgb.exe"});
  auto b = pruefeTiefDienste(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_dienste:info"});
  EXPECT_EQ(b[0].Titel, "12 Hintergrunddienste von Programmen laufen");
  EXPECT_EQ(b[0].Was, "Diese laufenden Dienste gehören nicht zu Windows selbst:");
  ASSERT_EQ(b[0].Eintraege.size(), 12u);
  EXPECT_EQ(b[0].Eintraege[11].ID, "dienst::RGB");
  EXPECT_EQ(b[0].Eintraege[11].Text, "RGB Fusion");
  EXPECT_EQ(b[0].Eintraege[11].Hinweis, "C:\\RGB\\rgb.exe");
  EXPECT_FALSE(b[0].Eintraege[11].Vorgewaehlt);

  // Counts tasks that have a logon or boot trigger. C has it as the second item of a
  // comma-separated list, and D in lower case. "Täglich" starts by the clock alone and does not
  // count, so these five tasks give four, one below the limit.
  t.Aufgaben = {{"A", "\\", "MSFT_TaskLogonTrigger"}, {"B", "\\Hersteller\\", "MSFT_TaskBootTrigger"},
                {"C", "\\", "MSFT_TaskDailyTrigger,MSFT_TaskLogonTrigger"}, {"D", "\\", "msft_tasklogontrigger"},
                {"Täglich", "\\", "MSFT_TaskDailyTrigger"}};
  EXPECT_TRUE(pruefeTiefAufgaben(mit(t)).empty());  // four with logon or boot
  t.Aufgaben.push_back({"E", "\\X\\", "MSFT_TaskBootTrigger"});
  b = pruefeTiefAufgaben(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_aufgaben:info"});
  EXPECT_EQ(b[0].Titel, "5 geplante Aufgaben starten Programme beim Anmelden");
  // Six tasks are in the facts now, but the daily one is left out of the entries as well as out of
  // the count.
  ASSERT_EQ(b[0].Eintraege.size(), 5u);
  // The ID joins path and name directly. The path already ends in a backslash, so the same task
  // name in two folders still gives two different IDs.
  EXPECT_EQ(b[0].Eintraege[1].ID, "aufgabe::\\Hersteller\\B");
  EXPECT_EQ(b[0].Eintraege[1].Text, "B");
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "\\Hersteller\\");
  Sprache en("en");
  EXPECT_EQ(pruefeTiefAufgaben(mit(t))[0].Titel, "5 scheduled tasks start programs at sign-in");
  EXPECT_EQ(pruefeTiefDienste(mit(t))[0].Titel, "12 background services from programs are running");
}

TEST(TiefePruefungen, Defender) {
  WinTief t;
  t.DefenderLesbar = true;
  t.Echtzeit = false;
  // Day 0 is accepted as a scheduled day, and minutes count from midnight: 1110 is 18 times 60
  // plus 30, hence 18:30.
  t.ScanTag = 0;
  t.ScanMinute = 1110;
  // Both names stand for the scanner that comes with Windows, so they do not count as another one
  // and the two Defender findings remain.
  t.Virenscanner = {"Windows Defender", "Microsoft Defender Antivirus"};
  auto b = pruefeTiefDefender(mit(t));
  ASSERT_EQ(ids(b), (std::vector<std::string>{"tief_echtzeitschutz:gelb", "tief_scanzeit:info"}));
  EXPECT_EQ(b[0].Titel, "Der Echtzeitschutz von Windows ist aus");
  EXPECT_EQ(b[1].Titel, "Der geplante Virenscan läuft abends um 18:30 Uhr");
  // Another active scanner changes the whole result: real-time protection being off is then
  // expected, and the Defender schedule no longer matters. One finding replaces the two.
  t.Virenscanner.push_back("Avast Antivirus");
  t.Virenscanner.push_back("Bitdefender");  // a "defender" in the name is no other scanner
  b = pruefeTiefDefender(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_virenscanner:info"});
  EXPECT_EQ(b[0].Was, "Gefunden: Avast Antivirus.");

  struct Fall {
    long long tag, minute;
    std::string titel;  // "" = no finding
  } faelle[] = {
      {0, 1110, "18:30"}, {8, 1080, ""}, {3, 1439, "23:59"}, {0, 1020, ""}, {0, 1080, "18:00"},
      {0, 1440, ""},      {0, -1, ""},   {0, LLONG_MAX, ""},  {0, LLONG_MIN, ""},
  };
  for (const auto& f : faelle) {
    // DefenderLesbar is not set here, yet findings are expected. The schedule is judged by its own
    // two values and does not depend on that flag.
    WinTief s;
    s.ScanTag = f.tag;
    s.ScanMinute = f.minute;
    b = pruefeTiefDefender(mit(s));
    if (f.titel.empty()) {
      EXPECT_TRUE(b.empty()) << f.minute;
    } else {
      ASSERT_EQ(b.size(), 1u) << f.minute;
      EXPECT_EQ(b[0].Titel, "Der geplante Virenscan läuft abends um " + f.titel + " Uhr");
    }
  }
  WinTief s;
  s.ScanMinute = 1200;
  EXPECT_TRUE(pruefeTiefDefender(mit(s)).empty());  // no day: no schedule known
  s.Echtzeit = false;  // unreadable Defender: its value says nothing
  // Day 8 silences the schedule at minute 1200. If a finding came now, it could only be from the
  // real-time value that is to be ignored.
  s.ScanTag = 8;
  EXPECT_TRUE(pruefeTiefDefender(mit(s)).empty());

  Sprache en("en");
  // Several other scanners are joined by commas in the order of the facts.
  t.Virenscanner = {"Avast Antivirus", "Kaspersky"};
  b = pruefeTiefDefender(mit(t));
  EXPECT_EQ(b[0].Titel, "A virus scanner other than the Windows one is active");
  EXPECT_EQ(b[0].Was, "Found: Avast Antivirus, Kaspersky.");
  // An empty list means that no other scanner is reported, so both Defender findings return.
  t.Virenscanner.clear();
  b = pruefeTiefDefender(mit(t));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Titel, "Windows real-time protection is off");
  EXPECT_EQ(b[0].Was,
            "Microsoft Defender is currently not checking files when opened, and no other virus scanner is reported.");
  EXPECT_EQ(b[1].Titel, "The scheduled virus scan runs in the evening at 18:30");
}

TEST(TiefePruefungen, Startoptionen) {
  // The word "identifier" or "bezeichner", in any case, marks real output. Error messages and
  // empty text lack it, which is how a refused query is told from a configuration without special
  // options.
  EXPECT_TRUE(bcdLesbar("Windows Boot Loader identifier {current}"));
  EXPECT_TRUE(bcdLesbar("Windows-Startladeprogramm BEZEICHNER {current}"));
  EXPECT_FALSE(bcdLesbar("The boot configuration data store could not be opened. Access is denied."));
  EXPECT_FALSE(bcdLesbar(""));
  EXPECT_TRUE(bcdAn("identifier {current} useplatformclock Yes", "useplatformclock"));
  // Any white space may separate option and value, including a tab or a line break, and the German
  // "Ja" means the same as "Yes".
  EXPECT_TRUE(bcdAn("bezeichner {current}\tuseplatformclock\r\nJa", "useplatformclock"));
  EXPECT_FALSE(bcdAn("identifier {current} useplatformclock No", "useplatformclock"));
  // The first occurrence decides, so a later Yes does not override the No.
  EXPECT_FALSE(bcdAn("identifier {current} useplatformclock No useplatformclock Yes", "useplatformclock"));
  // An option at the very end has no value behind it. That counts as not set, and the search must
  // not run past the end of the text.
  EXPECT_FALSE(bcdAn("identifier {current} useplatformclock", "useplatformclock"));
  // The option has to match as a whole word; a longer name that merely begins with it is something
  // else.
  EXPECT_FALSE(bcdAn("identifier useplatformclockx Yes", "useplatformclock"));

  WinTief t;
  t.BCDRoh = "Windows Boot Loader ------------------- identifier {current} useplatformclock Yes "
             "disabledynamictick Yes";
  auto b = pruefeTiefZeitgeber(mit(t));
  ASSERT_EQ(ids(b), (std::vector<std::string>{"tief_hpet:gelb", "tief_dynamictick:info"}));
  EXPECT_EQ(b[0].Was, "In den Startoptionen steht „useplatformclock Yes“.");
  EXPECT_EQ(b[1].Titel, "Startoption „disabledynamictick“ ist gesetzt");
  // Both options say Yes, but without the identifier the text is not taken as boot configuration.
  // The timer check stays silent and the area is reported as unread instead, so the gap remains
  // visible.
  t.BCDRoh = "useplatformclock Yes disabledynamictick Yes";  // an error text would have no identifier
  EXPECT_TRUE(pruefeTiefZeitgeber(mit(t)).empty());
  auto n = pruefeTiefNichtLesbar(mit(t));
  ASSERT_EQ(n.size(), 1u);
  // Searched by ID and not by index, because these facts leave other areas unread as well and
  // several entries come back.
  EXPECT_NE(std::find_if(n[0].Eintraege.begin(), n[0].Eintraege.end(),
                         [](const analyse::Eintrag& e) { return e.ID == "nichtlesbar::bcd"; }),
            n[0].Eintraege.end());
  Sprache en("en");
  t.BCDRoh = "identifier {current} useplatformclock Yes";
  b = pruefeTiefZeitgeber(mit(t));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Windows is forced onto the slow HPET timer");
  EXPECT_EQ(b[0].Was, "The boot options contain “useplatformclock Yes”.");
}

TEST(TiefePruefungen, AutoHDR) {
  // Case and spaces around the equals sign do not matter, and the wanted setting may stand behind
  // others in the list.
  EXPECT_TRUE(dxAn("SwapEffectUpgradeEnable=1;AutoHDREnable = 1;", "AutoHDREnable"));
  EXPECT_FALSE(dxAn("AutoHDREnable=0;", "AutoHDREnable"));
  EXPECT_TRUE(dxAn("autohdrenable=1", "AutoHDREnable"));
  WinTief t;
  t.DXEinstellung = "AutoHDREnable=1;VRROptimizeEnable = 1;";
  auto b = pruefeTiefAnzeige(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_autohdr:info"});
  EXPECT_EQ(b[0].Was,
            "In den Grafikeinstellungen von Windows ist „Auto-HDR“ an. Außerdem ist „Variable Aktualisierungsrate“ "
            "für Fensterspiele eingeschaltet.");
  // The second sentence depends on the refresh rate setting. With 0 it has to vanish together with
  // the space before it.
  t.DXEinstellung = "AutoHDREnable=1;VRROptimizeEnable=0;";
  EXPECT_EQ(pruefeTiefAnzeige(mit(t))[0].Was, "In den Grafikeinstellungen von Windows ist „Auto-HDR“ an.");
  // The refresh rate setting on its own gives no finding; it merely adds to the one about Auto
  // HDR.
  t.DXEinstellung = "AutoHDREnable=0;VRROptimizeEnable=1;";
  EXPECT_TRUE(pruefeTiefAnzeige(mit(t)).empty());
  Sprache en("en");
  t.DXEinstellung = "AutoHDREnable=1;VRROptimizeEnable=1;";
  b = pruefeTiefAnzeige(mit(t));
  EXPECT_EQ(b[0].Titel, "Auto HDR is turned on in Windows");
  EXPECT_EQ(b[0].Was,
            "In the Windows graphics settings “Auto HDR” is on. In addition “Variable refresh rate” for windowed "
            "games is turned on.");
}

TEST(TiefePruefungen, NichtLesbar) {
  // Starts from facts with every area read, so exactly the two flags cleared next account for the
  // title's count.
  WinTief t = ruhig();
  t.SmartLesbar = false;
  t.TempLesbar = false;
  auto b = pruefeTiefNichtLesbar(mit(t));
  ASSERT_EQ(ids(b), std::vector<std::string>{"tief_nicht_lesbar:info"});
  EXPECT_EQ(b[0].Titel, "2 Bereiche konnten nicht geprüft werden");
  EXPECT_EQ(b[0].Was, "Diese Werte hat Windows nicht herausgegeben. Sie sind damit ungeprüft, nicht in Ordnung:");
  EXPECT_NE(b[0].Loesung.find("Windows Quorva"), std::string::npos);

  WinTief leer;  // nothing read at all
  // Neither target answers, but the expected list has a line for the internet alone. A silent
  // router is reported nowhere.
  leer.Pings = {{.Ziel = "192.168.1.1", .Art = "router", .Gesendet = 20, .Angekommen = 0},
                {.Ziel = "1.1.1.1", .Art = "internet", .Gesendet = 20, .Angekommen = 0}};
  b = pruefeTiefNichtLesbar(mit(leer));
  ASSERT_EQ(b.size(), 1u);
  std::vector<std::string> eintraege;
  for (const auto& e : b[0].Eintraege) {
    eintraege.push_back(e.ID + "=" + e.Text);
    EXPECT_TRUE(e.Hinweis.empty());
  }
  // The order is fixed, and each entry stands for one source. Facts that are merely empty, such as
  // drives, drivers or memory modules, get no entry here.
  EXPECT_EQ(eintraege,
            (std::vector<std::string>{
                "nichtlesbar::smart=SMART-Werte der Laufwerke (Temperatur, Verschleiß, Fehlerzähler)",
                "nichtlesbar::temp=Temperaturen vom Mainboard",
                "nichtlesbar::ereignisse=Windows-Ereignisprotokoll (Hardware-Fehler, harte Abschaltungen, "
                "Datenträgerfehler)",
                "nichtlesbar::bcd=Startoptionen (Zeitgeber)", "nichtlesbar::defender=Zustand des Virenschutzes",
                "nichtlesbar::ping=Paketverlust zum Internet (das Testziel antwortet nicht auf Ping)"}));
  EXPECT_TRUE(pruefeTiefNetz(mit(leer)).empty());  // and no loss finding for it
  leer.Virenscanner = {"Avast"};  // another scanner reported: the state of protection is known
  // The defender entry goes and the other five stay, although the Defender itself is still unread.
  EXPECT_EQ(pruefeTiefNichtLesbar(mit(leer))[0].Eintraege.size(), 5u);

  Sprache en("en");
  // Temperatures count as read again, which leaves the drive values as the one unread area and so
  // tests the singular.
  t.TempLesbar = true;
  b = pruefeTiefNichtLesbar(mit(t));
  EXPECT_EQ(b[0].Titel, "1 area could not be checked");
  EXPECT_EQ(b[0].Eintraege[0].Text, "SMART values of the drives (temperature, wear, error counters)");
  EXPECT_EQ(b[0].Was, "Windows did not hand out these values. They are therefore unchecked, not fine:");
  b = pruefeTiefNichtLesbar(mit(leer));
  EXPECT_EQ(b[0].Titel, "5 areas could not be checked");
}

// The facts file of a PC with many problems, through every deep check in the
// order the list runs them.
TEST(TiefePruefungen, FaktenDateiDurchAlleTiefenPruefungen) {
  std::string alt = bau().internSchalter;
  // The switch is on just while the facts are read, and f lives only for that inner block. The old
  // value is back before the ASSERT, because a failing ASSERT leaves the test at once and would
  // otherwise carry the changed switch into later tests.
  bau().internSchalter = "1";
  std::optional<WinTief> t;
  {
    test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::string(QUORVA_FIXTURES) + "/windows/wintief.json"};
    t = LeseWinTief();
  }
  bau().internSchalter = alt;
  ASSERT_TRUE(t);
  Kontext k = mit(*t);
  std::vector<Befund> befunde;
  for (Pruefung p : alle)
    for (auto& b : p(k)) befunde.push_back(std::move(b));
  // The sequence follows from alle and from the order inside each check. The checks on fixed
  // indexes further down count on it: 2 is the fill level, 7 the drivers and 10 the disk errors. A
  // new finding in the fixture shifts them.
  EXPECT_EQ(ids(befunde),
            (std::vector<std::string>{
                "tief_smart_krank:rot", "tief_smart_warnung:gelb", "tief_fuellstand:rot", "tief_trim:gelb",
                "tief_ram_takt:info", "tief_ram_einzeln:info", "tief_temperatur:gelb", "tief_treiber:info",
                "tief_update:gelb", "tief_whea:rot", "tief_datentraegerfehler:rot", "tief_kernelpower:gelb",
                "tief_dns:info", "tief_router_langsam:info", "tief_echtzeitschutz:gelb", "tief_scanzeit:info",
                "tief_hpet:gelb", "tief_autohdr:info", "tief_nicht_lesbar:info"}));
  // Rules that hold for each deep finding: nothing can be fixed, preselected, opened or pressed,
  // and no finding claims to come from a log. All four texts must be filled, so a forgotten
  // translation or explanation is caught here. The ID is printed because the loop does not show
  // which finding failed.
  for (const Befund& b : befunde) {
    EXPECT_FALSE(b.Behebbar) << b.ID;
    EXPECT_FALSE(b.Vorgewaehlt) << b.ID;
    EXPECT_FALSE(b.AusLog) << b.ID;
    EXPECT_TRUE(b.Link.empty()) << b.ID;
    EXPECT_TRUE(b.Knopf.empty()) << b.ID;
    EXPECT_TRUE(b.Aenderungen.empty()) << b.ID;
    EXPECT_FALSE(b.Titel.empty() || b.Was.empty() || b.Warum.empty() || b.Loesung.empty()) << b.ID;
    for (const auto& e : b.Eintraege) EXPECT_FALSE(e.Vorgewaehlt) << b.ID;
  }
  EXPECT_EQ(befunde[2].Eintraege.size(), 2u);  // C: and D: both nearly full
  EXPECT_EQ(befunde[7].Eintraege.size(), 3u);  // network, audio and chipset; the graphics driver is not judged
  EXPECT_TRUE(befunde[10].Was.starts_with("5 Einträge von „disk“ oder „Ntfs“")) << befunde[10].Was;
}

// The deep checks stand at places 20 to 34 of the internal builds' list, in
// the order above, and run there on the deep facts of the context.
TEST(TiefePruefungen, StehenAnIhrenPlaetzenDerListe) {
  std::string alt = bau().internSchalter;
  bau().internSchalter = "1";
  // The list is built while the switch is on and kept as a separate value, so the switch can go
  // back before the first ASSERT.
  auto liste = windowsPruefungen();
  bau().internSchalter = alt;
  ASSERT_EQ(liste.size(), 34u);
  constexpr std::string_view namen[] = {
      "pruefeTiefSmart",     "pruefeTiefFuellstand", "pruefeTiefTrim",       "pruefeTiefRAM",
      "pruefeTiefTemperatur", "pruefeTiefTreiber",   "pruefeTiefUpdate",     "pruefeTiefEreignisse",
      "pruefeTiefNetz",      "pruefeTiefDienste",    "pruefeTiefAufgaben",   "pruefeTiefDefender",
      "pruefeTiefZeitgeber", "pruefeTiefAnzeige",    "pruefeTiefNichtLesbar"};
  // Place 20 is index 19, so index 19 + i belongs to entry i of both tables. The number 15 is the
  // length of alle and of namen and has to change with them.
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(liste[19 + i].id, namen[i]);
    // Compares the function pointers themselves. A correct name that is tied to a different check
    // would pass the line above and fail here.
    EXPECT_EQ(liste[19 + i].pruefung, alle[i]) << namen[i];
  }
  WinTief t;
  // One area counts as read and the rest do not, so pruefeTiefNichtLesbar has something to report,
  // and the result shows that the list passes the deep facts on to its checks.
  t.SmartLesbar = true;
  Kontext k = mit(t);
  std::vector<std::string> gefunden;
  for (const auto& z : liste)
    for (const Befund& b : z.pruefung(k)) gefunden.push_back(b.ID);
  EXPECT_EQ(gefunden, std::vector<std::string>{"tief_nicht_lesbar"});  // no Windows facts: the others stay silent
}

}  // namespace
}  // namespace quorva::windows
