// Windows change planning: the exact script, backups and old values of each
// change kind planned from the facts, nothing planned when a value is not
// (or no longer) the one to change, and undo scripts built only from old
// values that pass their checks, since the journal is a file anyone can edit.
#include "windows/planung.h"

#include <gtest/gtest.h>

#include <memory>

#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "windows/windows_fakten.h"

namespace quorva::windows {
namespace {

// Switches the language for one scope. The destructor sets "de" rather than the previous value,
// because the German literals in the other tests count on it; so declare it after the German
// expectations of a test.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// Holds two indexes, and their order matters: the first, 0x00000001, is mains operation (AC), the
// second, 0x00000000, is battery (DC). Only the first decides whether a step is planned, so the
// differing values show up a mix-up of the two.
constexpr const char* usbAbfrage =
    "Energieschema-GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Ausbalanciert) Index der aktuellen "
    "Wechselstromeinstellung: 0x00000001 Index der aktuellen Gleichstromeinstellung: 0x00000000";
// The GUID is in capitals on purpose: the tests expect it in small letters in scripts and old
// values, which proves that planning normalises it.
constexpr const char* planText = "GUID des Energieschemas: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Ausbalanciert)";

// Takes the facts by value and moves them into a new shared object. A test can therefore change
// its own w and build another context, but a context built earlier does not see the change. System
// has to be filled before Energieplan can be set through it.
analyse::Kontext kontext(WindowsInfo w, std::string energieplan = planText) {
  analyse::Kontext k;
  k.Windows = std::make_shared<WindowsInfo>(std::move(w));
  k.System = SystemInfo{};
  k.System->Energieplan = std::move(energieplan);
  return k;
}

// Puts the ticked entries last and leaves them empty by default, since only the USB device test
// passes any. The context always goes in as a valid pointer; the null case calls winPlane
// directly.
std::vector<WinSchritt> plane(std::string_view art, const analyse::Kontext& k, std::set<std::string> e = {}) {
  return winPlane(art, e, &k);
}

// Covers the two checks on text that ends up in scripts. planZiel returns either a complete GUID
// in small letters or SCHEME_CURRENT, so its result can stand unquoted on a powercfg line.
TEST(WinPlanung, Hilfen) {
  EXPECT_EQ(planZiel("381B4222-F694-41F0-9685-FF5BB260DF2E"), "381b4222-f694-41f0-9685-ff5bb260df2e");
  // Each entry misses a full match in one way: empty, one digit short, a leading blank, trailing
  // text, a name in place of a GUID. Finding a GUID somewhere inside the text is not enough.
  for (const char* kein : {"", "381b4222-f694-41f0-9685-ff5bb260df2", " 381b4222-f694-41f0-9685-ff5bb260df2e",
                           "381b4222-f694-41f0-9685-ff5bb260df2e; rm", "SCHEME_MAX"})
    EXPECT_EQ(planZiel(kein), "SCHEME_CURRENT") << kein;

  // The prefix counts in either case and must be followed by at least one character. The upper
  // limit is 300 bytes: 4 for the prefix plus 296 passes, plus 297 is refused. The bytes E2 80 99
  // are a typographic apostrophe, which PowerShell also accepts as a single quote, so doubling the
  // plain one would not be enough.
  struct Fall {
    std::string id;
    bool gut;
  } faelle[] = {
      {"USB\\VID_0FD9&PID_0066\\5&2A", true},
      {"usb\\ROOT_HUB30\\4&1", true},
      {"USB\\O'BRIEN", true},  // a quote is printable; psText doubles it
      {"USB\\", false},        // 4 bytes
      {"USB\\x", true},
      {"HID\\VID_1", false},
      {"USB\\A\nB", false},
      {"USB\\A\tB", false},
      {"USB\\A\x7F", false},
      {"USB\\Gerät", false},  // only printable ASCII
      {"USB\\A\xE2\x80\x99", false},
      {"USB\\" + std::string(296, 'A'), true},
      {"USB\\" + std::string(297, 'A'), false},
  };
  for (const auto& f : faelle) EXPECT_EQ(usbIDGueltig(f.id), f.gut) << f.id;
}

TEST(WinPlanung, ZeilenBauer) {
  // PowerShell does not throw when a native program ends with an error code, so every powercfg
  // call needs its own check of $LASTEXITCODE. Without it a failed command would be followed by
  // the next one. The label sits in a single-quoted string, hence the doubled apostrophe.
  EXPECT_EQ(psNativ("powercfg /setactive x", "O'Label"),
            "powercfg /setactive x\nif($LASTEXITCODE -ne 0){ throw 'O''Label' }\n");
  // The plan is changed by its GUID, then the plan active now is applied: a
  // plan switched since (or in the same repair) stays active.
  EXPECT_EQ(psUSBPlan("381B4222-F694-41F0-9685-FF5BB260DF2E", 1),
            "powercfg /setacvalueindex 381b4222-f694-41f0-9685-ff5bb260df2e 2a737441-1930-4402-8d77-b2bebba308a3 "
            "48e6b7a6-50f5-4782-a5d4-53bb8f07e226 1\n"
            "if($LASTEXITCODE -ne 0){ throw 'powercfg /setacvalueindex' }\n"
            "powercfg /setactive SCHEME_CURRENT\n"
            "if($LASTEXITCODE -ne 0){ throw 'powercfg /setactive' }\n");
  EXPECT_TRUE(psUSBPlan("", 0).starts_with("powercfg /setacvalueindex SCHEME_CURRENT 2a737441-"));
  // The WMI instance name is the device ID with "_0" appended. The @( ) keeps the result an array
  // even with no hit or one hit, so Count works, and the throw comes before $x[0] is used.
  EXPECT_EQ(psUSBGeraet("USB\\VID_1&PID_2\\O'B", false),
            "$x=@(Get-CimInstance -Namespace 'root\\wmi' -ClassName MSPower_DeviceEnable | Where-Object { "
            "$_.InstanceName -eq 'USB\\VID_1&PID_2\\O''B_0' })\n"
            "if($x.Count -eq 0){ throw 'Gerät nicht gefunden (abgezogen?)' }\n"
            "Set-CimInstance -InputObject $x[0] -Property @{Enable=$false}\n");
  // Only the thrown message follows the language; the commands stay the same. This object lives to
  // the end of the test, so the German expectations have to come before it.
  Sprache en("en");
  EXPECT_EQ(psUSBGeraet("USB\\X", true),
            "$x=@(Get-CimInstance -Namespace 'root\\wmi' -ClassName MSPower_DeviceEnable | Where-Object { "
            "$_.InstanceName -eq 'USB\\X_0' })\n"
            "if($x.Count -eq 0){ throw 'Device not found (unplugged?)' }\n"
            "Set-CimInstance -InputObject $x[0] -Property @{Enable=$true}\n");
}

// Only the value 2 leads to a step, which writes 1. The values 1 and 0 and a missing value plan
// nothing.
TEST(WinPlanung, GPUPlanung) {
  WindowsInfo w;
  w.HAGS = 2;
  auto s = plane("win_hags", kontext(w));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Art, "win_hags");
  EXPECT_EQ(s[0].Titel, "Hardwarebeschleunigte GPU-Planung aus");
  EXPECT_TRUE(s[0].Admin);
  EXPECT_TRUE(s[0].Neustart);
  EXPECT_EQ(s[0].RegExport, "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
  EXPECT_EQ(s[0].Skript, "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers' -Name "
                         "'HwSchMode' -Value 1 -Type DWord\n");
  EXPECT_TRUE(s[0].Sicherung.empty());
  // This is the number winRueckSkript later writes back, so it has to be the value found in the
  // facts and not the new one.
  EXPECT_EQ(s[0].Alt.Zahl, 2);
  EXPECT_FALSE(s[0].Alt.Zahl2);
  for (std::optional<long long> v : {std::optional<long long>(1), std::optional<long long>(0), std::optional<long long>()}) {
    w.HAGS = v;
    EXPECT_TRUE(plane("win_hags", kontext(w)).empty());
  }
  Sprache en("en");
  // The loop above ends with an empty HAGS. Without setting 2 again the plan would be empty and
  // the access to [0] below out of bounds.
  w.HAGS = 2;
  EXPECT_EQ(plane("win_hags", kontext(w))[0].Titel, "Hardware-accelerated GPU scheduling off");
}

TEST(WinPlanung, USBImEnergieplan) {
  WindowsInfo w;
  w.USBPlan = usbAbfrage;
  auto s = plane("win_usb_plan", kontext(w));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Titel, "Selektives USB-Energiesparen im Energieplan aus (Netzbetrieb)");
  EXPECT_FALSE(s[0].Admin);
  EXPECT_FALSE(s[0].Neustart);
  EXPECT_TRUE(s[0].RegExport.empty());
  // Compares with the builder instead of a literal, since ZeilenBauer already pins the builder's
  // exact text. The old index 1 becomes 0 here.
  EXPECT_EQ(s[0].Skript, psUSBPlan("381b4222-f694-41f0-9685-ff5bb260df2e", 0));
  EXPECT_EQ(s[0].Alt.Zahl, 1);
  EXPECT_EQ(s[0].Alt.Text, "381b4222-f694-41f0-9685-ff5bb260df2e");
  ASSERT_EQ(s[0].Sicherung.size(), 1u);
  EXPECT_EQ(s[0].Sicherung[0].Name, "USB-Energieplan");
  EXPECT_EQ(s[0].Sicherung[0].Endung, "");
  // The backup is meant for reading: CRLF line ends, the plan, old and new index, then the
  // powercfg output unchanged, so the old state can be checked by hand.
  EXPECT_EQ(s[0].Sicherung[0].Inhalt,
            "Selektives USB-Energiesparen, Netzbetrieb\r\n"
            "Energieplan: 381b4222-f694-41f0-9685-ff5bb260df2e\r\n"
            "Alter Wert (Index): 1\r\n"
            "Neuer Wert (Index): 0\r\n"
            "\r\n"
            "Ausgabe von powercfg /query vor der Änderung:\r\n" +
                std::string(usbAbfrage) + "\r\n");

  // Without a known plan: the active one, by powercfg's own name, also for the undo.
  auto ohne = plane("win_usb_plan", kontext(w, "keine Angabe"));
  ASSERT_EQ(ohne.size(), 1u);
  // The query text still names a GUID, yet the old plan stays empty: the GUID comes from
  // Energieplan in the system facts, not from the powercfg output. winRueckSkript accepts the
  // empty text for this kind and then uses SCHEME_CURRENT.
  EXPECT_EQ(ohne[0].Alt.Text, "");
  EXPECT_TRUE(ohne[0].Skript.starts_with("powercfg /setacvalueindex SCHEME_CURRENT "));
  EXPECT_NE(ohne[0].Sicherung[0].Inhalt.find("Energieplan: SCHEME_CURRENT\r\n"), std::string::npos);

  // Already off (AC 0, DC 1), or unreadable: nothing.
  for (const char* text : {"... 0x00000000 ... 0x00000001", "", "kaputt"}) {
    w.USBPlan = text;
    EXPECT_TRUE(plane("win_usb_plan", kontext(w)).empty()) << text;
  }
}

TEST(WinPlanung, Spielmodus) {
  // A step is planned as soon as one of the two values is 0. A missing value does not count as
  // off: missing with 0 plans, missing with 1 or two missing values do not.
  struct Fall {
    std::optional<long long> an, erlaubt;
    bool plant;
  } faelle[] = {
      {0, 1, true}, {1, 0, true}, {std::nullopt, 0, true}, {0, std::nullopt, true},
      {1, 1, false}, {1, std::nullopt, false}, {std::nullopt, std::nullopt, false},
  };
  for (const auto& f : faelle) {
    WindowsInfo w;
    w.Spielmodus = f.an;
    w.SpielmodusErlaubt = f.erlaubt;
    auto s = plane("win_spielmodus", kontext(w));
    ASSERT_EQ(s.size(), f.plant ? 1u : 0u);
    if (!f.plant) continue;
    EXPECT_EQ(s[0].Titel, "Windows-Spielmodus an");
    EXPECT_FALSE(s[0].Admin);
    EXPECT_FALSE(s[0].Neustart);
    EXPECT_EQ(s[0].RegExport, "HKCU\\Software\\Microsoft\\GameBar");
    // Both values are written even when only one of them was 0, so the undo has to know both old
    // values.
    EXPECT_EQ(s[0].Skript,
              "Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AutoGameModeEnabled' -Value 1 "
              "-Type DWord\n"
              "Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AllowAutoGameMode' -Value 1 -Type "
              "DWord\n");
    // Compares optionals, so a missing value must stay missing and not turn into 0. The undo then
    // removes the registry value instead of writing one.
    EXPECT_EQ(s[0].Alt.Zahl, f.an);
    EXPECT_EQ(s[0].Alt.Zahl2, f.erlaubt);
  }
}

TEST(WinPlanung, Energieplan) {
  auto s = plane("win_energieplan", kontext(WindowsInfo{}));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Titel, "Energieplan: Höchstleistung");
  EXPECT_FALSE(s[0].Admin);
  EXPECT_FALSE(s[0].Neustart);
  EXPECT_TRUE(s[0].RegExport.empty());
  EXPECT_EQ(s[0].Skript,
            "powercfg /setactive 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\n"
            "if($LASTEXITCODE -ne 0){ throw 'powercfg /setactive' }\n");
  // The old plan is cut out of the descriptive text and put into small letters. It is all the undo
  // has: for this kind winRueckSkript refuses an empty text.
  EXPECT_EQ(s[0].Alt.Text, "381b4222-f694-41f0-9685-ff5bb260df2e");
  ASSERT_EQ(s[0].Sicherung.size(), 1u);
  EXPECT_EQ(s[0].Sicherung[0].Name, "Energieplan");
  // Keeps the plan text as it was read, capitals included, while the command for restoring by hand
  // uses the normalised GUID.
  EXPECT_EQ(s[0].Sicherung[0].Inhalt, "Aktiver Energieplan vor der Änderung:\r\n" + std::string(planText) +
                                          "\r\n\r\nZurückstellen von Hand: powercfg /setactive "
                                          "381b4222-f694-41f0-9685-ff5bb260df2e\r\n");
  // Already high or ultimate performance, or no GUID in the PC facts: nothing.
  for (const char* plan : {"GUID: 8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C (Höchstleistung)",
                           "GUID: e9a42b02-d5df-448d-aa00-03f14749eb61 (Ultimative Leistung)", "", "kein Plan"})
    EXPECT_TRUE(plane("win_energieplan", kontext(WindowsInfo{}, plan)).empty()) << plan;
  // Backups are German whatever the language.
  Sprache en("en");
  s = plane("win_energieplan", kontext(WindowsInfo{}));
  EXPECT_EQ(s[0].Titel, "Power plan: High performance");
  EXPECT_TRUE(s[0].Sicherung[0].Inhalt.starts_with("Aktiver Energieplan vor der Änderung:\r\n"));
}

TEST(WinPlanung, USBGeraeteNurAngehakteUndGueltige) {
  WindowsInfo w;
  // Seven devices, of which two get a step. Six are ticked below; four of those drop out because
  // they are already off, a keyboard, of unknown state, or have a control character in the ID. The
  // seventh would qualify but has no tick.
  w.USBGeraete = {
      {"USB\\ROOT_HUB30\\4&1", "USB-Root-Hub (USB 3.0)", "USB", true},
      {"USB\\VID_0FD9&PID_0066\\1", "Elgato Cam Link 4K", "Camera", false},  // already off
      {"USB\\VID_05E3&PID_0610\\O'B", "Generic USB Hub", "USB", true},
      {"USB\\VID_046D&PID_C52B\\1", "USB-Tastatur", "Keyboard", true},  // does not matter for capture
      {"USB\\VID_05E3&PID_0610\\2", "Generic USB Hub", "USB", std::nullopt},
      {"USB\\VID_05E3&PID_0610\\A\x01", "Generic USB Hub", "USB", true},  // control character
      {"USB\\VID_05E3&PID_0610\\3", "Generic USB Hub", "USB", true},      // not ticked
  };
  std::set<std::string> e;
  // A tick is the text "usb::" followed by the exact device ID.
  for (const auto& g : w.USBGeraete)
    if (g.ID != "USB\\VID_05E3&PID_0610\\3") e.insert("usb::" + g.ID);
  // Steps are built from the devices in the facts, with the ticks only as a filter, so a tick for
  // an unknown ID produces nothing.
  e.insert("usb::USB\\NICHT_DA");
  auto k = kontext(w);
  auto s = plane("win_usb_geraete", k, e);
  ASSERT_EQ(s.size(), 2u);
  // In the order of the facts.
  EXPECT_EQ(s[0].Ziel, "USB\\ROOT_HUB30\\4&1");
  EXPECT_EQ(s[1].Ziel, "USB\\VID_05E3&PID_0610\\O'B");
  // The request is win_usb_geraete, but each step carries the singular win_usb_geraet. Planning
  // accepts only the plural and the undo only the singular, so the two names must not be swapped.
  EXPECT_EQ(s[1].Art, "win_usb_geraet");
  EXPECT_EQ(s[1].Titel, "„Generic USB Hub“ darf nicht mehr ausgeschaltet werden");
  EXPECT_TRUE(s[1].Admin);
  EXPECT_FALSE(s[1].Neustart);
  EXPECT_TRUE(s[1].RegExport.empty());
  EXPECT_EQ(s[1].Skript, psUSBGeraet("USB\\VID_05E3&PID_0610\\O'B", false));
  EXPECT_NE(s[1].Skript.find("'USB\\VID_05E3&PID_0610\\O''B_0'"), std::string::npos);
  EXPECT_EQ(s[1].Alt.Zahl, 1);
  ASSERT_EQ(s[1].Sicherung.size(), 1u);
  EXPECT_EQ(s[1].Sicherung[0].Name, "USB-Geraet-Generic USB Hub");
  EXPECT_EQ(s[1].Sicherung[0].Inhalt,
            "Gerät: Generic USB Hub\r\n"
            "Geräte-ID: USB\\VID_05E3&PID_0610\\O'B\r\n"
            "Einstellung: Der Computer kann das Gerät ausschalten, um Energie zu sparen\r\n"
            "Alter Wert: an\r\n"
            "Neuer Wert: aus\r\n");
  // Without ticks nothing is planned, even though two devices would qualify.
  EXPECT_TRUE(plane("win_usb_geraete", k, {}).empty());
  Sprache en("en");
  EXPECT_EQ(plane("win_usb_geraete", k, e)[0].Titel, "“USB-Root-Hub (USB 3.0)” may no longer be switched off");
}

TEST(WinPlanung, Schnellstart) {
  WindowsInfo w;
  w.Schnellstart = 1;
  auto s = plane("win_schnellstart", kontext(w));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Titel, "Windows-Schnellstart aus");
  EXPECT_TRUE(s[0].Admin);
  EXPECT_FALSE(s[0].Neustart);
  EXPECT_EQ(s[0].RegExport, "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power");
  EXPECT_EQ(s[0].Skript, "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power' "
                         "-Name 'HiberbootEnabled' -Value 0 -Type DWord\n");
  EXPECT_EQ(s[0].Alt.Zahl, 1);
  // Only the 1 is worth changing; with 0 already stored, a step would change nothing and record a
  // useless old value.
  w.Schnellstart = 0;
  EXPECT_TRUE(plane("win_schnellstart", kontext(w)).empty());
}

TEST(WinPlanung, OhneFaktenOderFremdeArtNichts) {
  WindowsInfo w;
  w.HAGS = 2;
  w.Schnellstart = 1;
  // Has system facts with a usable plan but no Windows facts. Even win_energieplan, which takes
  // its GUID from the system facts, must then plan nothing.
  analyse::Kontext ohne;
  ohne.System = SystemInfo{};
  ohne.System->Energieplan = planText;
  for (const char* art : {"win_hags", "win_schnellstart", "win_energieplan", "win_usb_plan"}) {
    EXPECT_TRUE(winPlane(art, {}, nullptr).empty()) << art;
    EXPECT_TRUE(plane(art, ohne).empty()) << art;
  }
  // Kinds are compared exactly, including case. win_kamera_teilen can be undone by winRueckSkript
  // but is not planned here.
  for (const char* art : {"win_kamera_teilen", "win_usb_geraet", "system_energieplan", "", "WIN_HAGS"})
    EXPECT_TRUE(plane(art, kontext(w)).empty()) << art;
}

// The undo accepts only old values that fit their kind: 1 or 2 for HAGS, 0 or 1 for the USB plan
// and fast startup, 0, 1 or missing for game mode, 0 or missing for camera sharing. Anything else
// is refused as a whole, never replaced by a default: "SCHEME_MAX" fails here, although planZiel
// would turn it into SCHEME_CURRENT. The 4294967297 is 2^32 + 1, which would shrink to a valid 1
// if cut to 32 bits before the check.
TEST(WinPlanung, RueckSkripte) {
  auto eintrag = [](std::string art, std::optional<long long> z, std::optional<long long> z2, std::string text,
                    std::string ziel = "") {
    WinAenderung e;
    e.Art = std::move(art);
    e.Alt.Zahl = z;
    e.Alt.Zahl2 = z2;
    e.Alt.Text = std::move(text);
    e.Ziel = std::move(ziel);
    return e;
  };
  // Stands for two things in the table: a missing old value inside eintrag, and a refused undo in
  // the script column.
  const auto kein = std::nullopt;
  struct Fall {
    WinAenderung e;
    std::optional<std::string> skript;  // nullopt: refused
    // Counts only when a script is expected; the loop skips it for refused entries.
    bool admin;
  } faelle[] = {
      {eintrag("win_hags", 2, kein, ""), psDWord(hagsSchluesselPs, "HwSchMode", 2), true},
      {eintrag("win_hags", 1, kein, ""), psDWord(hagsSchluesselPs, "HwSchMode", 1), true},
      {eintrag("win_hags", 0, kein, ""), kein, false},
      {eintrag("win_hags", 3, kein, ""), kein, false},
      {eintrag("win_hags", -2, kein, ""), kein, false},
      {eintrag("win_hags", kein, kein, ""), kein, false},
      {eintrag("win_usb_plan", 1, kein, "381B4222-F694-41F0-9685-FF5BB260DF2E"),
       psUSBPlan("381b4222-f694-41f0-9685-ff5bb260df2e", 1), false},
      {eintrag("win_usb_plan", 0, kein, ""),
       "powercfg /setacvalueindex SCHEME_CURRENT 2a737441-1930-4402-8d77-b2bebba308a3 "
       "48e6b7a6-50f5-4782-a5d4-53bb8f07e226 0\n"
       "if($LASTEXITCODE -ne 0){ throw 'powercfg /setacvalueindex' }\n"
       "powercfg /setactive SCHEME_CURRENT\n"
       "if($LASTEXITCODE -ne 0){ throw 'powercfg /setactive' }\n",
       false},
      {eintrag("win_usb_plan", 2, kein, ""), kein, false},
      {eintrag("win_usb_plan", kein, kein, ""), kein, false},
      {eintrag("win_usb_plan", 1, kein, "SCHEME_MAX"), kein, false},
      {eintrag("win_usb_plan", 1, kein, "381b4222-f694-41f0-9685-ff5bb260df2e & shutdown"), kein, false},
      {eintrag("win_spielmodus", kein, kein, ""),
       "Remove-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AutoGameModeEnabled' -ErrorAction "
       "SilentlyContinue\n"
       "Remove-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AllowAutoGameMode' -ErrorAction "
       "SilentlyContinue\n",
       false},
      {eintrag("win_spielmodus", 0, 1, ""),
       psDWord(spielSchluesselPs, "AutoGameModeEnabled", 0) + psDWord(spielSchluesselPs, "AllowAutoGameMode", 1), false},
      {eintrag("win_spielmodus", 0, 2, ""), kein, false},
      {eintrag("win_spielmodus", -1, kein, ""), kein, false},
      {eintrag("win_usb_geraet", 1, kein, "", "USB\\VID_1\\O'B"), psUSBGeraet("USB\\VID_1\\O'B", true), true},
      {eintrag("win_usb_geraet", 1, kein, "", "USB\\VID_1\\A'\n});Remove-Item C:\\ -Recurse #"), kein, false},
      {eintrag("win_usb_geraet", 1, kein, "", "USB\\VID_1\\A\xE2\x80\x99"), kein, false},
      {eintrag("win_usb_geraet", 1, kein, "", "PCI\\VEN_1"), kein, false},
      {eintrag("win_usb_geraet", 1, kein, "", ""), kein, false},
      {eintrag("win_energieplan", kein, kein, "381B4222-F694-41F0-9685-FF5BB260DF2E"),
       "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e\nif($LASTEXITCODE -ne 0){ throw 'powercfg /setactive' }\n",
       false},
      {eintrag("win_energieplan", kein, kein, ""), kein, false},
      {eintrag("win_energieplan", kein, kein, "381b4222-f694-41f0-9685-ff5bb260df2e 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"),
       kein, false},
      {eintrag("win_schnellstart", 1, kein, ""), psDWord(schnellSchluesselPs, "HiberbootEnabled", 1), true},
      {eintrag("win_schnellstart", 0, kein, ""), psDWord(schnellSchluesselPs, "HiberbootEnabled", 0), true},
      {eintrag("win_schnellstart", 4294967297LL, kein, ""), kein, false},
      {eintrag("win_kamera_teilen", 0, kein, ""),
       "Set-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name 'ConfigureCameraOptions' -Value 0 "
       "-Type DWord\n",
       true},
      {eintrag("win_kamera_teilen", kein, kein, ""),
       "Remove-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name 'ConfigureCameraOptions' "
       "-ErrorAction SilentlyContinue\n",
       true},
      {eintrag("win_kamera_teilen", 1, kein, ""), kein, false},
      {eintrag("win_usb_geraete", 1, kein, "", "USB\\X\\1"), kein, false},
      {eintrag("win_irgendwas", 1, kein, ""), kein, false},
  };
  // The same message covers a bad number, a bad GUID, a bad device ID and an unknown kind.
  const std::string ungueltig =
      "Der gespeicherte alte Wert ist ungültig, Rückgängig ist nicht möglich. Die Sicherungsdatei liegt im "
      "Sicherungsordner.";
  for (const auto& f : faelle) {
    auto r = winRueckSkript(f.e);
    const std::string was = f.e.Art + " " + (f.e.Alt.Zahl ? std::to_string(*f.e.Alt.Zahl) : "-") + " " + f.e.Alt.Text +
                            " " + f.e.Ziel;
    // Refused entries end here, because the result then holds an error and no script to compare.
    if (!f.skript) {
      ASSERT_FALSE(r) << was;
      EXPECT_EQ(r.error().text, ungueltig) << was;
      continue;
    }
    ASSERT_TRUE(r) << was << ": " << r.error().text;
    // The result is a pair: the script first, then whether it needs administrator rights.
    EXPECT_EQ(r->first, *f.skript) << was;
    EXPECT_EQ(r->second, f.admin) << was;
  }
  Sprache en("en");
  EXPECT_EQ(winRueckSkript(eintrag("win_hags", 0, kein, "")).error().text,
            "The stored old value is invalid, undo is not possible. The backup file is in the backup folder.");
}

}  // namespace
}  // namespace quorva::windows
