// PC facts: the facts file, its strict shape, and the age of a date.
#include "windows/system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/pfad.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"
#include "windows/skripte.h"

namespace quorva::windows {
namespace {

const std::string fakten = std::string(QUORVA_FIXTURES) + "/analyse/system.json";

TEST(PCFakten, DateiAusUmgebung) {
  test::SetzeUmgebung e{"RIREVEDUD_SYSTEM_JSON", fakten};
  auto s = LeseSystem();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->BIOS.Datum, "2021-03-18");
  ASSERT_EQ(s->GPUs.size(), 1u);
  EXPECT_EQ(s->GPUs[0].Version, "31.0.15.3623");
  EXPECT_EQ(s->OS.Build, "22631");
  EXPECT_EQ(s->GameDVR, 1);
  EXPECT_FALSE(s->KameraTeilen);
  ASSERT_EQ(s->Aufnahmegeraete.size(), 2u);
  EXPECT_TRUE(s->Aufnahmegeraete[1].Aktiv);
  EXPECT_EQ(s->Laufwerke[1].Frei, 912345678912.0);
}

TEST(PCFakten, OhneDateiUndOhnePowerShellKeineFakten) {
  test::SetzeUmgebung e{"RIREVEDUD_SYSTEM_JSON", std::nullopt};
  test::SetzeUmgebung p{"PATH", "/nirgends"};
  EXPECT_FALSE(LeseSystem());
  test::SetzeUmgebung f{"RIREVEDUD_SYSTEM_JSON", "/nirgends/system.json"};
  EXPECT_FALSE(LeseSystem());
}

TEST(PCFakten, SkriptAusgabeMitBOMGibtFakten) {
  // A stand-in "powershell" on PATH: checks its arguments and prints facts
  // behind a byte-order mark, as Windows PowerShell does.
  test::TempOrdner t;
#ifdef _WIN32
  // A Windows program is needed: the test child, which acts as PowerShell
  // under that name.
  std::filesystem::path selbst = zuPfad(plattform::eigenesProgramm());
  std::filesystem::create_directories(zuPfad(t / "bin"));
  std::filesystem::copy_file(selbst.parent_path() / "quorva_kind.exe", zuPfad(t / "bin/powershell.exe"));
#else
  std::string skriptPfad = t.schreibe(
      "bin/powershell",
      "#!/bin/sh\n"
      "[ \"$1 $2 $3 $4 $5\" = \"-NoProfile -NonInteractive -ExecutionPolicy Bypass -Command\" ] || exit 3\n"
      "case \"$6\" in *ConvertTo-Json*) ;; *) exit 4 ;; esac\n"
      "printf '\\357\\273\\277{\"os\":{\"Caption\":\"Windows 11\",\"BuildNumber\":\"22631\"}}'\n");
  std::filesystem::permissions(zuPfad(skriptPfad), std::filesystem::perms::owner_all);
#endif
  test::SetzeUmgebung e{"RIREVEDUD_SYSTEM_JSON", std::nullopt};
  test::SetzeUmgebung p{"PATH", t / "bin"};
  auto s = LeseSystem();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->OS.Build, "22631");
}

TEST(PCFakten, FormIstStreng) {
  struct Fall {
    std::string json;
    bool gueltig;
  } faelle[] = {
      {"{}", true},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark in the file
      {"[]", false},
      {R"({"gpus":{"Name":"x"}})", false},
      {R"({"gamedvr":"1"})", false},
      {R"({"gamedvr":1.5})", false},
      {R"({"gamedvr":0})", true},
      {R"({"gamedvr":null,"gpus":null})", true},
      {R"({"prozesse":[1]})", false},
      {R"({"aufnahmegeraete":[{"Aktiv":"ja"}]})", false},
      {"", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(leseSystemJson(f.json).has_value(), f.gueltig) << f.json;
  EXPECT_EQ(leseSystemJson(R"({"gamedvr":0})")->GameDVR, 0);
}

TEST(PCFakten, SkriptIstEingebettet) {
  std::string_view s = skript("pc_fakten.ps1");
  EXPECT_NE(s.find("ConvertTo-Json -Compress -Depth 4"), std::string_view::npos);
  EXPECT_NE(s.find("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), std::string_view::npos);
  // Of a Run key's properties only PowerShell's own five are skipped: a
  // program that names its value "PSync" or "psTool" is still an entry.
  EXPECT_NE(s.find("$psEigene = @('PSPath', 'PSParentPath', 'PSChildName', 'PSDrive', 'PSProvider')\n"),
            std::string_view::npos);
  EXPECT_NE(s.find("  foreach ($e in $w.PSObject.Properties) {\n"
                   "    if ($psEigene -contains $e.Name) { continue }\n"
                   "    [ordered]@{ Ort = $ort; Name = [string]$e.Name; Befehl = [string]$e.Value }\n"),
            std::string_view::npos);
  EXPECT_EQ(s.find("'PS*'"), std::string_view::npos);
  EXPECT_TRUE(skript("gibtsnicht.ps1").empty());
}

// The script's dates must not follow the PC's culture: with the Thai
// Buddhist calendar a BIOS of 2024 would read 2567 and count as new. No
// PowerShell here, so the text is checked: every .ToString( names the
// invariant culture, and no formatting that follows the culture is used.
TEST(PCFakten, SkriptFormatiertOhneKultur) {
  const std::string s(skript("pc_fakten.ps1"));
  ASSERT_FALSE(s.empty());
  std::size_t aufrufe = 0;
  for (std::size_t p = s.find(".ToString("); p != std::string::npos; p = s.find(".ToString(", p + 1)) {
    ++aufrufe;
    std::size_t ende = p + std::string_view(".ToString(").size();
    for (int tiefe = 1; ende < s.size() && tiefe > 0; ++ende) tiefe += s[ende] == '(' ? 1 : s[ende] == ')' ? -1 : 0;
    std::string aufruf = s.substr(p, ende - p);
    EXPECT_NE(aufruf.find("[Globalization.CultureInfo]::InvariantCulture"), std::string::npos) << aufruf;
  }
  EXPECT_GE(aufrufe, 1u);
  EXPECT_NE(s.find(".ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture)"), std::string::npos);
  // Get-Date -Format/-UFormat, the -f operator and String.Format all take the current culture.
  for (const char* kulturAbhaengig : {"-Format", "-UFormat", " -f ", "::Format(", "Get-Date", "ToShortDateString",
                                      "ToLongDateString"})
    EXPECT_EQ(s.find(kulturAbhaengig), std::string::npos) << kulturAbhaengig;
  // It travels as one -Command argument: far below the 32767 characters of a
  // whole Windows command line.
  EXPECT_LT(s.size(), 16000u);
}

TEST(AlterMonate, Datumsformen) {
  uhr::TestUhr u;
  EXPECT_EQ(alterMonate("2024-13-01"), -1);
  EXPECT_EQ(alterMonate(""), -1);
  EXPECT_EQ(alterMonate("2023-02-29"), -1);
  EXPECT_EQ(alterMonate("2024-1-01"), -1);
  std::time_t z = std::chrono::system_clock::to_time_t(u.jetzt());
  std::tm tm{};
  gmtime_r(&z, &tm);
  char heute[16];
  std::strftime(heute, sizeof heute, "%Y-%m-%d", &tm);
  EXPECT_NEAR(alterMonate(heute), 0, 0.04);
  u.weiter(std::chrono::hours(24 * 304));
  EXPECT_NEAR(alterMonate(heute), 10, 0.04);
}

// Any four-digit year is a date: beyond 2262 the clock's nanoseconds overflow.
TEST(AlterMonate, FerneJahre) {
  using namespace std::chrono;
  uhr::TestUhr u;
  double heute = duration<double, days::period>(u.jetzt().time_since_epoch()).count();
  for (auto [text, tag] : {std::pair{"4050-03-08", sys_days(year(4050) / 3 / 8)},
                           std::pair{"9999-12-31", sys_days(year(9999) / 12 / 31)},
                           std::pair{"0001-01-01", sys_days(year(1) / 1 / 1)}}) {
    double erwartet = (heute - static_cast<double>(tag.time_since_epoch().count())) / 30.4;
    EXPECT_NEAR(alterMonate(text), erwartet, 0.01) << text;
  }
}

}  // namespace
}  // namespace quorva::windows
