// The Windows change runner on Windows itself (and under wine): a temporary
// folder with a blank and an apostrophe, a PowerShell that does nothing
// (wine's ends with 0 and writes no status: that is never a success), and the
// camera-sharing undo file imported by regedit and read back from the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "analyse/kamera_teilen.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "plattform/kommandozeile.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"
#include "windows/aenderungen.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;

bool echtePowerShell() {
  auto ps = plattform::fuehreAus(plattform::Befehl{.programm = "powershell",
                                                   .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                                                                 "[Console]::Out.Write(6*7)"},
                                                   .ordner = "",
                                                   .umgebung = {},
                                                   .versteckt = true});
  return ps && ps->aus == "42";
}

bool unterWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(WinAenderungenWin, TempOrdnerMitLeerzeichenUndApostroph) {
  test::TempOrdner t;
  const std::string temp = t / "a b'c";
  fs::create_directories(zuPfad(temp));
  test::SetzeUmgebung tmp{"TMP", temp};
  test::SetzeUmgebung tmp2{"TEMP", temp};
  ASSERT_EQ(zuPfad(plattform::tempOrdner()), zuPfad(temp)) << plattform::tempOrdner();

  auto r = winLaufeEcht("$x = 1\n", "", "", false);
  if (echtePowerShell()) {
    // The wrapper ran from a path with a blank and a quote and wrote "OK".
    EXPECT_TRUE(r) << r.error().text;
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen.");
  }
  // Script and status file are gone on every way out.
  EXPECT_TRUE(fs::is_empty(zuPfad(temp)));

  if (!echtePowerShell()) {
    // A step that needs administrator rights, through the prompt and by a
    // process that has the rights: without a real PowerShell no prompt and
    // no status. Never a success.
    for (bool hatRechte : {false, true}) {
      winIstAdmin = [hatRechte] { return hatRechte; };
      auto e = winLaufeEcht("$x = 1\n", "", "", true);
      winIstAdmin = plattform::istAdmin;
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().text,
                hatRechte ? "Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen."
                          : "Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert.");
      EXPECT_TRUE(fs::is_empty(zuPfad(temp)));
    }
  }
}

TEST(WinAenderungenWin, ErhoehterStartTraegtDasSkript) {
  // What the prompt starts is PowerShell with the script on its own command
  // line: the file in the temporary folder, with a blank and a quote in its
  // path, is not named at all.
  auto b = plattform::psSkriptBefehl("$x = 1\n", "C:\\Users\\O'Neil\\App Data\\winquorva-1.ps1");
  std::string s = plattform::erhoehtSkript(b);
  EXPECT_NE(s.find("-FilePath 'powershell' -ArgumentList '-NoProfile -NonInteractive -ExecutionPolicy Bypass "
                   "-EncodedCommand " + b.argumente.back() + "'"),
            std::string::npos)
      << s;
  EXPECT_EQ(s.find("winquorva"), std::string::npos) << s;
  EXPECT_NE(s.find("-WindowStyle Hidden -Verb RunAs -Wait -PassThru"), std::string::npos) << s;
}

// The policy value under HKLM; nullopt when it is not there.
std::optional<DWORD> politik() {
  DWORD wert = 0, groesse = sizeof wert, typ = 0;
  LSTATUS r = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Camera", L"ConfigureCameraOptions",
                           RRF_RT_REG_DWORD, &typ, &wert, &groesse);
  if (r != ERROR_SUCCESS) return std::nullopt;
  return wert;
}

void setzePolitik(DWORD wert) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Camera", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, L"ConfigureCameraOptions", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wert),
                           sizeof wert),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(WinAenderungenWin, RegeditStelltDenAltenStandHer) {
  // On a real PC this would change the machine's camera policy.
  if (!unterWine()) GTEST_SKIP() << "changes HKLM: only in wine's own registry";
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  WinLaeufer alt = winLaufe;
  winLaufe = [](const std::string&, const std::string&, const std::string&, bool) -> Ergebnis<> { return {}; };

  for (std::optional<long long> vorher : {std::optional<long long>(0), std::optional<long long>()}) {
    // The undo file the fix writes into the backups, as the fix wrote it.
    analyse::Kontext k;
    k.System = SystemInfo{};
    k.System->OS.Build = "26100";
    k.System->KameraTeilen = vorher;
    fs::remove_all(zuPfad(t / "S"));
    auto zeilen = analyse::KameraTeilenBeheben(k, t / "S");
    ASSERT_EQ(zeilen.size(), 1u);
    ASSERT_FALSE(zeilen[0].starts_with("✗")) << zeilen[0];
    std::string reg;
    for (const auto& e : fs::directory_iterator(zuPfad(t / "S")))
      if (e.path().extension() == ".reg") reg = pfadText(e.path());
    ASSERT_FALSE(reg.empty());

    setzePolitik(1);  // what the script would have set
    ASSERT_EQ(politik(), std::optional<DWORD>(1));
    auto r = plattform::fuehreAus(plattform::Befehl{.programm = "regedit",
                                                    .argumente = {"/S", reg},
                                                    .ordner = "",
                                                    .umgebung = {},
                                                    .versteckt = true},
                                  std::chrono::seconds(60));
    ASSERT_TRUE(r) << r.error().text;
    if (vorher) EXPECT_EQ(politik(), std::optional<DWORD>(0));
    else EXPECT_EQ(politik(), std::nullopt);
  }
  winLaufe = alt;
}

}  // namespace
}  // namespace quorva::windows
