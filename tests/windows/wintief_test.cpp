// Deep facts: only internal builds read them; the facts file, the script run
// through a stand-in "powershell" on PATH (and its time limit), the strict
// all-or-nothing decoder, the script as text, and the health of a disk.
#include "windows/wintief.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/bau.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "plattform/kommandozeile.h"
#include "windows/skripte.h"
#include "powershell_vertreter.h"

namespace quorva::windows {
namespace {

const std::string fakten = std::string(QUORVA_FIXTURES) + "/windows/wintief.json";

struct Intern {
  std::string alt = bau().internSchalter;
  explicit Intern(std::string wert = "1") { bau().internSchalter = std::move(wert); }
  ~Intern() { bau().internSchalter = alt; }
};

TEST(TiefeFakten, NurInterneBauartenLesenSie) {
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung p{"PATH", t / "bin"};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  for (const char* schalter : {"", "0", " 1", "true"}) {
    Intern i{schalter};
    {
      test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", fakten};
      EXPECT_FALSE(LeseWinTief()) << schalter;
    }
    test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::nullopt};
    EXPECT_FALSE(LeseWinTief()) << schalter;
  }
  EXPECT_FALSE(std::filesystem::exists(zuPfad(t / "aufruf.txt")));  // no PowerShell was started
}

TEST(TiefeFakten, DateiAusUmgebung) {
  Intern i;
  test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", fakten};
  auto t = LeseWinTief();
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->SmartLesbar);
  ASSERT_EQ(t->Datentraeger.size(), 3u);
  EXPECT_EQ(t->Datentraeger[0].Art, "SSD");
  EXPECT_DOUBLE_EQ(t->Datentraeger[0].GroesseGB, 931.5);
  EXPECT_EQ(t->Datentraeger[0].Temp, 67);
  EXPECT_EQ(t->Datentraeger[0].Stunden, 9120);
  EXPECT_EQ(t->Datentraeger[1].Status, "Degraded, Predictive Failure");
  EXPECT_FALSE(t->Datentraeger[1].Verschleiss);  // no counters for that disk
  ASSERT_EQ(t->Laufwerke.size(), 2u);
  EXPECT_DOUBLE_EQ(t->Laufwerke[0].FreiGB, 15.2);
  EXPECT_EQ(t->Laufwerke[1].Dateisystem, "NTFS");
  EXPECT_NE(t->TrimRoh.find("ReFS"), std::string::npos);
  ASSERT_EQ(t->RAMModule.size(), 1u);
  EXPECT_EQ(t->RAMModule[0].TaktAktiv, 2133);
  EXPECT_EQ(t->RAMModule[0].Teil, "KF432C16BB/16");
  EXPECT_EQ(t->RAMPlaetze, 4);
  ASSERT_EQ(t->Temperaturen.size(), 2u);
  EXPECT_EQ(t->Temperaturen[0].Name, "ACPI\\ThermalZone\\TZ00_0");
  EXPECT_DOUBLE_EQ(t->Temperaturen[1].C, 88.2);
  ASSERT_EQ(t->Treiber.size(), 4u);
  EXPECT_EQ(t->Treiber[2].Hersteller, "Realtek Semiconductor Corp.");
  EXPECT_EQ(t->LetztesUpdate, "2023-11-14");
  EXPECT_EQ(t->LetztesUpdateKB, "KB5032190");
  ASSERT_EQ(t->Ereignisse.size(), 4u);
  // The two "ntfs" queries stay two records of the same kind.
  EXPECT_EQ(t->Ereignisse[2].Art, "ntfs");
  EXPECT_EQ(t->Ereignisse[3].Art, "ntfs");
  ASSERT_EQ(t->Ereignisse[3].Details.size(), 1u);
  EXPECT_EQ(t->Ereignisse[3].Details[0].Id, 55);
  EXPECT_EQ(t->Ereignisse[3].Details[0].Letztes, "2026-12-02 09:15");
  EXPECT_EQ(t->DNS, std::vector<std::string>{"192.168.178.1"});
  EXPECT_EQ(t->DNSOk, true);
  EXPECT_EQ(t->DNSMs, 412);
  ASSERT_EQ(t->Pings.size(), 2u);
  EXPECT_EQ(t->Pings[0].Art, "router");
  EXPECT_DOUBLE_EQ(t->Pings[0].MittelMs, 12.4);
  EXPECT_EQ(t->Pings[1].Angekommen, 0);
  ASSERT_EQ(t->Dienste.size(), 1u);
  ASSERT_EQ(t->Aufgaben.size(), 2u);
  EXPECT_EQ(t->Aufgaben[1].Ausloser, "MSFT_TaskLogonTrigger");
  EXPECT_TRUE(t->DefenderLesbar);
  EXPECT_EQ(t->Echtzeit, false);
  EXPECT_EQ(t->ScanTag, 0);
  EXPECT_EQ(t->ScanMinute, 1110);
  EXPECT_EQ(t->Virenscanner, std::vector<std::string>{"Windows Defender"});
  EXPECT_NE(t->DXEinstellung.find("AutoHDREnable"), std::string::npos);
  EXPECT_NE(t->BCDRoh.find("useplatformclock Yes"), std::string::npos);
}

TEST(TiefeFakten, FehlendeOderUnlesbareDateiGibtKeineFakten) {
  Intern i;
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung p{"PATH", t / "bin"};  // a PowerShell there must not be asked either
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  for (std::string datei : {t / "gibtsnicht.json", t.pfad(), t.schreibe("leer.json", ""),
                            t.schreibe("bom.json", "\xEF\xBB\xBF{\"smartLesbar\":true}")}) {
    test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", datei};
    EXPECT_FALSE(LeseWinTief()) << datei;
  }
  EXPECT_FALSE(std::filesystem::exists(zuPfad(t / "aufruf.txt")));
}

TEST(TiefeFakten, OhneDateiUndOhnePowerShellKeineFakten) {
  Intern i;
  test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::nullopt};
  test::SetzeUmgebung p{"PATH", "/nirgends"};
  EXPECT_FALSE(LeseWinTief());
}

TEST(TiefeFakten, SkriptAusgabeMitBOMGibtFakten) {
  Intern i;
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::nullopt};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", std::nullopt};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  // The stand-in prints an object behind a byte-order mark whose keys are no
  // deep facts: an empty, valid record.
  auto w = LeseWinTief();
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->SmartLesbar);
  EXPECT_TRUE(w->Datentraeger.empty());
}

// The stand-in gets exactly the six arguments, the last one the embedded
// script byte for byte (on Windows through the quoted command line).
TEST(TiefeFakten, PowerShellBekommtDasSkriptByteGenau) {
  Intern i;
  test::TempOrdner t;
  test::stellePowerShellAuf(t);
  test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::nullopt};
  test::SetzeUmgebung a{"QUORVA_AUFZEICHNUNG", t / "aufruf.txt"};
  test::SetzeUmgebung c{"QUORVA_CODE", "0"};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  EXPECT_FALSE(LeseWinTief());  // it printed nothing
  std::string skriptText(skript("wintief.ps1"));
  ASSERT_FALSE(skriptText.empty());
  EXPECT_EQ(test::leseAlles(t / "aufruf.txt"),
            "powershell\n-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-Command\n" + skriptText + "\n--\n");
}

#ifndef _WIN32
// A PowerShell that hangs is ended at the time limit; the scan goes on
// without deep facts instead of holding the operation lock for ever. The
// limit itself leaves room for the pings (up to 44 seconds) and the rest.
TEST(TiefeFakten, HaengendesSkriptEndetAnDerZeitgrenze) {
  EXPECT_GE(tiefZeitlimit, std::chrono::seconds(90));
  EXPECT_LE(tiefZeitlimit, std::chrono::seconds(300));
  Intern i;
  test::TempOrdner t;
  std::string pfad = t.schreibe("bin/powershell", "#!/bin/sh\nprintf '{}'\nexec /bin/sleep 100000\n");
  std::filesystem::permissions(zuPfad(pfad), std::filesystem::perms::owner_all);
  test::SetzeUmgebung f{"RIREVEDUD_WINTIEF_JSON", std::nullopt};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LeseWinTief(std::chrono::milliseconds(500)));  // what it printed before hanging does not count
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
#endif

TEST(TiefeFakten, FormIstStrengAllesOderNichts) {
  struct Fall {
    std::string json;
    bool gueltig;
  } faelle[] = {
      {"{}", true},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark
      {"[]", false},
      {"", false},
      {"null", false},
      {"{} {}", false},
      {R"({"dnsMs":12.5})", false},  // a fraction for a whole number
      {R"({"dnsMs":12.0})", false},
      {R"({"dnsMs":1e2})", false},
      {R"({"dnsMs":"12"})", false},
      {R"({"smartLesbar":"true"})", false},
      {R"({"smartLesbar":1})", false},
      {R"({"dnsOk":"false"})", false},
      {R"({"datentraeger":[{"LeseFehler":9223372036854775807,"Stunden":-9223372036854775808}]})", true},
      {R"({"datentraeger":[{"LeseFehler":18446744073709551615}]})", false},  // an unsigned counter past int64
      {R"({"scanMinute":-9223372036854775809})", false},
      {R"({"datentraeger":[{"GroesseGB":1e999}]})", false},  // no finite number
      {R"({"laufwerke":[{"FreiGB":-1e400}]})", false},
      {R"({"datentraeger":[{"GroesseGB":931.5}]})", true},
      {R"({"datentraeger":{"Name":"x"}})", false},  // one disk, not written as a list
      {R"({"datentraeger":["x"]})", false},
      {R"({"ramModule":[{"Takt":3200.5}]})", false},
      {R"({"ereignisse":[{"Art":"whea","Details":{"Id":19}}]})", false},
      {R"({"ereignisse":[{"Art":"whea","Details":[{"Id":"19"}]}]})", false},
      {R"({"ereignisse":[{"Art":"whea","Ids":19}]})", false},
      {R"({"dns":["1.1.1.1",2]})", false},
      {R"({"virenscanner":"Avast"})", false},
      {R"({"pings":[{"MittelMs":"12"}]})", false},
      {R"({"bcdRoh":["a"]})", false},
      {"{\"bcdRoh\":\"Bezeichner \xFF\"}", false},  // invalid UTF-8
      {"{\"bcdRoh\":\"Bezeichner \xC3\xA4\"}", true},
      {"{\"x\":\"\xED\xA0\x80\"}", false},  // even in a key nobody reads
      {R"({"unbekannt":{"x":[1.5]},"dnsMs":12})", true},  // unknown keys are ignored
  };
  for (const auto& f : faelle) EXPECT_EQ(leseWinTiefJson(f.json).has_value(), f.gueltig) << f.json;
}

TEST(TiefeFakten, NullIstAbwesendUndSchluesselOhneRuecksichtAufGross) {
  auto t = leseWinTiefJson(R"({"smartLesbar":true,"datentraeger":[{"Name":"A","Gesundheit":"Healthy",
                               "Verschleiss":85,"Temp":null}],"dnsOk":null,"dnsMs":null,"ramPlaetze":null})");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Datentraeger.size(), 1u);
  EXPECT_FALSE(t->Datentraeger[0].Temp);
  EXPECT_EQ(t->Datentraeger[0].Verschleiss, 85);
  EXPECT_FALSE(t->DNSOk);
  EXPECT_FALSE(t->DNSMs);
  EXPECT_EQ(t->RAMPlaetze, 0);
  t = leseWinTiefJson(R"({"SMARTLESBAR":true,"Datentraeger":[{"name":"B","verschleiss":3}],"DnsMs":40,
                          "dnsms":41,"Echtzeit":false})");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->SmartLesbar);
  ASSERT_EQ(t->Datentraeger.size(), 1u);
  EXPECT_EQ(t->Datentraeger[0].Name, "B");
  EXPECT_EQ(t->Datentraeger[0].Verschleiss, 3);
  EXPECT_EQ(t->DNSMs, 40);  // no exact key: the first one in another case
  EXPECT_EQ(t->Echtzeit, false);
  t = leseWinTiefJson(R"({"DNSMS":1,"dnsMs":2})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->DNSMs, 2);  // the exactly spelled key wins
  // A wrongly typed value under a key in another case still spoils the whole.
  EXPECT_FALSE(leseWinTiefJson(R"({"DnsMs":"2"})"));
}

TEST(TiefeFakten, Gesund) {
  for (const char* ja : {"Healthy", "  healthy \t", "", "   ", "0", "HEALTHY"}) EXPECT_TRUE(gesund(ja)) << ja;
  for (const char* nein : {"Warning", "Unhealthy", "2", "1", "00", "Healthy, Warning"}) EXPECT_FALSE(gesund(nein)) << nein;
}

// No PowerShell here, so the script is checked as text.
TEST(TiefeFakten, SkriptAlsText) {
  const std::string s(skript("wintief.ps1"));
  ASSERT_FALSE(s.empty());
  auto hat = [&](std::string_view teil) { return s.find(teil) != std::string::npos; };
  // "Name = " or "Name       = " after a blank, "{" or ";": a field set in an ordered object.
  auto gesetzt = [&](std::string_view feld) {
    for (std::size_t p = s.find(feld); p != std::string::npos; p = s.find(feld, p + 1)) {
      if (p == 0 || (s[p - 1] != ' ' && s[p - 1] != '{' && s[p - 1] != ';')) continue;
      std::size_t e = s.find_first_not_of(' ', p + feld.size());
      if (e != std::string::npos && e > p + feld.size() && s.compare(e, 2, "= ") == 0) return true;
    }
    return false;
  };
  // Every key of the facts, each set as a field of the object.
  for (const char* schluessel :
       {"smartLesbar", "datentraeger", "laufwerke", "trimRoh", "ramModule", "ramPlaetze", "tempLesbar",
        "temperaturen", "treiber", "letztesUpdate", "letztesUpdateKB", "ereignisseLesbar", "ereignisse", "dns",
        "dnsOk", "dnsMs", "pings", "dienste", "aufgaben", "defenderLesbar", "echtzeit", "scanTag", "scanMinute",
        "virenscanner", "dxEinstellung", "bcdRoh"})
    EXPECT_TRUE(hat("$f." + std::string(schluessel) + " = ")) << schluessel;
  // Every key of the list elements, set in an ordered object (the SMART
  // counters by name, only when read).
  for (const char* feld :
       {"Name", "Art", "Bus", "Gesundheit", "Status", "GroesseGB", "Buchstabe", "FreiGB", "Dateisystem", "Platz", "GB",
        "Takt", "TaktAktiv", "Typ", "Hersteller", "Teil", "C", "Klasse", "Version", "Datum", "Anzahl", "Letztes",
        "Ids", "Details", "Id", "Text", "Ziel", "Gesendet", "Angekommen", "MittelMs", "MaxMs", "Anzeige", "Pfad",
        "Ausloser"})
    EXPECT_TRUE(gesetzt(feld)) << feld;
  for (const char* zaehler : {"'Temp', $z.Temperature", "'Verschleiss', $z.Wear",
                              "'LeseFehler', $z.ReadErrorsUncorrected", "'SchreibFehler', $z.WriteErrorsUncorrected",
                              "'Stunden', $z.PowerOnHours"})
    EXPECT_TRUE(hat(zaehler)) << zaehler;
  // Its sources and limits.
  for (const char* quelle :
       {"Get-PhysicalDisk", "Get-StorageReliabilityCounter", "$p.OperationalStatus", "Get-Volume",
        "[string]$_.DriveType -eq 'Fixed' -and $_.Size -gt 0", "fsutil behavior query DisableDeleteNotify",
        "Win32_PhysicalMemory ", "ConfiguredClockSpeed", "SMBIOSMemoryType", "([string]$_.PartNumber).Trim()",
        "Win32_PhysicalMemoryArray", "MemoryDevices", "if ($plaetze -ne 0)",
        "-Namespace 'root\\wmi' -ClassName MSAcpi_ThermalZoneTemperature", "CurrentTemperature / 10 - 273.15",
        "Win32_PnPSignedDriver", "@('DISPLAY', 'NET', 'MEDIA', 'SYSTEM')", "-like 'Microsoft*'",
        "$null -ne $_.DriverDate", "Select-Object -First 150", "Get-HotFix", "Sort-Object InstalledOn -Descending",
        "HotFixID", "Get-WinEvent -LogName System -MaxEvents 1", "$beginn.AddDays(-30)",
        "Art = 'whea'; Quelle = 'Microsoft-Windows-WHEA-Logger'; Ids = @(1, 17, 18, 19, 20, 46, 47)",
        "Art = 'kernelpower'; Quelle = 'Microsoft-Windows-Kernel-Power'; Ids = @(41)",
        "Art = 'disk'; Quelle = 'disk'; Ids = @(7, 11, 51, 153)", "Art = 'ntfs'; Quelle = 'Ntfs'; Ids = @(55)",
        "Art = 'ntfs'; Quelle = 'Microsoft-Windows-Ntfs'; Ids = @(55)",
        "Art = 'bluescreen'; Quelle = 'Microsoft-Windows-WER-SystemErrorReporting'; Ids = @(1001)",
        "Art = 'gpu'; Quelle = 'Display'; Ids = @(4101)", "LogName = 'System'", "-MaxEvents 200",
        "-replace '\\s+', ' '", "$text.Length -gt 320", "Select-Object -First 6", "Sort-Object -Unique) -join ','",
        "'yyyy-MM-dd HH:mm'", "Get-DnsClientServerAddress -AddressFamily IPv4",
        "Resolve-DnsName -Name 'twitch.tv' -Type A -DnsOnly", "-DestinationPrefix '0.0.0.0/0'",
        "Sort-Object RouteMetric", "-ne '0.0.0.0'", "$i -lt 20", "$ping.Send($ziel, 1000)",
        "Start-Sleep -Milliseconds 100", "Gesendet = 20", "Win32_Service", "-eq 'Running'",
        "-notmatch '\\\\Windows\\\\'", "Get-ScheduledTask", "-ne 'Disabled'", "-like '\\Microsoft\\*'",
        "CimClass.CimClassName", "Get-MpComputerStatus", "RealTimeProtectionEnabled", "Get-MpPreference",
        "ScanScheduleDay", "ScanScheduleTime", "-Namespace 'root/SecurityCenter2' -ClassName AntiVirusProduct",
        "displayName", "'HKCU:\\Software\\Microsoft\\DirectX\\UserGpuPreferences' -Name 'DirectXUserGlobalSettings'",
        "bcdedit /enum '{current}' 2>$null", "$ErrorActionPreference = 'SilentlyContinue'",
        "New-Object System.Text.UTF8Encoding $false", "$f | ConvertTo-Json -Compress -Depth 4"})
    EXPECT_TRUE(hat(quelle)) << quelle;
  // A statement that fails assigns nothing, so the loops' results are
  // emptied first in each turn: a failed query must not count the previous
  // one's events or counters under its own kind or disk.
  struct Zuruecksetzen {
    std::string_view schleife, leeren, zuweisung;
  } zuruecksetzen[] = {
      {"foreach ($p in @(Get-PhysicalDisk)) {", "$z = $null\n", "$z = $p | Get-StorageReliabilityCounter"},
      {"foreach ($q in $abfragen) {", "$ev = @()\n", "$ev = @(Get-WinEvent"},
  };
  for (const auto& r : zuruecksetzen) {
    std::size_t schleife = s.find(r.schleife), zuweisung = s.find(r.zuweisung);
    ASSERT_NE(schleife, std::string::npos) << r.schleife;
    ASSERT_NE(zuweisung, std::string::npos) << r.zuweisung;
    std::size_t leeren = s.find(r.leeren, schleife);
    EXPECT_LT(leeren, zuweisung) << r.leeren;
    // Inside the loop: no other loop begins in between.
    EXPECT_EQ(s.substr(schleife + 1, zuweisung - schleife).find("foreach ("), std::string::npos) << r.schleife;
  }
  // The DNS findings name the host the script asks for.
  EXPECT_TRUE(hat("'" + std::string(tiefTestHost) + "'"));
  // Dates in the invariant culture only.
  for (const char* kulturAbhaengig : {"-Format", "-UFormat", " -f ", "::Format(", "Get-Date", "ToShortDateString"})
    EXPECT_FALSE(hat(kulturAbhaengig)) << kulturAbhaengig;
  // It travels as one -Command argument: no double quote to escape, and the
  // whole Windows command line stays below its limit of 32,767 characters,
  // even when the system names PowerShell by its full path.
  EXPECT_EQ(s.find('"'), std::string::npos);
  std::string zeile = plattform::windowsKommandozeile(
      "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
      {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", s});
  EXPECT_LT(zeile.size(), 32767u);
  // PowerShell reads it as ASCII-safe text whatever the code page.
  for (unsigned char c : s) EXPECT_LT(c, 0x80u);
}

}  // namespace
}  // namespace quorva::windows
