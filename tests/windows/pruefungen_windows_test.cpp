// The Windows-settings checks on hand-made Windows facts (their limits, the
// texts in both languages, entries and change kinds) and the power-plan
// refinement.
#include "windows/pruefungen_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "obs/ini.h"
#include "windows/windows_fakten.h"

namespace quorva::windows {
namespace {

using analyse::Befund;
using analyse::Kontext;

// Sets the process-wide language for one scope. The destructor goes back to German, not to the
// previous value, so German is the state each test must start from. Declared in the middle of a
// test, it turns every text produced after it in that scope English.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Swaps the build switch for one scope and puts the old value back, also when an ASSERT leaves the
// test early. The member initializer of alt runs before the constructor body, so the old value is
// copied before it is overwritten.
struct Intern {
  std::string alt = bau().internSchalter;
  explicit Intern(std::string wert = "1") { bau().internSchalter = std::move(wert); }
  ~Intern() { bau().internSchalter = alt; }
};

// Builds the context a check receives. The facts are moved into a shared const object of their
// own, so a test may go on changing its WindowsInfo, but must call this again for the change to be
// seen. An empty profile text leaves Profil at its default, which stands for an examination
// without a profile.
Kontext mit(WindowsInfo w, std::string profil = "") {
  Kontext k;
  k.Windows = std::make_shared<const WindowsInfo>(std::move(w));
  if (!profil.empty()) k.Profil = obs::IniAusText("basic.ini", profil);
  return k;
}

// The facts of a USB device, a powercfg answer with the given AC and DC index.
WindowsInfo::USBGeraet usb(std::string id, std::string name, std::string klasse, std::optional<bool> enable) {
  // An empty enable means the power-saving state of this device is unknown, which the checks treat
  // differently from false.
  return {.ID = std::move(id), .Name = std::move(name), .Klasse = std::move(klasse), .Enable = enable};
}
// The AC index stands before the DC index, and a plan GUID comes ahead of both, so a check has to
// pick the right number out of a longer text. Both values are given in hexadecimal with a 0x
// prefix.
std::string abfrage(std::string_view ac, std::string_view dc) {
  return "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced) Current AC Power Setting Index: " +
         std::string(ac) + " Current DC Power Setting Index: " + std::string(dc);
}

// The one finding of a check, or a failed test.
Befund eins(std::vector<Befund> l) {
  // EXPECT instead of ASSERT, because ASSERT needs a function returning void. On an empty list the
  // caller gets a blank finding, so its comparisons fail with a message instead of reading past
  // the end.
  EXPECT_EQ(l.size(), 1u);
  return l.empty() ? Befund{} : l[0];
}

// Every finding of these checks shares its frame.
void rahmen(const Befund& b) {
  // ID, level and texts differ per check and are therefore compared in the tests themselves.
  EXPECT_EQ(b.Bereich, "Windows");
  EXPECT_FALSE(b.AusLog);
  EXPECT_TRUE(b.Link.empty());
  EXPECT_TRUE(b.Knopf.empty());
  EXPECT_FALSE(b.Vorgewaehlt);
  for (const auto& e : b.Eintraege) EXPECT_FALSE(e.Vorgewaehlt);
  // Holds in both directions: a fixable finding carries at least one change, and an advice-only
  // finding carries none.
  EXPECT_EQ(b.Behebbar, !b.Aenderungen.empty());
}

// Starts with a space because it is appended directly to the sentence before it. Every check that
// changes a setting must end with this exact wording, or be followed only by the sentence about
// administrator rights.
const std::string sicherDe =
    " Der alte Wert wird vorher in den Sicherungen abgelegt, unter „Windows-Änderungen“ stellst du ihn mit "
    "„Rückgängig“ wieder her.";
const std::string sicherEn =
    " The old value is saved to the backups first; under “Windows changes” you can restore it with “Undo”.";

// Separates two kinds of missing data: with no facts object at all every check stays silent, while
// an empty object still yields the two findings that report something as unreadable.
TEST(WinPruefungen, OhneFaktenSchweigtJedeUndLeereFaktenGebenNurDenUSBHinweis) {
  Intern i;
  Kontext k;
  // The profile names a recording folder, because the Defender check says nothing without one.
  // That way the silence in the first loop comes from the missing facts alone.
  k.Profil = obs::IniAusText("basic.ini", "[SimpleOutput]\nFilePath=C:\\Videos\n");
  auto liste = windowsPruefungen();
  // A new entry in the list breaks this number on purpose of the comparison below too: whoever
  // adds a check has to decide what it does without facts and with empty ones.
  ASSERT_EQ(liste.size(), 34u);
  for (const auto& z : liste) EXPECT_TRUE(z.pruefung(k).empty()) << z.id;
  k.Windows = std::make_shared<const WindowsInfo>();
  // IDs are collected in list order, so the comparison also pins the order in which the findings
  // appear.
  std::vector<std::string> ids;
  for (const auto& z : liste)
    for (const Befund& b : z.pruefung(k)) ids.push_back(b.ID);
  // Unreadable exclusions count as unknown, and so does per-device power saving.
  EXPECT_EQ(ids, (std::vector<std::string>{"win_usb_geraete", "win_defender"}));
}

TEST(WinPruefungen, USBPlan) {
  WindowsInfo w;
  // Off for mains and on for battery gives no finding: only the AC index counts. The swapped
  // values further down prove the same from the other side.
  w.USBPlan = abfrage("0x00000000", "0x00000001");
  EXPECT_TRUE(pruefeWinUSBPlan(mit(w)).empty());
  // An answer without both indexes counts as unknown and gives no finding. That includes the lone
  // "0x1", although its value would mean switched on.
  for (std::string leer : {"", "Zugriff verweigert", "0x1"}) {
    w.USBPlan = leer;
    EXPECT_TRUE(pruefeWinUSBPlan(mit(w)).empty()) << leer;
  }
  w.USBPlan = abfrage("0x00000001", "0x00000000");
  Befund b = eins(pruefeWinUSBPlan(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.ID, "win_usb_plan");
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "Windows darf USB-Anschlüsse im Energieplan abschalten");
  EXPECT_EQ(b.Was, "„Selektives USB-Energiesparen“ ist im aktiven Energieplan (Netzbetrieb) eingeschaltet.");
  EXPECT_EQ(b.Loesung, "Stellt „Selektives USB-Energiesparen“ im aktiven Energieplan für Netzbetrieb auf "
                       "„Deaktiviert“." + sicherDe);
  EXPECT_EQ(b.Anleitung.size(), 4u);
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "win_usb_plan");
  // A connected capture device adds a sentence to Was. Without one, as in the German case above,
  // the text ends after the first sentence.
  w.USBGeraete = {usb("USB\\VID_0FD9&PID_0066\\1", "HD60 S+", "MEDIA", true)};
  Sprache en("en");
  b = eins(pruefeWinUSBPlan(mit(w)));
  EXPECT_EQ(b.Titel, "Windows may switch off USB ports in the power plan");
  EXPECT_EQ(b.Was, "“USB selective suspend” is on in the active power plan (plugged in). Detected: Elgato device "
                   "“HD60 S+”.");
  EXPECT_EQ(b.Loesung, "Sets “USB selective suspend” to “Disabled” for plugged in in the active power plan." + sicherEn);
}

TEST(WinPruefungen, USBGeraete) {
  WindowsInfo w;
  // Unreadable: the hint appears even without any device, unfixable.
  Befund b = eins(pruefeWinUSBGeraete(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "USB-Energiesparen je Gerät konnte nicht gelesen werden");
  EXPECT_EQ(b.Loesung, "Von Hand im Geräte-Manager prüfen:");
  EXPECT_TRUE(b.Eintraege.empty());
  EXPECT_FALSE(b.Behebbar);
  EXPECT_EQ(b.Anleitung.size(), 4u);

  // From here the per-device values count as read, so the check judges the devices instead of
  // giving the manual hint.
  w.USBLesbar = true;
  // One device per case: a hub that may be switched off, a camera that may not, a hub with unknown
  // state and a keyboard, which is not a kind this check looks at.
  w.USBGeraete = {usb("USB\\ROOT_HUB30\\4&1", "USB-Root-Hub (USB 3.0)", "USB", true),
                  usb("USB\\VID_046D&PID_085E\\1", "Logitech BRIO", "Camera", false),
                  usb("USB\\VID_05E3&PID_0610\\1", "Generischer USB-Hub", "USB", std::nullopt),
                  usb("USB\\VID_046D&PID_C52B\\1", "USB-Tastatur", "Keyboard", true)};
  b = eins(pruefeWinUSBGeraete(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "1 USB-Gerät darf von Windows ausgeschaltet werden");
  // Two of the four devices count as checked: the root hub and the camera. The hub without a known
  // state and the keyboard are left out of the total, even though the keyboard has power saving
  // on.
  EXPECT_EQ(b.Was, "Bei diesen von 2 geprüften Hubs, Kameras und Elgato-Geräten ist „Der Computer kann das Gerät "
                   "ausschalten, um Energie zu sparen“ eingeschaltet:");
  ASSERT_EQ(b.Eintraege.size(), 1u);
  // The entry ID is "usb::" plus the full device ID, so two devices with the same display name
  // remain distinguishable.
  EXPECT_EQ(b.Eintraege[0].ID, "usb::USB\\ROOT_HUB30\\4&1");
  EXPECT_EQ(b.Eintraege[0].Text, "USB-Root-Hub (USB 3.0)");
  EXPECT_EQ(b.Eintraege[0].Hinweis, "USB\\ROOT_HUB30\\4&1");
  EXPECT_EQ(b.Loesung, "Entfernt bei den angehakten Geräten den Haken „Der Computer kann das Gerät ausschalten, um "
                       "Energie zu sparen“." + sicherDe + " Windows fragt dafür nach Administratorrechten.");
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "win_usb_geraete");

  // Now the root hub, the camera and the added capture device are all on, which gives 3 of 3. The
  // keyboard and the hub with unknown state still do not count.
  w.USBGeraete[1].Enable = true;
  w.USBGeraete.push_back(usb("USB\\VID_0FD9&PID_0066\\1", "HD60 S+", "MEDIA", true));
  {
    // Lives in its own block so that the language is German again afterwards.
    Sprache en("en");
    b = eins(pruefeWinUSBGeraete(mit(w)));
    EXPECT_EQ(b.Titel, "3 USB devices may be switched off by Windows");
    EXPECT_EQ(b.Was, "On these of 3 checked hubs, cameras and Elgato devices “allow the computer to turn off this "
                     "device to save power” is on: Detected: Elgato device “HD60 S+”.");
    EXPECT_EQ(b.Loesung, "Unticks “allow the computer to turn off this device to save power” for the ticked devices." +
                             sicherEn + " Windows asks for administrator rights for this.");
  }
  // Devices checked, none may be switched off: nothing to say.
  for (auto& g : w.USBGeraete) g.Enable = false;
  // USBLesbar is still true, so an empty result means checked and fine. With unreadable values the
  // hint from the start of the test would appear instead.
  EXPECT_TRUE(pruefeWinUSBGeraete(mit(w)).empty());
}

TEST(WinPruefungen, ASPMUndPlattenAus) {
  // Index 0 is off and gives no finding, 1 and 2 have names, and a higher index falls back to the
  // bare number, as in "Wert 3".
  struct Fall {
    std::string ac;
    std::string was;  // "" = no finding
  } faelle[] = {
      {"0x00000000", ""},
      {"0x00000001", "Mäßige Energieeinsparungen"},
      {"0x00000002", "Maximale Energieeinsparungen"},
      {"0x00000003", "Wert 3"},
  };
  for (const auto& f : faelle) {
    WindowsInfo w;
    // The DC index is 0 in every case, so a finding can only stem from the AC value.
    w.ASPMPlan = abfrage(f.ac, "0x00000000");
    auto l = pruefeWinASPM(mit(w));
    if (f.was.empty()) {
      EXPECT_TRUE(l.empty()) << f.ac;
      continue;
    }
    Befund b = eins(l);
    rahmen(b);
    EXPECT_EQ(b.Stufe, "info");
    EXPECT_EQ(b.Titel, "PCIe-Energiesparen (Link State) ist eingeschaltet");
    EXPECT_EQ(b.Was, "Im aktiven Energieplan steht „Verbindungszustand-Energieverwaltung“ bei Netzbetrieb auf: " +
                         f.was + ".");
    // Advice only: the check offers no change for this setting.
    EXPECT_FALSE(b.Behebbar);
  }
  WindowsInfo w;
  w.ASPMPlan = abfrage("0x00000003", "0x00000000");
  {
    Sprache en("en");
    EXPECT_EQ(eins(pruefeWinASPM(mit(w))).Was,
              "In the active power plan “Link State Power Management” is set to: value 3 when plugged in.");
  }

  // The index is in seconds and the title shows whole minutes, rounded down: 0x4b0 is 1200 s, so
  // 20; 0x5a is 90 s, so 1; 0x3b is 59 s, so 0. Only a value of exactly 0 means never and gives no
  // finding, which is why 59 s is still reported.
  struct Platte {
    std::string ac;
    std::string titel;
  } platten[] = {{"0x000004b0", "Windows schaltet Festplatten nach 20 Minuten ab"},
                 {"0x0000005a", "Windows schaltet Festplatten nach 1 Minuten ab"},
                 {"0x0000003b", "Windows schaltet Festplatten nach 0 Minuten ab"},
                 {"0x00000000", ""}};
  for (const auto& p : platten) {
    WindowsInfo v;
    // The DC value 0x258 is 600 s. If the check read it by mistake, the titles would say 10
    // minutes, and the case with AC 0 would report a finding.
    v.PlattenAus = abfrage(p.ac, "0x00000258");
    auto l = pruefeWinPlattenAus(mit(v));
    if (p.titel.empty()) {
      EXPECT_TRUE(l.empty());
      continue;
    }
    Befund b = eins(l);
    rahmen(b);
    EXPECT_EQ(b.Titel, p.titel);
    EXPECT_EQ(b.Was, "Im aktiven Energieplan steht „Festplatte ausschalten nach“ bei Netzbetrieb nicht auf „Nie“.");
    EXPECT_FALSE(b.Behebbar);
  }
  Sprache en("en");
  WindowsInfo v;
  v.PlattenAus = abfrage("0x000004b0", "0x00000258");
  EXPECT_EQ(eins(pruefeWinPlattenAus(mit(v))).Titel, "Windows turns off hard disks after 20 minutes");
}

TEST(WinPruefungen, HAGSSpielmodusSchnellstart) {
  // A missing value and 1 both stay silent; of the values tried here only 2 counts as on.
  for (std::optional<long long> h : {std::optional<long long>{}, std::optional<long long>{1}}) {
    WindowsInfo w;
    w.HAGS = h;
    EXPECT_TRUE(pruefeWinHAGS(mit(w)).empty());
  }
  WindowsInfo w;
  w.HAGS = 2;
  Befund b = eins(pruefeWinHAGS(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "Hardwarebeschleunigte GPU-Planung ist an");
  // The order of the sentences matters: first the restart note, then the backup sentence, then the
  // administrator note.
  EXPECT_EQ(b.Loesung, "Schalter zum Testen bei Rucklern oder Abstürzen: stellt die hardwarebeschleunigte GPU-Planung "
                       "aus. Wirkt erst nach einem Windows-Neustart." + sicherDe +
                           " Windows fragt dafür nach Administratorrechten.");
  EXPECT_EQ(b.Aenderungen[0].Art, "win_hags");

  // A finding needs a 0 in at least one of the two values. A missing value is not a 0: {1,
  // missing} and {missing, missing} stay silent, while {1, 0} is reported although the first value
  // is on.
  struct Spiel {
    std::optional<long long> an, erlaubt;
    bool befund;
  } spiele[] = {{{}, 0, true}, {0, {}, true}, {1, 0, true}, {1, 1, false}, {{}, {}, false}, {1, {}, false}};
  for (const auto& s : spiele) {
    WindowsInfo v;
    v.Spielmodus = s.an;
    v.SpielmodusErlaubt = s.erlaubt;
    EXPECT_EQ(pruefeWinSpielmodus(mit(v)).size(), s.befund ? 1u : 0u);
  }
  WindowsInfo v;
  // Spielmodus itself stays unset, so the finding rests on SpielmodusErlaubt alone.
  v.SpielmodusErlaubt = 0;
  b = eins(pruefeWinSpielmodus(mit(v)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Windows-Spielmodus ist aus");
  EXPECT_EQ(b.Loesung, "Schalter zum Testen: schaltet den Spielmodus ein." + sicherDe);
  EXPECT_EQ(b.Aenderungen[0].Art, "win_spielmodus");

  WindowsInfo s;
  s.Schnellstart = 0;
  EXPECT_TRUE(pruefeWinSchnellstart(mit(s)).empty());
  s.Schnellstart = 1;
  b = eins(pruefeWinSchnellstart(mit(s)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Windows-Schnellstart ist an");
  EXPECT_EQ(b.Was, "Der Schnellstart ist eingeschaltet.");
  EXPECT_TRUE(b.Warum.ends_with("erst „Neu starten“ setzt alles zurück."));
  EXPECT_TRUE(b.Loesung.ends_with(sicherDe + " Windows fragt dafür nach Administratorrechten."));
  EXPECT_EQ(b.Aenderungen[0].Art, "win_schnellstart");
  // The capture card is recognized although its power-saving state is unknown.
  s.USBGeraete = {usb("USB\\VID_0FD9&PID_006A\\1", "Cam Link 4K", "MEDIA", std::nullopt)};
  std::string mitKarte = eins(pruefeWinSchnellstart(mit(s))).Warum;
  // b still holds the finding without the card. The extra sentence must be appended to that text
  // after a space, leaving the original reason unchanged.
  EXPECT_TRUE(mitKarte.starts_with(b.Warum + " ")) << mitKarte;
  EXPECT_NE(mitKarte.find("Capture-Karte"), std::string::npos);
  Sprache en("en");
  b = eins(pruefeWinSchnellstart(mit(s)));
  EXPECT_EQ(b.Titel, "Windows Fast Startup is on");
  EXPECT_EQ(b.Was, "Fast Startup is turned on.");
}

TEST(WinPruefungen, Verfeinerung) {
  // Builds a fresh finding per call, because winVerfeinere changes the list in place. The
  // one-letter texts make it easy to check afterwards that they were left alone.
  auto energieplan = [] {
    Befund b;
    b.ID = "energieplan";
    b.Stufe = "gelb";
    b.Titel = "T";
    b.Was = "W";
    b.Warum = "X";
    b.Loesung = "alt";
    b.Behebbar = true;
    b.Vorgewaehlt = true;
    b.Aenderungen = {{.Art = "system_energieplan"}};
    return b;
  };
  // A fixable finding with another ID, used to show that the refinement picks its target by ID and
  // not by being fixable.
  Befund anderer;
  anderer.ID = "gamedvr";
  anderer.Behebbar = true;
  anderer.Aenderungen = {{.Art = "system_gamedvr"}};
  // Has the power plan text but no Windows facts, so the refinement must not act on it.
  Kontext ohne;
  ohne.System = SystemInfo{};
  ohne.System->Energieplan = "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)";
  Kontext mitPlan = mit(WindowsInfo{});
  mitPlan.System = ohne.System;
  // Has Windows facts, but the plan text holds no GUID, so the plan in use cannot be determined.
  Kontext ohnePlan = mit(WindowsInfo{});
  ohnePlan.System = SystemInfo{};
  ohnePlan.System->Energieplan = "Zugriff verweigert";

  {
    // Other builds and examinations without Windows facts keep the direct fix.
    Intern normal{""};
    // With the switch empty, the finding keeps its direct fix even though mitPlan provides
    // everything the refinement needs.
    std::vector<Befund> l{energieplan()};
    winVerfeinere(l, &mitPlan);
    EXPECT_EQ(l[0].Aenderungen[0].Art, "system_energieplan");
  }
  Intern i;
  // A null context is allowed and must leave the list as it is, just like a context without
  // Windows facts.
  for (const Kontext* k : std::vector<const Kontext*>{nullptr, &ohne}) {
    std::vector<Befund> l{energieplan()};
    winVerfeinere(l, k);
    EXPECT_EQ(l[0].Aenderungen[0].Art, "system_energieplan");
    EXPECT_TRUE(l[0].Vorgewaehlt);
  }
  // The target sits between two other findings, so a refinement that touched its neighbours,
  // reordered the list or only looked at the first element would fail.
  std::vector<Befund> l{anderer, energieplan(), anderer};
  winVerfeinere(l, &mitPlan);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].Aenderungen[0].Art, "system_gamedvr");
  EXPECT_EQ(l[2].Aenderungen[0].Art, "system_gamedvr");
  ASSERT_EQ(l[1].Aenderungen.size(), 1u);
  EXPECT_EQ(l[1].Aenderungen[0].Art, "win_energieplan");
  EXPECT_TRUE(l[1].Behebbar);
  // The replaced fix is no longer preselected, although the original finding was.
  EXPECT_FALSE(l[1].Vorgewaehlt);
  EXPECT_EQ(l[1].Loesung, "Stellt den Energieplan auf „Höchstleistung“." + sicherDe);
  // Joins the four untouched fields into one comparison: title, reason texts and level must come
  // through unchanged.
  EXPECT_EQ(l[1].Titel + l[1].Was + l[1].Warum + l[1].Stufe, "TWXgelb");

  l = {energieplan()};
  winVerfeinere(l, &ohnePlan);
  // Without a readable plan GUID the finding loses its fix entirely; it does not fall back to the
  // direct one.
  EXPECT_FALSE(l[0].Behebbar);
  EXPECT_TRUE(l[0].Aenderungen.empty());

  // An advice-only power-plan finding is never touched.
  Befund rat = energieplan();
  rat.Behebbar = false;
  rat.Aenderungen.clear();
  l = {rat};
  winVerfeinere(l, &mitPlan);
  EXPECT_TRUE(l[0].Aenderungen.empty());
  EXPECT_EQ(l[0].Loesung, "alt");

  Sprache en("en");
  l = {energieplan()};
  winVerfeinere(l, &mitPlan);
  EXPECT_EQ(l[0].Loesung, "Switches the power plan to “High performance”." + sicherEn);
}

TEST(WinPruefungen, Autostart) {
  // Mixes active and disabled entries: the even indexes below 2 * aus are disabled, all others
  // active. For (5, 3) that disables 0, 2 and 4 and leaves 1, 3, 5, 6 and 7. The counts only come
  // out right while an is at least aus - 1.
  auto fakten = [](int an, int aus) {
    WindowsInfo w;
    for (int i = 0; i < an + aus; ++i)
      w.Autostart.push_back({.Ort = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             .Name = "P" + std::to_string(i),
                             .Befehl = "C:\\p" + std::to_string(i) + ".exe",
                             .Aktiv = i % 2 == 1 || i >= 2 * aus});
    return w;
  };
  // Four active programs are below the limit of five. Disabled entries do not count towards it,
  // otherwise the seven entries here would already be enough.
  EXPECT_TRUE(pruefeWinAutostart(mit(fakten(4, 3))).empty());
  Befund b = eins(pruefeWinAutostart(mit(fakten(5, 3))));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "5 Autostart-Programme");
  EXPECT_TRUE(b.Was.starts_with("5 Programme starten mit Windows. Weitere 3 sind im Task-Manager schon abgeschaltet. "))
      << b.Was;
  ASSERT_EQ(b.Eintraege.size(), 5u);
  // P0 is disabled, so the first listed entry is P1. The ID joins location and name, which keeps
  // equal names from different locations apart.
  EXPECT_EQ(b.Eintraege[0].ID, "winauto::HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run::P1");
  EXPECT_EQ(b.Eintraege[0].Text, "P1");
  EXPECT_EQ(b.Eintraege[0].Hinweis, "C:\\p1.exe");
  EXPECT_FALSE(b.Behebbar);
  b = eins(pruefeWinAutostart(mit(fakten(5, 0))));
  // With nothing disabled the sentence about further programs is left out rather than showing a
  // zero.
  EXPECT_EQ(b.Was.find("Weitere"), std::string::npos);
  EXPECT_TRUE(b.Was.starts_with("5 Programme starten mit Windows. "));
  Sprache en("en");
  b = eins(pruefeWinAutostart(mit(fakten(5, 3))));
  EXPECT_EQ(b.Titel, "5 startup programs");
  EXPECT_TRUE(b.Was.starts_with("5 programs start with Windows. Another 3 are already turned off in Task Manager. "));
}

TEST(WinPruefungen, HintergrundNeustartVirtualisierung) {
  WindowsInfo w;
  EXPECT_TRUE(pruefeWinHintergrund(mit(w)).empty());
  // The value says that background apps are off, so 1 is the quiet case and only 0 is reported. A
  // missing value counts as unknown.
  w.HintergrundAppsAus = 1;
  EXPECT_TRUE(pruefeWinHintergrund(mit(w)).empty());
  w.HintergrundAppsAus = 0;
  Befund b = eins(pruefeWinHintergrund(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Store-Apps dürfen im Hintergrund laufen");

  EXPECT_TRUE(pruefeWinNeustartOffen(mit(w)).empty());
  // Either marker is enough on its own, and the text does not depend on which one was found.
  for (const char* marke : {"Komponenten", "Update"}) {
    WindowsInfo v;
    v.NeustartOffen = {marke};
    b = eins(pruefeWinNeustartOffen(mit(v)));
    rahmen(b);
    EXPECT_EQ(b.Stufe, "gelb");
    EXPECT_EQ(b.Titel, "Windows wartet auf einen Neustart");
    EXPECT_EQ(b.Was, "Ein Update oder eine Installation ist erst nach einem Neustart fertig.");
  }

  WindowsInfo v;
  v.HVCI = 0;
  v.Hypervisor = false;
  EXPECT_TRUE(pruefeWinVirtualisierung(mit(v)).empty());
  v.HVCI = 1;
  v.Hypervisor = true;
  b = eins(pruefeWinVirtualisierung(mit(v)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Virtualisierung läuft im Hintergrund mit");
  // When both are on, the text names memory integrity and leaves out the hypervisor.
  EXPECT_EQ(b.Was, "Die Speicher-Integrität (Kernisolierung) ist eingeschaltet.");
  // With HVCI unknown, the running hypervisor alone still causes the finding, now with its own
  // text.
  v.HVCI.reset();
  b = eins(pruefeWinVirtualisierung(mit(v)));
  EXPECT_EQ(b.Was, "Unter Windows läuft ein Hypervisor (Hyper-V, WSL 2, Windows-Sandbox oder die VM-Plattform).");
  Sprache en("en");
  EXPECT_EQ(eins(pruefeWinVirtualisierung(mit(v))).Was,
            "A hypervisor is running under Windows (Hyper-V, WSL 2, Windows Sandbox or the VM platform).");
  EXPECT_EQ(eins(pruefeWinHintergrund(mit(w))).Titel, "Store apps may run in the background");
  EXPECT_EQ(eins(pruefeWinNeustartOffen(mit(WindowsInfo{.NeustartOffen = {"Update"}}))).Was,
            "An update or installation is only finished after a restart.");
}

TEST(WinPruefungen, PfadeUndDefender) {
  // Normalizing trims blanks, turns slashes into backslashes, drops all trailing separators and
  // lowers the case, so differently written paths can be compared as text.
  EXPECT_EQ(normPfad("  C:/Users/Kim/Videos//  "), "c:\\users\\kim\\videos");
  EXPECT_TRUE(pfadUnter("C:/Users/Kim/VIDEOS/", "c:\\users\\kim\\videos"));
  EXPECT_TRUE(pfadUnter("C:\\Users\\Kim\\Videos\\OBS", "C:\\Users\\Kim\\Videos"));
  // A shared prefix is not enough: the match must end at a separator, or "Videos2" would pass as a
  // subfolder of "Videos".
  EXPECT_FALSE(pfadUnter("C:\\Users\\Kim\\Videos2", "C:\\Users\\Kim\\Videos"));
  EXPECT_FALSE(pfadUnter("C:\\Users\\Kim\\Videos", ""));
  // This parent normalizes to nothing. An empty parent contains no path; treated as a prefix it
  // would match every folder.
  EXPECT_FALSE(pfadUnter("C:\\Users\\Kim\\Videos", " \\ "));

  // Both profiles hold both folders and differ only in Mode, so the result shows that the mode
  // decides which one is used.
  const std::string einfach = "[Output]\nMode=Simple\n[SimpleOutput]\nFilePath=C:/Users/Kim/Videos/\n"
                              "[AdvOut]\nRecFilePath=D:\\Aufnahmen\n";
  const std::string erweitert = "[Output]\nMode=Advanced\n[SimpleOutput]\nFilePath=C:/Users/Kim/Videos/\n"
                                "[AdvOut]\nRecFilePath=D:\\Aufnahmen\n";
  // The folder is returned as written in the profile, with its slashes and trailing separator,
  // since it is shown to the user in that form.
  EXPECT_EQ(aufnahmeOrdner(mit(WindowsInfo{}, einfach)), "C:/Users/Kim/Videos/");
  EXPECT_EQ(aufnahmeOrdner(mit(WindowsInfo{}, erweitert)), "D:\\Aufnahmen");
  EXPECT_EQ(aufnahmeOrdner(Kontext{}), "");

  WindowsInfo w;
  w.DefenderLesbar = true;
  w.DefenderAusnahmen = {"c:\\users\\kim\\videos"};
  EXPECT_TRUE(pruefeWinDefender(mit(w, einfach)).empty());
  EXPECT_TRUE(pruefeWinDefender(mit(w)).empty());  // no profile (the Windows scan)
  // Excluding a parent folder covers the recording folder as well.
  w.DefenderAusnahmen = {"C:\\Users\\Kim"};
  EXPECT_TRUE(pruefeWinDefender(mit(w, einfach)).empty());

  // The exclusion covers the folder of simple mode, but this profile records in advanced mode to
  // another drive, so the finding is still right.
  w.DefenderAusnahmen = {"C:\\Users\\Kim\\Videos"};
  Befund b = eins(pruefeWinDefender(mit(w, erweitert)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Aufnahmeordner ist keine Defender-Ausnahme");
  EXPECT_EQ(b.Was, "Der Ordner „D:\\Aufnahmen“ steht nicht in den Ausnahmen von Microsoft Defender. Eingetragen sind 1 "
                   "Ausnahmen.");
  EXPECT_EQ(b.Loesung, "Nur bei Aufnahmeproblemen sinnvoll. Aufnahmeordner als Ausschluss eintragen:");
  EXPECT_EQ(b.Anleitung.size(), 3u);
  // Neither a sibling with the same prefix nor an empty entry covers the folder.
  w.DefenderAusnahmen = {"C:\\Users\\Kim\\Videos2", ""};
  EXPECT_EQ(eins(pruefeWinDefender(mit(w, einfach))).Titel, "Aufnahmeordner ist keine Defender-Ausnahme");

  // Three ways to be unreadable: the flag is false, the list holds only a message, or a message
  // stands beside real paths. In the last case the recording folder is listed, yet the result is
  // still unknown, because one such entry makes the whole list count as unread.
  for (auto [lesbar, ausnahmen] :
       {std::pair{false, std::vector<std::string>{}},
        std::pair{true, std::vector<std::string>{"N/A: Must be an administrator to view exclusions"}},
        std::pair{true, std::vector<std::string>{"C:\\Users\\Kim\\Videos", "Nur für Administratoren"}}}) {
    w.DefenderLesbar = lesbar;
    w.DefenderAusnahmen = ausnahmen;
    b = eins(pruefeWinDefender(mit(w, einfach)));
    rahmen(b);
    EXPECT_EQ(b.Stufe, "info");
    EXPECT_EQ(b.Titel, "Defender-Ausnahmen konnten nicht gelesen werden");
    EXPECT_NE(b.Was.find("„C:/Users/Kim/Videos/“"), std::string::npos) << b.Was;
    EXPECT_EQ(b.Loesung, "Von Hand prüfen und bei Bedarf den Aufnahmeordner ausnehmen:");
    EXPECT_EQ(b.Anleitung.size(), 3u);
  }
  Sprache en("en");
  // w keeps the values of the last loop pass, so this is the mixed list again.
  EXPECT_EQ(eins(pruefeWinDefender(mit(w, einfach))).Titel, "Defender exclusions could not be read");
  w.DefenderLesbar = true;
  w.DefenderAusnahmen = {"E:\\", "F:\\"};
  b = eins(pruefeWinDefender(mit(w, einfach)));
  EXPECT_EQ(b.Was, "The folder “C:/Users/Kim/Videos/” is not in the Microsoft Defender exclusions. 2 exclusions are set.");
  EXPECT_EQ(b.Loesung, "Only useful with recording problems. Add the recording folder as an exclusion:");
}

TEST(WinPruefungen, UpdateZeit) {
  // The evening from 20 to 23 must lie completely inside the active hours, which may run past
  // midnight. 8 to 23 just reaches the end and 18 to 2 wraps around it; 8 to 22 stops an hour
  // early and 21 to 3 starts an hour late. Equal hours, or one missing hour, give no finding.
  struct Fall {
    std::optional<long long> start, ende;
    std::string was;  // "" = no finding
  } faelle[] = {
      {8, 17, "Nutzungszeit: 08:00 bis 17:00 Uhr. Zwischen 20 und 23 Uhr liegt sie nicht ganz darin."},
      {8, 23, ""},
      {18, 2, ""},
      {21, 3, "Nutzungszeit: 21:00 bis 03:00 Uhr. Zwischen 20 und 23 Uhr liegt sie nicht ganz darin."},
      {8, 22, "Nutzungszeit: 08:00 bis 22:00 Uhr. Zwischen 20 und 23 Uhr liegt sie nicht ganz darin."},
      {20, 20, ""},
      {{}, 17, ""},
      {8, {}, ""},
  };
  for (const auto& f : faelle) {
    WindowsInfo w;
    w.UpdateStart = f.start;
    w.UpdateEnde = f.ende;
    auto l = pruefeWinUpdateZeit(mit(w));
    if (f.was.empty()) {
      // The -1 only marks a missing hour in the failure message.
      EXPECT_TRUE(l.empty()) << f.start.value_or(-1) << "-" << f.ende.value_or(-1);
      continue;
    }
    Befund b = eins(l);
    rahmen(b);
    EXPECT_EQ(b.Titel, "Die Windows-Nutzungszeit deckt den Abend nicht ab");
    EXPECT_EQ(b.Was, f.was);
  }
  Sprache en("en");
  WindowsInfo w;
  w.UpdateStart = 8;
  w.UpdateEnde = 17;
  Befund b = eins(pruefeWinUpdateZeit(mit(w)));
  EXPECT_EQ(b.Titel, "Windows active hours do not cover the evening");
  EXPECT_EQ(b.Was, "Active hours: 08:00 to 17:00. Between 8 and 11 pm they do not fully apply.");
}

TEST(WinPruefungen, Auslagerung) {
  WindowsInfo w;
  w.RAMMB = 16310;
  // The sizes are added up: 2048 + 1024 = 3072 MB, which is below the 4096 MB that no longer gives
  // a finding further down.
  w.Pagefiles = {{"C:\\pagefile.sys", 2048}, {"D:\\pagefile.sys", 1024}};
  EXPECT_TRUE(pruefeWinAuslagerung(mit(w)).empty());  // unknown whether Windows manages it
  w.PagefileAuto = true;
  EXPECT_TRUE(pruefeWinAuslagerung(mit(w)).empty());
  w.PagefileAuto = false;
  Befund b = eins(pruefeWinAuslagerung(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "Auslagerungsdatei ist fest und klein");
  EXPECT_EQ(b.Was, "Die Auslagerungsdatei wird nicht automatisch verwaltet und ist insgesamt 3072 MB groß "
                   "(Arbeitsspeicher: 16310 MB).");
  EXPECT_EQ(b.Loesung, "Im Zweifel wieder automatisch verwalten lassen:");
  EXPECT_EQ(b.Anleitung.size(), 3u);
  w.Pagefiles = {{"C:\\pagefile.sys", 4096}};
  EXPECT_TRUE(pruefeWinAuslagerung(mit(w)).empty());
  // No paging file at all raises the level to yellow under the same ID. This needs PagefileAuto to
  // be known as false; with it unset, an empty list says nothing.
  w.Pagefiles.clear();
  b = eins(pruefeWinAuslagerung(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.ID, "win_auslagerung");
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "Es gibt keine Auslagerungsdatei");
  EXPECT_EQ(b.Loesung, "Wieder automatisch verwalten lassen:");
  EXPECT_EQ(b.Anleitung.size(), 3u);
  Sprache en("en");
  EXPECT_EQ(eins(pruefeWinAuslagerung(mit(w))).Titel, "There is no paging file");
  w.Pagefiles = {{"C:\\pagefile.sys", 1000}};
  EXPECT_EQ(eins(pruefeWinAuslagerung(mit(w))).Was,
            "The paging file is not managed automatically and totals 1000 MB (RAM: 16310 MB).");
}

TEST(WinPruefungen, Laufzeit) {
  // The limit is 168 hours, exactly 7 days, and 167 stays silent. Days are rounded down: 200 / 24
  // is 8.33 and is shown as 8.
  struct Fall {
    std::optional<long long> stunden;
    std::string titel;
  } faelle[] = {{{}, ""},
                {167, ""},
                {168, "Windows läuft seit 7 Tagen ohne echten Neustart"},
                {200, "Windows läuft seit 8 Tagen ohne echten Neustart"}};
  for (const auto& f : faelle) {
    WindowsInfo w;
    w.LaufzeitStd = f.stunden;
    auto l = pruefeWinLaufzeit(mit(w));
    if (f.titel.empty()) {
      EXPECT_TRUE(l.empty());
      continue;
    }
    Befund b = eins(l);
    rahmen(b);
    EXPECT_EQ(b.Titel, f.titel);
  }
  WindowsInfo w;
  w.LaufzeitStd = 200;
  EXPECT_EQ(eins(pruefeWinLaufzeit(mit(w))).Was, "Der letzte echte Systemstart ist 8 Tage her.");
  // With Fast Startup on, Was gains the explanation why shutting down has not reset the uptime.
  w.Schnellstart = 1;
  EXPECT_EQ(eins(pruefeWinLaufzeit(mit(w))).Was,
            "Der letzte echte Systemstart ist 8 Tage her. Der Schnellstart ist an: „Herunterfahren“ zählt deshalb "
            "nicht als Neustart.");
  EXPECT_EQ(eins(pruefeWinLaufzeit(mit(w))).Loesung, "Über Start → Ein/Aus → „Neu starten“ neu starten.");
  Sprache en("en");
  Befund b = eins(pruefeWinLaufzeit(mit(w)));
  EXPECT_EQ(b.Titel, "Windows has been running for 8 days without a real restart");
  EXPECT_EQ(b.Was, "The last real system start was 8 days ago. Fast Startup is on: “Shut down” therefore does not "
                   "count as a restart.");
  EXPECT_EQ(b.Loesung, "Restart via Start → Power → “Restart”.");
}

TEST(WinPruefungen, NetzWLANUndTempo) {
  using A = WindowsInfo::Adapter;
  A wlan{.Name = "WLAN", .Geraet = "Intel Wi-Fi 6 AX201", .Medium = "Native 802.11", .Ndis = 9, .MbitS = 866.7,
         .Standard = true};
  // Ndis is 0 here, as it is for the cable, so this adapter has to be recognized as Wi-Fi without
  // that number.
  A wlanMedium{.Name = "WLAN 2", .Geraet = "USB-WLAN", .Medium = "Native 802.11", .Ndis = 0, .MbitS = 300,
               .Standard = true};
  A kabel{.Name = "Ethernet", .Geraet = "Realtek PCIe GbE", .Medium = "802.3", .Ndis = 0, .MbitS = 100,
          .Standard = true};
  // Turns a list of adapters into a context; the order of the list matters in some of the cases
  // below.
  auto netz = [](std::vector<A> l) {
    WindowsInfo w;
    w.Netz = std::move(l);
    return mit(w);
  };
  // Wi-Fi alone carries the default route.
  Befund b = eins(pruefeWinWLAN(netz({wlan})));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Der PC ist per WLAN im Internet, nicht per Kabel");
  EXPECT_EQ(b.Was, "Die Internetverbindung läuft über „Intel Wi-Fi 6 AX201“. Ein Netzwerkkabel ist nicht in Benutzung.");
  // With two Wi-Fi adapters on the default route, the last one in the list is named.
  EXPECT_EQ(eins(pruefeWinWLAN(netz({wlan, wlanMedium}))).Was,
            "Die Internetverbindung läuft über „USB-WLAN“. Ein Netzwerkkabel ist nicht in Benutzung.");
  // A cable that also has the default route is enough to silence the Wi-Fi finding.
  EXPECT_TRUE(pruefeWinWLAN(netz({wlan, kabel})).empty());
  A wlanOhne = wlan;
  wlanOhne.Standard = false;
  EXPECT_TRUE(pruefeWinWLAN(netz({wlanOhne, kabel})).empty());
  // Without a device name there is nothing to put into the text, so no finding is made.
  A namenlos = wlan;
  namenlos.Geraet = "";
  EXPECT_TRUE(pruefeWinWLAN(netz({namenlos})).empty());

  b = eins(pruefeWinNetzTempo(netz({wlan, kabel})));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "Netzwerkkabel läuft nur mit 100 Mbit/s");
  EXPECT_EQ(b.Was, "„Realtek PCIe GbE“ hat mit der Gegenstelle 100 Mbit/s ausgehandelt, üblich sind 1000 oder mehr.");
  // A speed of 0 is not reported as slow, and 1000 Mbit/s already counts as normal.
  for (double tempo : {0.0, 1000.0, 2500.0}) {
    A k = kabel;
    k.MbitS = tempo;
    EXPECT_TRUE(pruefeWinNetzTempo(netz({k})).empty()) << tempo;
  }
  // Wi-Fi at 300 Mbit/s is below the limit too, but only cable connections are judged here.
  EXPECT_TRUE(pruefeWinNetzTempo(netz({wlanMedium})).empty());
  A ohneRoute = kabel;
  ohneRoute.Standard = false;
  EXPECT_TRUE(pruefeWinNetzTempo(netz({ohneRoute})).empty());
  // The second card is even slower, yet the first slow cable in the list is the one reported, and
  // it stays a single finding.
  A zweites = kabel;
  zweites.Geraet = "Zweite Karte";
  zweites.MbitS = 10;
  EXPECT_EQ(eins(pruefeWinNetzTempo(netz({kabel, zweites}))).Titel, "Netzwerkkabel läuft nur mit 100 Mbit/s");
  Sprache en("en");
  EXPECT_EQ(eins(pruefeWinWLAN(netz({wlan}))).Titel, "The PC is online via Wi-Fi, not cable");
  b = eins(pruefeWinNetzTempo(netz({kabel})));
  EXPECT_EQ(b.Titel, "Network cable only runs at 100 Mbit/s");
  EXPECT_EQ(b.Was, "“Realtek PCIe GbE” negotiated 100 Mbit/s with the other end, 1000 or more is usual.");
}

TEST(WinPruefungen, BildrateUndArbeitsspeicher) {
  WindowsInfo w;
  // The display at 75 Hz is skipped although it could do 144. Of the two at 60 Hz only the first
  // is reported, so there is one finding for all displays.
  w.Bildschirme = {{"Monitor 75", 75, 144}, {"Monitor A", 60, 165}, {"Monitor B", 60, 144}};
  Befund b = eins(pruefeWinBildrate(mit(w)));
  rahmen(b);
  EXPECT_EQ(b.Titel, "Bildschirm läuft mit 60 Hz, mehr wäre möglich");
  EXPECT_EQ(b.Was, "Monitor A: eingestellt sind 60 Hz, die Grafikkarte meldet bis zu 165 Hz.");
  // None of these qualifies: 75 Hz is set high enough, 0 Hz is no usable value, and a maximum of
  // 99 Hz is too little gain over 60.
  w.Bildschirme = {{"Monitor 75", 75, 144}, {"Null", 0, 144}, {"Alt", 60, 99}};
  EXPECT_TRUE(pruefeWinBildrate(mit(w)).empty());

  WindowsInfo r;
  r.RAMMB = 16000;
  // 1900 of 16000 MB is 11.875 %, shown as 12 but still below the limit of 12. Comparing the
  // rounded number would lose this finding; 1920 MB is exactly 12 % and stays silent.
  r.RAMFreiMB = 1900;
  b = eins(pruefeWinRAMKnapp(mit(r)));
  rahmen(b);
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "Arbeitsspeicher fast voll: nur 12 % frei");
  EXPECT_EQ(b.Was, "Von 16000 MB sind gerade 1900 MB frei. Das ist eine Momentaufnahme.");
  r.RAMFreiMB = 1920;
  EXPECT_TRUE(pruefeWinRAMKnapp(mit(r)).empty());
  r.RAMFreiMB.reset();
  EXPECT_TRUE(pruefeWinRAMKnapp(mit(r)).empty());
  r.RAMFreiMB = 100;
  // A total of 0 must be caught before the share is computed, or the check would divide by zero.
  r.RAMMB = 0;
  EXPECT_TRUE(pruefeWinRAMKnapp(mit(r)).empty());
  Sprache en("en");
  r.RAMMB = 16000;
  r.RAMFreiMB = 1900;
  b = eins(pruefeWinRAMKnapp(mit(r)));
  EXPECT_EQ(b.Titel, "Memory almost full: only 12% free");
  EXPECT_EQ(b.Was, "Of 16000 MB, 1900 MB are free right now. This is a snapshot.");
  w.Bildschirme = {{"Monitor A", 60, 165}};
  b = eins(pruefeWinBildrate(mit(w)));
  EXPECT_EQ(b.Titel, "Display runs at 60 Hz, more would be possible");
  EXPECT_EQ(b.Was, "Monitor A: 60 Hz is set, the graphics card reports up to 165 Hz.");
}

// Numbers at the ends of the range reach the checks as they are (the decoder
// takes any whole number that fits): no check may overflow on them.
TEST(WinPruefungen, ExtremeZahlen) {
  Intern i;
  // The values hit the arithmetic of the checks: the first two paging file sizes already exceed a
  // long long when added, and the exact sum of all five lies below its range. Likewise, free
  // memory times 100 for a percentage would overflow.
  auto w = leseWindowsJson(R"({"ramMB":9223372036854775807,"ramFreiMB":-9223372036854775808,
    "laufzeitStd":9223372036854775807,"updateStart":-9223372036854775808,"updateEnde":9223372036854775807,
    "pagefileAuto":false,"pagefiles":[{"GroesseMB":9223372036854775807},{"GroesseMB":9223372036854775807},
    {"GroesseMB":-9223372036854775808},{"GroesseMB":-9223372036854775808},{"GroesseMB":-9223372036854775808}],
    "bildschirme":[{"Name":"X","Hz":-9223372036854775808,"MaxHz":9223372036854775807}],
    "netz":[{"Geraet":"X","Ndis":-9223372036854775808,"MbitS":1e308,"Standard":true}],
    "hags":-9223372036854775808,"schnellstart":9223372036854775807,
    "usbPlan":"0x7fffffff 0x00000000","plattenAus":"0x7fffffff 0x7fffffff","aspmPlan":"0x7fffffff 0x00000000"})");
  // Must be fatal, because the result is dereferenced right after it.
  ASSERT_TRUE(w);
  Kontext k = mit(*w, "[SimpleOutput]\nFilePath=C:\\Videos\n");
  std::vector<std::string> ids;
  for (const auto& z : windowsPruefungen())
    for (const Befund& b : z.pruefung(k)) ids.push_back(b.ID);
  // Active hours from the lowest to the highest hour cover the evening.
  EXPECT_EQ(ids, (std::vector<std::string>{"win_usb_geraete", "win_aspm", "win_defender", "win_auslagerung",
                                           "win_laufzeit", "win_platten_aus", "win_ram_knapp"}));
  auto l = pruefeWinPlattenAus(k);
  ASSERT_EQ(l.size(), 1u);
  // 0x7fffffff is 2147483647 seconds; divided by 60 and rounded down that is 35791394 minutes.
  EXPECT_EQ(l[0].Titel, "Windows schaltet Festplatten nach 35791394 Minuten ab");
}

}  // namespace
}  // namespace quorva::windows
