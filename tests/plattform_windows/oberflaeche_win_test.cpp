// What the Windows side shows outside the page. The boxes and dialogs wait
// for a person, so only what can run unattended runs here.
#include "plattform/oberflaeche.h"

#include <gtest/gtest.h>

#include "basis/sprache.h"
#include "plattform/kommandozeile.h"
#include "plattform/prozesse.h"
#include "plattform/windows/win.h"

namespace quorva::plattform {
namespace {

bool echtePowerShell() {
  auto ps = fuehreAus(Befehl{.programm = "powershell",
                             .argumente = {"-NoProfile", "-NonInteractive", "-Command", "[Console]::Out.Write(6*7)"},
                             .ordner = "", .umgebung = {}, .versteckt = true});
  return ps && ps->aus == "42";
}

TEST(WinOberflaeche, FensterIstNichtVerfuegbarDamitDerBrowserUebernimmt) {
  auto e = zeigeFenster(FensterArt{.titel = "OBS Quorva", .breite = 1180, .hoehe = 860, .datenOrdner = ""},
                        "http://127.0.0.1:1/#x");
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().text.empty());
}

TEST(WinOberflaeche, SprachIdIstDieDesSystems) {
  EXPECT_EQ(uiSprachId(), static_cast<int>(GetUserDefaultUILanguage()));
  EXPECT_NE(uiSprachId() & 0x3ff, 0);
}

// Parsed, not run: running them opens a dialog or the elevation prompt.
int parserFehler(const std::string& skript) {
  auto aus = fuehreAus(Befehl{
      .programm = "powershell",
      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                    "$e=$null;[void][System.Management.Automation.Language.Parser]::ParseInput($env:OBSQ_SKRIPT,"
                    "[ref]$null,[ref]$e);[Console]::Out.Write($e.Count)"},
      .ordner = "",
      .umgebung = {{"OBSQ_SKRIPT", skript}},
      .versteckt = true});
  return aus && aus->aus.size() == 1 ? aus->aus[0] - '0' : -1;
}

TEST(WinOberflaeche, SkripteSindGueltigesPowerShell) {
  if (!echtePowerShell()) GTEST_SKIP() << "no real PowerShell here (wine's does nothing)";
  EXPECT_EQ(parserFehler(win::ordnerWahlSkript()), 0);
  Befehl b{.programm = "C:\\Program Files\\O'Brien\\x.exe",
           .argumente = {"--pfad", "C:\\a b\\", "it's \"so\""},
           .ordner = "C:\\Users\\O’Neil",
           .umgebung = {},
           .versteckt = true};
  EXPECT_EQ(parserFehler(erhoehtSkript(b)), 0);
  EXPECT_EQ(parserFehler(psStarter("C:\\Users\\O’Neil\\a b.ps1", std::string(64, 'a'))), 0);
}

TEST(WinOberflaeche, OrdnerWahlOhnePowerShell) {
  if (echtePowerShell()) GTEST_SKIP() << "a real PowerShell would open the dialog";
  // wine's powershell ends at once without output: read as a cancelled dialog.
  auto ordner = waehleOrdner("Ordner wählen");
  ASSERT_TRUE(ordner) << ordner.error().text;
  EXPECT_EQ(*ordner, "");
}

}  // namespace
}  // namespace quorva::plattform
