// Windows facts: only internal builds read them; the facts file, the script
// run through a stand-in "powershell" on PATH, the strict all-or-nothing
// decoder, the script as text, and the small helpers the checks share.
#include "windows/windows_fakten.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analyse/kontext.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "plattform/kommandozeile.h"
#include "plattform/prozesse.h"
#include "windows/skripte.h"
#include "powershell_vertreter.h"

namespace quorva::windows {
namespace {

const std::string fakten = std::string(QUORVA_FIXTURES) + "/windows/windows.json";

// Holds the build's internal switch at one value for a scope, so a test can read as an internal
// build. The destructor also runs when a failed ASSERT leaves the test early, so the switch does
// not leak into later tests.
struct Intern {
  // Initialised before the constructor body runs, so it keeps the value from before the change.
  // Saving it after the assignment would only save the new value.
  std::string alt = bau().internSchalter;
  explicit Intern(std::string wert = "1") { bau().internSchalter = std::move(wert); }
  ~Intern() { bau().internSchalter = alt; }
};

// Switches the output language for a scope. It goes back to "de" rather than to the language found
// before, because expectations elsewhere are written in German and do not set it first.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

TEST(WindowsFakten, NurInterneBauartenLesenSie) {
  // Declared first and so destroyed last: the environment settings that point into the folder are
  // undone before it goes.
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung p{"PATH", t / "bin"};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  // The switch is compared exactly: "1 " with a trailing space is as little an internal build as
  // "0" or "ja".
  for (const char* schalter : {"", "0", "1 ", "ja"}) {
    Intern i{schalter};
    {
      // The inner block ends this setting before the next one begins, so the second half of the
      // round runs without any file and would have to turn to PowerShell.
      test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", fakten};
      EXPECT_FALSE(LeseWindows()) << schalter;
    }
    test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", std::nullopt};
    EXPECT_FALSE(LeseWindows()) << schalter;
  }
  EXPECT_FALSE(std::filesystem::exists(zuPfad(t / "aufruf.txt")));  // no PowerShell was started
}

TEST(WindowsFakten, DateiAusUmgebung) {
  Intern i;
  test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", fakten};
  auto w = LeseWindows();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->OSBuild, "22631");
  EXPECT_EQ(w->Schnellstart, 1);
  // The plan facts stay raw powercfg text in the structure. powercfgNetz picks the mains value out
  // of it only when a check asks.
  EXPECT_EQ(powercfgNetz(w->USBPlan), 1);
  EXPECT_EQ(powercfgNetz(w->ASPMPlan), 2);
  EXPECT_EQ(powercfgNetz(w->PlattenAus), 1200);
  EXPECT_TRUE(w->USBLesbar);
  ASSERT_EQ(w->USBGeraete.size(), 5u);
  EXPECT_EQ(w->USBGeraete[1].ID, "USB\\VID_0FD9&PID_0066\\0000000000001");
  // Enable has three states. Comparing with false demands a value that is present and false, while
  // EXPECT_FALSE on the optional itself, as for device 4, demands that there is no value at all.
  EXPECT_EQ(w->USBGeraete[2].Enable, false);
  EXPECT_FALSE(w->USBGeraete[4].Enable);  // no power-management instance: unknown
  EXPECT_EQ(w->HAGS, 2);
  EXPECT_EQ(w->Spielmodus, 0);
  // Again absence, not a stored zero: Spielmodus above is known to be 0, whereas this value was
  // not delivered.
  EXPECT_FALSE(w->SpielmodusErlaubt);
  EXPECT_EQ(w->HintergrundAppsAus, 0);
  EXPECT_TRUE(w->DefenderLesbar);
  EXPECT_EQ(w->DefenderAusnahmen, std::vector<std::string>{"C:\\Spiele"});
  EXPECT_EQ(w->UpdateStart, 8);
  EXPECT_EQ(w->UpdateEnde, 17);
  EXPECT_EQ(w->PagefileAuto, false);
  EXPECT_EQ(w->RAMMB, 16310);
  ASSERT_EQ(w->Pagefiles.size(), 1u);
  EXPECT_EQ(w->Pagefiles[0].GroesseMB, 2048);
  ASSERT_EQ(w->Autostart.size(), 6u);
  EXPECT_FALSE(w->Autostart[4].Aktiv);
  EXPECT_EQ(w->Autostart[5].Name, "Spotify.lnk");
  EXPECT_EQ(w->NeustartOffen, std::vector<std::string>{"Update"});
  EXPECT_EQ(w->LaufzeitStd, 200);
  EXPECT_EQ(w->HVCI, 1);
  EXPECT_EQ(w->Hypervisor, true);
  EXPECT_EQ(w->RAMFreiMB, 1500);
  ASSERT_EQ(w->Bildschirme.size(), 1u);
  EXPECT_EQ(w->Bildschirme[0].MaxHz, 165);
  ASSERT_EQ(w->Netz.size(), 2u);
  EXPECT_EQ(w->Netz[0].Ndis, 9);
  // The link speed is a fraction, unlike the whole-number facts around it, hence the comparison
  // with a tolerance of a few rounding steps.
  EXPECT_DOUBLE_EQ(w->Netz[0].MbitS, 866.7);
  EXPECT_TRUE(w->Netz[0].Standard);
  EXPECT_FALSE(w->Netz[1].Standard);
}

// Once the variable names a file, that file alone decides. Falling back to PowerShell would hide a
// wrong path behind the facts of the real machine.
TEST(WindowsFakten, FehlendeOderUnlesbareDateiGibtKeineFakten) {
  Intern i;
  test::TempOrdner t;
  test::SetzeUmgebung p{"PATH", t / "bin"};  // a PowerShell there must not be asked either
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  // Three ways to fail: a path that does not exist, the temporary folder itself, and a file that
  // opens but holds no JSON.
  for (std::string datei : {t / "gibtsnicht.json", t.pfad(), t.schreibe("leer.json", "")}) {
    test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", datei};
    EXPECT_FALSE(LeseWindows()) << datei;
  }
  EXPECT_FALSE(std::filesystem::exists(zuPfad(t / "aufruf.txt")));
}

// With neither a file nor a program to ask, the result is empty rather than a structure full of
// defaults, so a caller can tell "not read" from "read, but nothing set".
TEST(WindowsFakten, OhneDateiUndOhnePowerShellKeineFakten) {
  Intern i;
  test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", std::nullopt};
  test::SetzeUmgebung p{"PATH", "/nirgends"};
  EXPECT_FALSE(LeseWindows());
}

TEST(WindowsFakten, SkriptAusgabeMitBOMGibtFakten) {
  Intern i;
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", std::nullopt};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", std::nullopt};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  auto w = LeseWindows();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->OSBuild, "22631");
  // The same bytes from a file keep their mark and are refused.
  test::SetzeUmgebung d{"RIREVEDUD_WINDOWS_JSON", t.schreibe("mit_bom.json", "\xEF\xBB\xBF{\"osBuild\":\"22631\"}")};
  // The mark is dropped only from the script's output, never from a file. The second call also
  // shows that the result is not kept: the environment is looked at again each time.
  EXPECT_FALSE(LeseWindows());
}

// The stand-in gets exactly the six arguments, the last one the embedded
// script byte for byte (on Windows through the quoted command line).
TEST(WindowsFakten, PowerShellBekommtDasSkriptByteGenau) {
  Intern i;
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung f{"RIREVEDUD_WINDOWS_JSON", std::nullopt};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  test::SetzeUmgebung c{"QUORVA_CODE", "0"};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  // Empty output counts as no facts, just as the decoder refuses an empty text. The call is still
  // needed, since it produces the recording compared below.
  EXPECT_FALSE(LeseWindows());  // it printed nothing
  std::string skriptText(skript("windows_fakten.ps1"));
  ASSERT_FALSE(skriptText.empty());
  // The recording holds the program name, then one argument per line, then "--". A lost quote, a
  // split argument or a changed line ending in the script would all break this equality.
  EXPECT_EQ(test::leseAlles(t / "aufruf.txt"),
            "powershell\n-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-Command\n" + skriptText + "\n--\n");
}

// One bad value discards the whole document, so no check works on half-read facts. For whole
// numbers the spelling counts, not the value: 2.0 and 2e0 equal 2 and are still refused. The
// limits are those of a signed 64-bit number, and one step beyond either end is an error, not a
// clamped value.
TEST(WindowsFakten, FormIstStrengAllesOderNichts) {
  struct Fall {
    std::string json;
    bool gueltig;
  } faelle[] = {
      {"{}", true},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark
      {"[]", false},
      {"", false},
      {"{} {}", false},
      {R"({"hags":"2"})", false},  // a text where a number belongs
      {R"({"hags":2.0})", false},  // a fraction
      {R"({"hags":1.5})", false},
      {R"({"hags":2e0})", false},
      {R"({"ramMB":9223372036854775807,"laufzeitStd":-9223372036854775808})", true},
      {R"({"ramMB":9223372036854775808})", false},  // beyond the range
      {R"({"laufzeitStd":-9223372036854775809})", false},
      {R"({"usbLesbar":1})", false},
      {R"({"pagefileAuto":"false"})", false},
      {R"({"usbGeraete":{"Id":"USB\\X"}})", false},  // one device, not written as a list
      {R"({"usbGeraete":["USB\\X"]})", false},
      {R"({"usbGeraete":[{"Enable":"True"}]})", false},
      {R"({"netz":[{"MbitS":"100"}]})", false},
      {R"({"netz":[{"MbitS":866.7,"Ndis":9.5}]})", false},
      {R"({"defenderAusnahmen":["C:\\A",3]})", false},
      {R"({"defenderAusnahmen":"C:\\A"})", false},
      {R"({"bildschirme":[{"Hz":59.94}]})", false},
      {R"({"osBuild":22631})", false},
      {R"({"unbekannt":{"x":[1.5]},"hags":2})", true},  // unknown keys are ignored
      {"{\"osBuild\":\"\xC3\x28\"}", false},            // invalid UTF-8
      {"{\"autostart\":[{\"Name\":\"\xFF\"}]}", false},
      {"{\"unbekannt\":\"\xED\xA0\x80\"}", false},      // a surrogate, even under an unknown key
      {"{\"osBuild\":\"Gr\xC3\xB6\xC3\x9F\"}", true},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the printed JSON tells which one
  // failed.
  for (const auto& f : faelle) EXPECT_EQ(leseWindowsJson(f.json).has_value(), f.gueltig) << f.json;
}

// A null leaves the field as if its key were missing. This matters because a script may write null
// for what it could not find out, and that must not cost the other facts.
TEST(WindowsFakten, NullIstAbwesendUndSchluesselOhneRuecksichtAufGross) {
  auto w = leseWindowsJson(R"({"hags":null,"pagefileAuto":null,"usbGeraete":[{"Id":"USB\\A","Enable":null}],
                               "osBuild":null,"netz":null})");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->HAGS);
  EXPECT_FALSE(w->PagefileAuto);
  // The null applies to the field only: the device stays in the list with Enable unknown.
  ASSERT_EQ(w->USBGeraete.size(), 1u);
  EXPECT_FALSE(w->USBGeraete[0].Enable);
  // The build is a plain string, so absent and empty look the same here, unlike for the optional
  // numbers.
  EXPECT_EQ(w->OSBuild, "");
  // A key in another case is found; the exactly spelled one wins.
  w = leseWindowsJson(R"({"HAGS":2,"RamMb":8192,"usbgeraete":[{"ID":"USB\\B","enable":true}]})");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->HAGS, 2);
  EXPECT_EQ(w->RAMMB, 8192);
  ASSERT_EQ(w->USBGeraete.size(), 1u);
  EXPECT_EQ(w->USBGeraete[0].ID, "USB\\B");
  EXPECT_EQ(w->USBGeraete[0].Enable, true);
  w = leseWindowsJson(R"({"HAGS":2,"hags":1})");
  // The exact spelling "hags" gives 1, and the 2 under "HAGS" is ignored.
  ASSERT_TRUE(w);
  EXPECT_EQ(w->HAGS, 1);
  // A wrongly typed value under a key in another case still spoils the whole.
  EXPECT_FALSE(leseWindowsJson(R"({"Hags":"2"})"));
}

// Takes the mains (AC) index from powercfg's text, German or English, as hexadecimal in either
// case: 0x0000012c is 256 + 44 = 300, and 0x000004B0 is 1200. The first hexadecimal number is not
// enough, since "Maximum Possible Setting" can stand before it.
TEST(WindowsFakten, PowercfgNetz) {
  struct Fall {
    std::string text;
    // Empty means that no usable index was found, which must stay apart from 0, a real setting.
    // 0x7fffffff is the largest index accepted, 0x80000000 is already refused, and so is the short
    // form 0x1.
    std::optional<long long> wert;
  } faelle[] = {
      {"Aktueller Wechselstrom-Einstellungsindex: 0x00000001 Aktueller Gleichstrom-Einstellungsindex: 0x00000000", 1},
      {"Current AC Power Setting Index: 0x00000000 Current DC Power Setting Index: 0x00000001", 0},
      {"Current AC Power Setting Index: 0x0000012c", 300},
      {"Maximum Possible Setting: 0xffffffff Current AC Power Setting Index: 0x000004B0 Current DC Power Setting "
       "Index: 0x00000258",
       1200},
      {"Current AC Power Setting Index: 0xffffffff Current DC Power Setting Index: 0x00000000", std::nullopt},
      {"Current AC Power Setting Index: 0x80000000 Current DC Power Setting Index: 0x00000000", std::nullopt},
      {"Current AC Power Setting Index: 0x7fffffff Current DC Power Setting Index: 0x00000000", 2147483647},
      {"Current AC Power Setting Index: 0x1 Current DC Power Setting Index: 0x0", std::nullopt},
      {"GUID: 381b4222-f694-41f0-9685-ff5bb260df2e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(powercfgNetz(f.text), f.wert) << f.text;
}

// Decides by instance ID, name and device class. A hub is recognised by its name or by ROOT_HUB in
// its ID, so a root hub named just "Controller" still counts.
TEST(WindowsFakten, UsbWichtig) {
  EXPECT_TRUE(usbWichtig("USB\\VID_05E3&PID_0610\\1", "Generic USB Hub", "USB"));
  EXPECT_TRUE(usbWichtig("USB\\ROOT_HUB30\\4&1", "USB Root Hub (USB 3.0)", "USB"));
  EXPECT_TRUE(usbWichtig("USB\\ROOT_HUB30\\4&1", "Controller", "USB"));
  EXPECT_TRUE(usbWichtig("USB\\VID_0FD9&PID_0066\\1", "Game Capture HD60 S+", "MEDIA"));
  // The camera and the scanner below count through their class alone, as neither ID nor name marks
  // a hub.
  EXPECT_TRUE(usbWichtig("USB\\VID_046D&PID_085E\\1", "Logitech BRIO", "Camera"));
  EXPECT_TRUE(usbWichtig("USB\\VID_04A9&PID_1\\1", "Scanner", "IMAGE"));
  EXPECT_FALSE(usbWichtig("USB\\VID_046D&PID_C52B\\1", "USB Keyboard", "Keyboard"));
  EXPECT_FALSE(usbWichtig("USB\\VID_046D&PID_1\\1", "Webcam Audio", "Cameras"));  // the class exactly
}

// Devices are picked by the vendor part VID_0FD9 of their ID, in any letter case. Equal names are
// reported once, in order of first appearance: of the four devices the camera drops out and the
// second "A" is merged, leaving A and B.
TEST(WindowsFakten, ElgatoNamenUndSatz) {
  WindowsInfo w;
  EXPECT_TRUE(w.elgatoNamen().empty());
  // Without such a device the sentence is empty, not an opening with no names after it.
  EXPECT_EQ(elgatoSatz(w), "");
  w.USBGeraete = {{.ID = "USB\\VID_0FD9&PID_0066\\1", .Name = "A", .Klasse = "MEDIA"},
                  {.ID = "USB\\VID_046D&PID_085E\\1", .Name = "Kamera", .Klasse = "Camera"},
                  {.ID = "usb\\vid_0fd9&pid_0066\\2", .Name = "A", .Klasse = "MEDIA"},
                  {.ID = "USB\\Vid_0fD9&PID_0070\\3", .Name = "B", .Klasse = "MEDIA"}};
  EXPECT_EQ(w.elgatoNamen(), (std::vector<std::string>{"A", "B"}));
  // The leading space belongs to the result, so it can be appended straight to another sentence.
  EXPECT_EQ(elgatoSatz(w), " Erkannt: Elgato-Gerät „A“, „B“.");
  // It needs a name: an unnamed object would be destroyed at the end of this statement, and the
  // language would be German again before the next check.
  Sprache en("en");
  EXPECT_EQ(elgatoSatz(w), " Detected: Elgato device “A”, “B”.");
}

// Each stage of missing data gives an empty text instead of a failure: no context, no system
// facts, and system facts without a plan.
TEST(WindowsFakten, AktiverPlan) {
  EXPECT_EQ(aktiverPlan(nullptr), "");
  analyse::Kontext k;
  EXPECT_EQ(aktiverPlan(&k), "");
  k.System = SystemInfo{};
  EXPECT_EQ(aktiverPlan(&k), "");
  k.System->Energieplan = "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)";
  // The identifier is returned in lower case, whatever case powercfg used, so it can be compared
  // directly.
  EXPECT_EQ(aktiverPlan(&k), "381b4222-f694-41f0-9685-ff5bb260df2e");
  // The last group of the identifier is missing. A partial match is not returned.
  k.System->Energieplan = "GUID des Energieschemas: 381b4222-f694-41f0-9685  (Ausbalanciert)";
  EXPECT_EQ(aktiverPlan(&k), "");
}

// No PowerShell here, so the script is checked as text.
TEST(WindowsFakten, SkriptAlsText) {
  const std::string s(skript("windows_fakten.ps1"));
  // Must stop the test: on an empty text the checks below that something is absent would pass
  // without meaning anything.
  ASSERT_FALSE(s.empty());
  // Plain text search, so spacing and quoting count. Reformatting the script, even without
  // changing what it does, means changing these expectations too.
  auto hat = [&](std::string_view teil) { return s.find(teil) != std::string::npos; };
  // Every key of the facts and of their list elements.
  for (const char* schluessel :
       {"osBuild", "schnellstart", "usbPlan", "aspmPlan", "usbLesbar", "usbGeraete", "hags", "spielmodus",
        "spielmodusErlaubt", "hintergrundAppsAus", "defenderLesbar", "defenderAusnahmen", "updateStart", "updateEnde",
        "pagefileAuto", "ramMB", "pagefiles", "autostart", "neustartOffen", "laufzeitStd", "hvci", "hypervisor",
        "ramFreiMB", "plattenAus", "bildschirme", "netz"})
    EXPECT_TRUE(hat("$f." + std::string(schluessel) + " = ") || hat("Setze '" + std::string(schluessel) + "' "))
        << schluessel;
  // The trailing spaces matter: "Ndis " is not satisfied by NdisPhysicalMedium, which the script
  // also contains.
  for (const char* feld : {"Id = ", "Name = ", "Klasse = ", "$g.Enable = ", "GroesseMB = ", "Ort = ", "Befehl = ",
                           "Aktiv = ", "Hz = ", "MaxHz = ", "Geraet ", "Medium ", "Ndis ", "MbitS ", "Standard "})
    EXPECT_TRUE(hat(feld)) << feld;
  // Its sources.
  for (const char* quelle :
       {"'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power' 'HiberbootEnabled'",
        "'2a737441-1930-4402-8d77-b2bebba308a3' '48e6b7a6-50f5-4782-a5d4-53bb8f07e226'",
        "'501a4d13-42af-4429-9fd1-a8218c268e20' 'ee12f906-d277-404b-b6da-e5fa1a576df5'",
        "'0012ee47-9041-4b5d-9b77-535fba8b1442' '6738e2c4-e8a5-4a42-b16a-e040e769756e'",
        "powercfg /query SCHEME_CURRENT", "-Namespace 'root\\wmi' -ClassName MSPower_DeviceEnable",
        "Get-PnpDevice -PresentOnly", "-like 'USB\\*'", "+ '_0').ToUpperInvariant()",
        "'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers' 'HwSchMode'",
        "'HKCU:\\Software\\Microsoft\\GameBar' 'AutoGameModeEnabled'",
        "'HKCU:\\Software\\Microsoft\\GameBar' 'AllowAutoGameMode'",
        "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications' 'GlobalUserDisabled'",
        "Get-MpPreference", "ExclusionPath", "'HKLM:\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings' 'ActiveHoursStart'",
        "'HKLM:\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings' 'ActiveHoursEnd'", "AutomaticManagedPagefile",
        "TotalPhysicalMemory / 1MB", "Win32_PageFileUsage", "AllocatedBaseSize",
        "'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'",
        "'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'",
        "'HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run'",
        "'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved'", "'\\Run32'",
        "'\\StartupFolder'", "GetFolderPath('Startup')", "GetFolderPath('CommonStartup')", "'desktop.ini'",
        "-File -Force",
        "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending') { "
        "'Komponenten' }",
        "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired') { "
        "'Update' }",
        "LastBootUpTime",
        "'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity' "
        "'Enabled'",
        "HypervisorPresent", "FreePhysicalMemory / 1024", "Win32_VideoController", "CurrentRefreshRate",
        "MaxRefreshRate", "Get-NetAdapter -Physical", "-eq 'Up'", "InterfaceDescription", "PhysicalMediaType",
        "NdisPhysicalMedium", "Speed / 1000000", "-DestinationPrefix '0.0.0.0/0'",
        "$ErrorActionPreference = 'SilentlyContinue'", "New-Object System.Text.UTF8Encoding $false",
        "$f | ConvertTo-Json -Compress -Depth 4"})
    EXPECT_TRUE(hat(quelle)) << quelle;
  // Of a Run key's properties only PowerShell's own five are skipped: a
  // program that names its value "PSync" or "psTool" is still an item.
  EXPECT_TRUE(hat("$psEigene = @('PSPath', 'PSParentPath', 'PSChildName', 'PSDrive', 'PSProvider')\n"));
  // The line breaks and indentation are part of the match, which pins the skip as the first step
  // of the loop, before an entry is built.
  EXPECT_TRUE(hat("    foreach ($e in $w.PSObject.Properties) {\n"
                  "      if ($psEigene -contains $e.Name) { continue }\n"));
  // PowerShell's -like ignores case, so a 'PS*' pattern would drop "psTool" as well as "PSync".
  // The list with -contains compares whole names.
  EXPECT_FALSE(hat("'PS*'"));
  EXPECT_FALSE(hat("-like 'PS"));
  // It travels as one -Command argument: no double quote to escape, and the
  // whole Windows command line stays below its limit of 32,767 characters.
  EXPECT_EQ(s.find('"'), std::string::npos);
  // Built by the program's own quoting function, so characters added by quoting count towards the
  // length.
  std::string zeile = plattform::windowsKommandozeile(
      "powershell", {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", s});
  // Strictly below, because the limit includes the terminating null character.
  EXPECT_LT(zeile.size(), 32767u);
  // Whole numbers are rounded half away from zero, not to even.
  EXPECT_TRUE(hat("[MidpointRounding]::AwayFromZero"));
}

}  // namespace
}  // namespace quorva::windows
