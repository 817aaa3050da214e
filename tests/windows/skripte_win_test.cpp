// The PowerShell this program runs on Windows, parsed by a real PowerShell
// (wine's does nothing, so the test skips there). Parsed, never run.
#include <gtest/gtest.h>

#include "plattform/prozesse.h"
#include "windows/pruefungen_pc.h"
#include "windows/skripte.h"

namespace quorva::windows {
namespace {

// Lets the interpreter calculate instead of asking for its version: a program that starts but
// prints nothing gives "" and not "42". Console Out.Write adds no newline, so the comparison can
// be exact.
bool echtePowerShell() {
  auto ps = plattform::fuehreAus(plattform::Befehl{
      .programm = "powershell",
      .argumente = {"-NoProfile", "-NonInteractive", "-Command", "[Console]::Out.Write(6*7)"},
      .ordner = "", .umgebung = {}, .versteckt = true});
  return ps && ps->aus == "42";
}

// The script travels in an environment variable, so its own quotes and line breaks never meet the
// command line. ParseInput only fills $e with the syntax errors.
int parserFehler(const std::string& skript) {
  auto aus = plattform::fuehreAus(plattform::Befehl{
      .programm = "powershell",
      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                    "$e=$null;[void][System.Management.Automation.Language.Parser]::ParseInput($env:OBSQ_SKRIPT,"
                    "[ref]$null,[ref]$e);[Console]::Out.Write($e.Count)"},
      .ordner = "",
      .umgebung = {{"OBSQ_SKRIPT", skript}},
      .versteckt = true});
  // Exactly one digit counts; no output or ten errors and more give -1, which fails the comparison
  // with 0 too.
  return aus && aus->aus.size() == 1 ? aus->aus[0] - '0' : -1;
}

TEST(WinSkripte, PCFaktenUndGameBarBefehlSindGueltigesPowerShell) {
  if (!echtePowerShell()) GTEST_SKIP() << "no real PowerShell here (wine's does nothing)";
  EXPECT_EQ(parserFehler(std::string(skript("pc_fakten.ps1"))), 0);
  EXPECT_EQ(parserFehler(gameDvrBefehl().argumente.back()), 0);
}

}  // namespace
}  // namespace quorva::windows
