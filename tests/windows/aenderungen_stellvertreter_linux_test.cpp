// The real change runner against a stand-in "powershell" on PATH that
// records its arguments and the script it was given, writes the ".reg" file
// of the export line and then whatever status a test chooses (or none, or a
// hang, or far too much). Only the status file decides; the temporary folder
// (with a blank and an apostrophe in its path) is empty after every run; a
// repair and its undo go the whole way through the journal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "analyse/kontext.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "plattform/kommandozeile.h"
#include "windows/aenderungen.h"
#include "windows/planung.h"
#include "windows/windows_fakten.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* stellvertreter = R"(#!/bin/sh
rec='@REC@'
printf '%s\n' "$@" > "$rec/argv"
prev=
kodiert=
for a in "$@"; do
  [ "$prev" = "-EncodedCommand" ] && kodiert=$a
  prev=$a
done
# The script as PowerShell decodes it from the command line.
printf '%s' "$kodiert" | base64 -d | iconv -f UTF-16LE -t UTF-8 > "$rec/skript.ps1"
skript="$rec/skript.ps1"
# The file the program wrote beside it (the status file's name with .ps1).
datei=$(sed -n "s/^Set-Content -LiteralPath '\(.*\)\.txt' -Value 'OK' -Encoding UTF8\$/\1.ps1/p" "$skript" | sed "s/''/'/g")
cp "$datei" "$rec/datei.ps1"
stat -c %a "$datei" > "$rec/rechte"
# The paths as PowerShell reads them: '' is one quote.
reg=$(sed -n "s/^reg export '[^']*' '\(.*\)' \/y | Out-Null\$/\1/p" "$skript" | sed "s/''/'/g")
[ -n "$reg" ] && printf 'Windows Registry Editor Version 5.00\r\n' > "$reg"
status=$(sed -n "s/^Set-Content -LiteralPath '\(.*\)' -Value 'OK' -Encoding UTF8\$/\1/p" "$skript" | sed "s/''/'/g")
case $(cat "$rec/modus") in
  ok) printf '\357\273\277OK\r\n' > "$status"; exit 1 ;;
  fehler) printf '\357\273\277FEHLER:  Zugriff verweigert \r\n' > "$status" ;;
  nichts) exit 0 ;;
  code) echo 'Die Datei ist nicht digital signiert.' >&2; exit 5 ;;
  veraendert) echo 'Das Skript wurde nach dem Schreiben verändert und nicht ausgeführt' >&2; exit 86 ;;
  haengt) sleep 30 ;;
  riesig) { printf 'FEHLER: '; head -c 5000000 /dev/zero | tr '\0' 'x'; } > "$status" ;;
  laut) head -c 5000000 /dev/zero | tr '\0' 'y'; exit 3 ;;
esac
)";

class Stellvertreter : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(zuPfad(temp));
    fs::create_directories(zuPfad(rec));
    std::string text = stellvertreter;
    text.replace(text.find("@REC@"), 5, rec);
    std::string ps = t.schreibe("bin/powershell", text);
    fs::permissions(zuPfad(ps), fs::perms::owner_all);
    winIstAdmin = [this] { return admin; };
  }
  void TearDown() override {
    winIstAdmin = plattform::istAdmin;
    winZeitlimit = std::chrono::minutes(2);
    setzeSpracheWert("de");
  }
  void modus(const std::string& m) {
    t.schreibe("rec/modus", m);
    fs::remove(zuPfad(rec + "/argv"));
  }
  bool gelaufen() { return fs::exists(zuPfad(rec + "/argv")); }
  std::vector<std::string> argv() {
    std::vector<std::string> aus;
    std::string a = test::leseAlles(rec + "/argv");
    for (std::size_t pos = 0; pos < a.size();) {
      auto n = a.find('\n', pos);
      aus.push_back(a.substr(pos, n - pos));
      pos = n + 1;
    }
    return aus;
  }
  bool tempLeer() { return fs::is_empty(zuPfad(temp)); }

  test::TempOrdner t;
  std::string temp = t / "tmp a b'c";
  std::string rec = t / "rec";
  test::SetzeUmgebung tmpdir{"TMPDIR", temp};
  test::SetzeUmgebung pfad{"PATH", t / "bin" + ":/usr/bin:/bin"};
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  bool admin = false;
};

TEST_F(Stellvertreter, SkriptBefehlUndExportWieGedacht) {
  modus("ok");
  const std::string regPfad = t / "Windows-x-hags.reg";
  const std::string skript = psDWord(hagsSchluesselPs, "HwSchMode", 1);
  // The stand-in wrote "OK" and ended with 1: the status decides.
  auto r = winLaufeEcht(skript, std::string(hagsSchluessel), regPfad, false);
  ASSERT_TRUE(r) << r.error().text;
  auto a = argv();
  ASSERT_EQ(a.size(), 6u);
  // The script travels on the command line: no file of the temporary folder
  // is named, so none that could have been rewritten is run.
  EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 5),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-EncodedCommand"}));
  const std::string huelle = test::leseAlles(rec + "/skript.ps1");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(huelle, m, std::regex("Set-Content -LiteralPath '(.*)' -Value 'OK'"))) << huelle;
  const std::string status = std::regex_replace(m[1].str(), std::regex("''"), "'");  // as PowerShell reads it
  const std::string erwartet = pfadText(zuPfad(temp) / "winquorva-");
  ASSERT_TRUE(status.starts_with(erwartet)) << status;
  const std::string name = status.substr(erwartet.size());
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{16}\\.txt"))) << name;
  EXPECT_EQ(huelle, winHuelle(skript, hagsSchluessel, regPfad, status));
  EXPECT_EQ(a[5], plattform::psKodiertBefehl(huelle).argumente.back());
  // The file beside the status file holds the same script, for the starter
  // of a script too long for the command line.
  EXPECT_EQ(test::leseAlles(rec + "/datei.ps1"), "\xEF\xBB\xBF" + huelle);
  EXPECT_EQ(test::leseAlles(rec + "/rechte"), "600\n");
  EXPECT_EQ(test::leseAlles(regPfad), "Windows Registry Editor Version 5.00\r\n");
  EXPECT_TRUE(tempLeer());
}

TEST_F(Stellvertreter, NurDerStatusEntscheidet) {
  const std::string kein = "Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen.";
  struct Fall {
    std::string modus;
    std::optional<std::string> fehler;
  } faelle[] = {
      {"ok", std::nullopt},
      {"fehler", "Zugriff verweigert"},
      // Ended with 0 and wrote nothing, as wine's empty PowerShell does.
      {"nichts", kein},
      {"code", "Die Datei ist nicht digital signiert."},
      // The starter of a long script found other bytes than it was given.
      {"veraendert", "Das Skript wurde nach dem Schreiben verändert und nicht ausgeführt, es wurde nichts geändert."},
  };
  for (const auto& f : faelle) {
    modus(f.modus);
    auto r = winLaufeEcht("$x = 1\n", "", "", false);
    EXPECT_TRUE(gelaufen()) << f.modus;
    if (!f.fehler) {
      EXPECT_TRUE(r) << f.modus << ": " << r.error().text;
    } else {
      ASSERT_FALSE(r) << f.modus;
      EXPECT_EQ(r.error().text, *f.fehler) << f.modus;
    }
    EXPECT_TRUE(tempLeer()) << f.modus;
  }
}

TEST_F(Stellvertreter, RiesigeAntwortenWerdenGekappt) {
  for (const char* m : {"riesig", "laut"}) {
    modus(m);
    auto r = winLaufeEcht("$x = 1\n", "", "", false);
    ASSERT_FALSE(r) << m;
    EXPECT_LE(r.error().text.size(), 2010u) << m;
    EXPECT_TRUE(r.error().text.ends_with(" …")) << m;
    EXPECT_EQ(r.error().text[0], m == std::string("riesig") ? 'x' : 'y');
    EXPECT_TRUE(tempLeer()) << m;
  }
}

TEST_F(Stellvertreter, HaengtBisZumZeitlimit) {
  modus("haengt");
  winZeitlimit = 500ms;
  auto start = std::chrono::steady_clock::now();
  auto r = winLaufeEcht("$x = 1\n", "", "", false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("Kein Ergebnis vom Skript nach ")) << r.error().text;
  EXPECT_TRUE(r.error().text.ends_with("der Lauf wurde abgebrochen. Stand unklar. Bitte neu untersuchen."))
      << r.error().text;
  EXPECT_TRUE(tempLeer());
}

TEST_F(Stellvertreter, AdminSchrittNurMitRechten) {
  modus("ok");
  // No prompt here: refused before anything is written or run.
  auto r = winLaufeEcht("$x = 1\n", "", "", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Windows-Änderungen sind hier nicht möglich (kein Windows), es wurde nichts geändert.");
  EXPECT_FALSE(gelaufen());
  EXPECT_TRUE(tempLeer());
  // A process with the rights runs it as it is, without a prompt.
  admin = true;
  EXPECT_TRUE(winLaufeEcht("$x = 1\n", "", "", true));
  EXPECT_EQ(argv()[0], "-NoProfile");
  EXPECT_TRUE(tempLeer());
}

analyse::Kontext kontext() {
  WindowsInfo w;
  w.HAGS = 2;
  w.USBGeraete = {{"USB\\VID_05E3&PID_0610\\1", "Generic USB Hub", "USB", true},
                  {"USB\\VID_05E3&PID_0610\\2", "Generic USB Hub", "USB", true}};
  analyse::Kontext k;
  k.Windows = std::make_shared<WindowsInfo>(std::move(w));
  return k;
}

TEST_F(Stellvertreter, ReparaturUndRueckgaengigDurchDasJournal) {
  admin = true;
  modus("ok");
  const std::string sicher = t / "daten/Sicherungen";
  auto k = kontext();
  auto z = WinRepariere("win_hags", {}, k, sicher);
  ASSERT_EQ(z.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(z[0], m,
                               std::regex("Hardwarebeschleunigte GPU-Planung aus \\(Sicherung: "
                                          "(Windows-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-hags\\.reg)\\) Wirkt "
                                          "erst nach einem Windows-Neustart\\.")))
      << z[0];
  // The stand-in wrote the export where the wrapper named it.
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(sicher) / zuPfad(m[1].str()))),
            "Windows Registry Editor Version 5.00\r\n");
  auto j = LeseWinJournal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].Dateien, std::vector<std::string>{m[1].str()});
  EXPECT_EQ(j[0].Alt.Zahl, 2);
  EXPECT_TRUE(j[0].Neustart);

  // Two devices of one name in one second: two lines, two backups.
  auto zwei = WinRepariere("win_usb_geraete", {"usb::USB\\VID_05E3&PID_0610\\1", "usb::USB\\VID_05E3&PID_0610\\2"}, k,
                           sicher);
  ASSERT_EQ(zwei.size(), 2u);
  for (const auto& zeile : zwei)
    EXPECT_TRUE(zeile.starts_with("„Generic USB Hub“ darf nicht mehr ausgeschaltet werden (Sicherung: Windows-"))
        << zeile;
  EXPECT_NE(zwei[0].substr(zwei[0].find("(")), zwei[1].substr(zwei[1].find("(")));
  EXPECT_EQ(LeseWinJournal().size(), 3u);

  // The undo of the first change: the old value back, the journal says when.
  auto u = WinRueckgaengig(j[0].ID);
  ASSERT_TRUE(u) << u.error().text;
  EXPECT_EQ(*u, "Rückgängig gemacht: Hardwarebeschleunigte GPU-Planung aus Wirkt erst nach einem Windows-Neustart.");
  const std::string undo = test::leseAlles(rec + "/skript.ps1");
  EXPECT_NE(undo.find(psDWord(hagsSchluesselPs, "HwSchMode", 2)), std::string::npos) << undo;
  EXPECT_EQ(undo.find("reg export"), std::string::npos);  // an undo writes no backup
  j = LeseWinJournal();
  ASSERT_EQ(j.size(), 3u);
  EXPECT_TRUE(j[0].Zurueck);
  EXPECT_FALSE(j[1].Zurueck);
  EXPECT_EQ(WinRueckgaengig(j[0].ID).error().text, "Diese Änderung ist schon rückgängig gemacht.");

  // A failed undo leaves the journal as it was.
  modus("fehler");
  const std::string vorher = test::leseAlles(winJournalPfad());
  auto f = WinRueckgaengig(j[1].ID);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text, "Zugriff verweigert");
  EXPECT_EQ(test::leseAlles(winJournalPfad()), vorher);

  // A failed change: its line, nothing journalled.
  auto k2 = kontext();
  auto z2 = WinRepariere("win_hags", {}, k2, sicher);
  EXPECT_EQ(z2, std::vector<std::string>{"✗ Hardwarebeschleunigte GPU-Planung aus: Zugriff verweigert"});
  EXPECT_EQ(test::leseAlles(winJournalPfad()), vorher);
  EXPECT_TRUE(tempLeer());
}

}  // namespace
}  // namespace quorva::windows
