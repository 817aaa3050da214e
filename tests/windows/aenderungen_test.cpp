// The journalled Windows change executor: the wrapper script's exact text,
// how a run's status file is read, backups before the run, the journal only
// after success, and a journal that does not decode never overwritten.
#include "windows/aenderungen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "analyse/kontext.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/ps_kodiert.h"
#include "hilfe/umgebung.h"
#include "plattform/kommandozeile.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;

// Scope guard for the message language: its destructor runs even when an ASSERT leaves the test
// early, so later tests that compare German texts are not upset. It goes back to "de" and not to
// the language found before, so guards must not be nested.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// The builders' text is compared byte for byte. PowerShell accepts the typographic ’ as a single
// quote too, so it has to be doubled just like the plain apostrophe, or it would end the string
// early.
TEST(WinAenderungen, ZeilenBauer) {
  EXPECT_EQ(psDWord("HKCU:\\Software\\O'Brien", "Wert’s", 2),
            "Set-ItemProperty -Path 'HKCU:\\Software\\O''Brien' -Name 'Wert’’s' -Value 2 -Type DWord\n");
  EXPECT_EQ(psDWordOderWeg("HKLM:\\X", "Y", -1), "Set-ItemProperty -Path 'HKLM:\\X' -Name 'Y' -Value -1 -Type DWord\n");
  // No old value means the value did not exist, so restoring it is a removal. SilentlyContinue on
  // the line itself overrides the wrapper's 'Stop', so a value that is already gone does not end
  // the script as a failure.
  EXPECT_EQ(psDWordOderWeg("HKLM:\\X", "Y", std::nullopt),
            "Remove-ItemProperty -Path 'HKLM:\\X' -Name 'Y' -ErrorAction SilentlyContinue\n");
}

// With an empty key and an empty backup path the wrapper has no export lines. 'Stop' turns
// ordinary cmdlet errors into exceptions, and "OK" is the last line inside try, so it is reached
// only if nothing before it threw.
TEST(WinAenderungen, Huelle) {
  EXPECT_EQ(winHuelle("Tu-Etwas\n", "", "", "C:\\T\\winquorva-1.txt"),
            "$ErrorActionPreference='Stop'\n"
            "try {\n"
            "Tu-Etwas\n"
            "Set-Content -LiteralPath 'C:\\T\\winquorva-1.txt' -Value 'OK' -Encoding UTF8\n"
            "} catch {\n"
            "Set-Content -LiteralPath 'C:\\T\\winquorva-1.txt' -Value ('FEHLER: ' + $_.Exception.Message) -Encoding "
            "UTF8\n"
            "}\n");
  // Every path in single quotes with its quotes doubled: a user name with an
  // apostrophe must not end the string.
  Sprache en("en");
  // reg is an external program, whose failure does not raise a PowerShell exception; hence the
  // check of the exit code and of the file before the change itself. The language alters the
  // thrown text alone: the markers "OK" and "FEHLER: " stay as they are, because winDeuteStatus
  // looks for them.
  EXPECT_EQ(winHuelle("A\n", "HKLM\\SYSTEM\\X", "C:\\Users\\O'Neil\\a b\\Windows-hags.reg",
                      "C:\\Users\\O'Neil\\Temp\\s.txt"),
            "$ErrorActionPreference='Stop'\n"
            "try {\n"
            "reg export 'HKLM\\SYSTEM\\X' 'C:\\Users\\O''Neil\\a b\\Windows-hags.reg' /y | Out-Null\n"
            "if(($LASTEXITCODE -ne 0) -or -not (Test-Path -LiteralPath 'C:\\Users\\O''Neil\\a b\\Windows-hags.reg')){ "
            "throw 'Backup failed, nothing was changed' }\n"
            "A\n"
            "Set-Content -LiteralPath 'C:\\Users\\O''Neil\\Temp\\s.txt' -Value 'OK' -Encoding UTF8\n"
            "} catch {\n"
            "Set-Content -LiteralPath 'C:\\Users\\O''Neil\\Temp\\s.txt' -Value ('FEHLER: ' + $_.Exception.Message) "
            "-Encoding UTF8\n"
            "}\n");
}

// The command of a wrapped script carries the script itself: what runs,
// elevated or not, is what the program wrote, not the file named nowhere.
TEST(WinAenderungen, Befehl) {
  // A path with a blank and an apostrophe, which would show up as a quoting problem if it were put
  // on the command line.
  const std::string datei = "C:\\Users\\O'Neil\\App Data\\winquorva-0123456789abcdef.ps1";
  const std::string huelle = winHuelle(psDWord("HKLM:\\Software\\Policies\\Microsoft\\Camera", "ConfigureCameraOptions", 1),
                                       "HKLM\\Software\\Policies\\Microsoft\\Camera", "C:\\S\\k.reg",
                                       "C:\\Users\\O'Neil\\App Data\\winquorva-0123456789abcdef.txt");
  auto b = plattform::psSkriptBefehl(huelle, datei);
  EXPECT_EQ(b.programm, "powershell");
  ASSERT_EQ(b.argumente.size(), 6u);
  EXPECT_EQ(b.argumente[4], "-EncodedCommand");
  EXPECT_EQ(test::psSkriptAus(b), huelle);
  // The wrapper does contain "winquorva" in its status path, but as Base64 of UTF-16 it cannot
  // match here. A hit would mean that an argument names a temporary file in plain text.
  EXPECT_TRUE(std::none_of(b.argumente.begin(), b.argumente.end(),
                           [&](const std::string& a) { return a.find("winquorva") != std::string::npos; }));
  EXPECT_TRUE(b.versteckt);
  EXPECT_TRUE(b.ordner.empty());
}

// Each row gives the four inputs of winDeuteStatus and the expected result. The order of
// precedence is: a status of "OK", then the message after "FEHLER:", then the time limit, then
// what PowerShell itself reported, and last the text for an unclear state.
TEST(WinAenderungen, NurDerStatusEntscheidet) {
  const std::string kein = "Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen.";
  const std::string abfrage =
      "Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert.";
  struct Fall {
    std::string status;
    // Decides how a missing status is explained: with rights requested, a PowerShell error is read
    // as a refused prompt, otherwise its trimmed text is shown. It also selects the limit named in
    // the message, 10 minutes instead of 2.
    bool erhoeht;
    // nullopt means PowerShell reported no error. That differs from an empty string, which still
    // counts as an error in an elevated run.
    std::optional<std::string> psFehler;
    bool zeitUm;
    std::optional<std::string> fehler;  // nullopt: success
  } faelle[] = {
      {"OK", false, std::nullopt, false, std::nullopt},
      {"\xEF\xBB\xBFOK\r\n", true, std::nullopt, false, std::nullopt},
      // "OK" wins over anything PowerShell said on its way out.
      {"OK\r\n", false, "noise", true, std::nullopt},
      {"\xEF\xBB\xBF" "FEHLER:  Zugriff verweigert \r\n", false, std::nullopt, false, "Zugriff verweigert"},
      {"FEHLER:", true, "x", false, kein},
      // wine's powershell ends with 0 and writes nothing: never a success.
      {"", false, std::nullopt, false, kein},
      {"", true, std::nullopt, false, kein},
      {"ok", false, std::nullopt, false, kein},
      {"", true, "prompt refused", false, abfrage},
      {"", false, "  Die Datei ist nicht digital signiert.\r\n", false, "Die Datei ist nicht digital signiert."},
      {"", false, " \r\n", false, kein},
      {"", false, "Zeitlimit überschritten", true,
       "Kein Ergebnis vom Skript nach 2 Minuten, der Lauf wurde abgebrochen. Stand unklar. Bitte neu untersuchen."},
      {"", true, "Zeitlimit überschritten", true,
       "Kein Ergebnis vom Skript nach 10 Minuten, der Lauf wurde abgebrochen. Stand unklar. Bitte neu untersuchen."},
  };
  for (const auto& f : faelle) {
    auto r = winDeuteStatus(f.status, f.erhoeht, f.psFehler, f.zeitUm);
    if (!f.fehler) {
      EXPECT_TRUE(r) << f.status;
    } else {
      ASSERT_FALSE(r) << f.status;
      EXPECT_EQ(r.error().text, *f.fehler) << f.status;
    }
  }
  Sprache en("en");
  EXPECT_EQ(winDeuteStatus("", false, std::nullopt, false).error().text,
            "No result from the script, state unclear. Please check again.");
  // The error is present but empty, and that is enough for the prompt message; with nullopt the
  // same call gives the unclear state.
  EXPECT_EQ(winDeuteStatus("", true, "", false).error().text,
            "The administrator prompt was not confirmed, nothing was changed.");
  // The time limit outranks the refused prompt: after a stopped run nobody can say that nothing
  // was changed.
  EXPECT_EQ(winDeuteStatus("", true, "", true).error().text,
            "No result from the script after 10 minutes, the run was stopped. State unclear. Please check again.");
}

TEST(WinAenderungen, JournalHinUndZurueck) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  // The journal sits beside the backup folder, in its parent: for daten/Sicherungen it is
  // daten/windows-aenderungen.json.
  EXPECT_EQ(winJournalPfad(), pfadText(zuPfad(t / "daten") / "windows-aenderungen.json"));
  EXPECT_TRUE(LeseWinJournal().empty());

  WinAenderung a;
  a.ID = "2025-03-09_14-05-30-3fa9c1";
  // 14:05:30 UTC on 2025-03-09, a whole second, so the comparison after reading back does not
  // depend on how fractions are stored.
  a.Zeit = std::chrono::system_clock::from_time_t(1741529130);
  a.Art = "win_kamera_teilen";
  a.Titel = "Kamera „x“";
  // Zero is a real old value and must be written, while an old value that is not set leaves its
  // key out. Undo relies on the difference: one sets the value to 0, the other removes it or
  // refuses.
  a.Alt.Zahl = 0;
  a.Dateien = {"Windows-a.txt", "Windows-b.reg"};
  a.Neustart = true;
  WinAenderung b;
  b.ID = "2025-03-10_01-00-00-000000";
  b.Zeit = a.Zeit;
  b.Art = "win_usb_geraet";
  b.Ziel = "USB\\VID_1";
  b.Titel = "t";
  b.Alt.Zahl2 = -3;
  b.Alt.Text = "plan";
  b.Zurueck = a.Zeit + std::chrono::hours(1);
  ASSERT_TRUE(schreibeWinJournal({a, b}));

  std::string text = test::leseAlles(winJournalPfad());
  // One blank per level; keys left out when empty.
  EXPECT_TRUE(text.starts_with("[\n {\n  \"id\": \"2025-03-09_14-05-30-3fa9c1\",\n  \"zeit\": \"")) << text;
  EXPECT_NE(text.find("\n  \"alt\": {\n   \"zahl\": 0\n  },\n"), std::string::npos) << text;
  // Only the second entry has a target, so an empty "ziel" could come from the first one alone.
  EXPECT_EQ(text.find("\"ziel\": \"\""), std::string::npos);

  auto liste = LeseWinJournal();
  ASSERT_EQ(liste.size(), 2u);
  // Comparing the serialised entries covers every field that is written. The times are compared
  // directly as well, since precision lost in writing would be lost on both sides here and go
  // unnoticed.
  EXPECT_EQ(schreibeJson(zuJson(liste[0])), schreibeJson(zuJson(a)));
  EXPECT_EQ(schreibeJson(zuJson(liste[1])), schreibeJson(zuJson(b)));
  EXPECT_EQ(liste[1].Zurueck, b.Zurueck);
  EXPECT_EQ(liste[0].Zeit, a.Zeit);

  // Anything that is not such a list reads as empty.
  for (const char* kaputt : {"{", "{}", "[1]", "[{\"id\":\"x\",\"art\":\"a\",\"alt\":{\"zahl\":1.5}}]",
                             "[{\"id\":\"x\",\"art\":\"a\",\"zeit\":\"gestern\"}]"}) {
    // The cases are a cut-off text, an object instead of a list, an entry that is a number, a
    // fraction as old value and a time that is no time. This lenient reader hides the damage, so
    // code that goes on to write the journal must not rely on it: an empty list written back would
    // wipe the file.
    t.schreibe("daten/windows-aenderungen.json", kaputt);
    EXPECT_TRUE(LeseWinJournal().empty()) << kaputt;
  }
}

// A runner that records its calls and what the backup folder held then.
struct Aufnahme {
  // One call as the executor made it. The file names are taken during the call, so they show which
  // backups existed before the change ran.
  struct Aufruf {
    std::string skript, schluessel, regPfad;
    bool admin;
    std::vector<std::string> dateien;
  };
  std::vector<Aufruf> aufrufe;
  // What each call returns; a default-constructed value is success.
  Ergebnis<> antwort;
  std::string ordner;
  // Initialised before the constructor body replaces winLaufe, so it holds the runner that was
  // active until then.
  WinLaeufer alt = winLaufe;
  Aufnahme(std::string o, Ergebnis<> a) : antwort(std::move(a)), ordner(std::move(o)) {
    // The lambda keeps a pointer to this object, so an Aufnahme must stay where it was built and
    // not be copied or moved while it is installed.
    winLaufe = [this](const std::string& s, const std::string& k, const std::string& r, bool admin) {
      std::vector<std::string> dateien;
      std::error_code f;
      // With the error code a missing folder gives an empty list instead of an exception. Sorting
      // follows because the iteration order of a directory is unspecified.
      for (const auto& e : fs::directory_iterator(zuPfad(ordner), f)) dateien.push_back(pfadText(e.path().filename()));
      std::sort(dateien.begin(), dateien.end());
      aufrufe.push_back({s, k, r, admin, dateien});
      return antwort;
    };
  }
  // Recorders may overlap in one test as long as they end in reverse order: the later one puts
  // back the earlier one's runner, and that one puts back the original.
  ~Aufnahme() { winLaufe = alt; }
};

// A complete step whose only backup is the registry export; tests clear or add fields from here.
// The same key appears in two spellings, "HKLM:\" for PowerShell in Skript and "HKLM\" for reg in
// RegExport. The old value is 2 and the script sets 1.
WinSchritt schritt() {
  WinSchritt s;
  s.Art = "win_hags";
  s.Titel = "Hardwarebeschleunigte GPU-Planung aus";
  s.Admin = true;
  s.Neustart = true;
  s.Skript = psDWord("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 1);
  s.RegExport = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
  s.Alt.Zahl = 2;
  return s;
}

TEST(WinAenderungen, RegExportIstDieSicherung) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  Aufnahme a(t / "S", {});
  WinAenderung e;
  ASSERT_TRUE(winFuehreAus(t / "S", schritt(), e));
  ASSERT_EQ(a.aufrufe.size(), 1u);
  EXPECT_EQ(a.aufrufe[0].schluessel, "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
  ASSERT_EQ(e.Dateien.size(), 1u);
  EXPECT_TRUE(std::regex_match(e.Dateien[0], std::regex("Windows-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-hags\\.reg")))
      << e.Dateien[0];
  // The runner gets the full path while the journal entry keeps the bare file name, so the two
  // must meet again once the backup folder is put in front.
  EXPECT_EQ(a.aufrufe[0].regPfad, pfadText(zuPfad(t / "S") / zuPfad(e.Dateien[0])));
  EXPECT_TRUE(a.aufrufe[0].admin);
  EXPECT_TRUE(std::regex_match(e.ID, std::regex("\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-[0-9a-f]{6}"))) << e.ID;
  // "Windows-" has 8 characters and a stamp such as 2025-03-09_14-05-30 has 19, so the backup and
  // the ID carry the same time and can be matched by eye.
  EXPECT_TRUE(e.Dateien[0].substr(8).starts_with(e.ID.substr(0, 19)));
  auto j = LeseWinJournal();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].ID, e.ID);
  EXPECT_EQ(j[0].Alt.Zahl, 2);

  // A second change is appended; the first stays.
  WinAenderung e2;
  ASSERT_TRUE(winFuehreAus(t / "S", schritt(), e2));
  j = LeseWinJournal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].ID, e.ID);
  EXPECT_EQ(j[1].ID, e2.ID);
}

TEST(WinAenderungen, OhneSicherungKeinLauf) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  Aufnahme a(t / "S", {});
  WinSchritt s = schritt();
  // schritt() has no other backup, so clearing the export leaves the step with none at all, and
  // the executor must refuse it before calling the runner.
  s.RegExport.clear();
  WinAenderung e;
  auto r = winFuehreAus(t / "S", s, e);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Ohne Sicherung wird nichts geändert.");
  EXPECT_TRUE(a.aufrufe.empty());
  EXPECT_EQ(e.Art, "win_hags");  // filled whatever the outcome
  Sprache en("en");
  EXPECT_EQ(winFuehreAus(t / "S", s, e).error().text, "Nothing is changed without a backup.");
}

TEST(WinAenderungen, SicherungScheitertKeinLauf) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  // A file where the backup folder should be.
  t.schreibe("S", "x");
  Aufnahme a(t / "S", {});
  WinSchritt s = schritt();
  // A text backup is written by the program itself before the run, unlike the export, which the
  // script makes. With a file in the folder's place this write has to fail, and the failure must
  // stop the change.
  s.Sicherung.push_back({"Text", "Inhalt", ""});
  WinAenderung e;
  ASSERT_FALSE(winFuehreAus(t / "S", s, e));
  EXPECT_TRUE(a.aufrufe.empty());

  // A name with a slash stays a file in the backup folder.
  test::TempOrdner u;
  test::SetzeUmgebung sich2{"RIREVEDUD_SICHERUNGEN", u / "S"};
  Aufnahme b(u / "S", {});
  s.Sicherung = {{"a/b", "x", ".reg"}};  // the slash becomes "_"
  WinAenderung f;
  ASSERT_TRUE(winFuehreAus(u / "S", s, f));
  // The text backup comes first and the export second, since schritt() still names a registry key.
  ASSERT_EQ(f.Dateien.size(), 2u);
  EXPECT_TRUE(f.Dateien[0].ends_with("-a_b.reg")) << f.Dateien[0];
  // With the ending ".reg" the content is written as given. With an empty ending, as in the next
  // test, a UTF-8 byte order mark is put in front.
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(u / "S") / zuPfad(f.Dateien[0]))), "x");
}

// The clock is not fixed here: the two runs normally fall into one second, and if the second
// changes between them the stamps differ anyway, so the test holds either way.
TEST(WinAenderungen, ZweiMalInEinerSekundeUeberschreibtNichts) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  Aufnahme a(t / "S", {});
  WinSchritt s = schritt();
  // Without an export the text backup alone satisfies the rule that nothing is changed without a
  // backup.
  s.RegExport.clear();
  s.Sicherung = {{"Text", "eins", ""}};
  WinAenderung e1, e2;
  ASSERT_TRUE(winFuehreAus(t / "S", s, e1));
  s.Sicherung = {{"Text", "zwei", ""}};
  ASSERT_TRUE(winFuehreAus(t / "S", s, e2));
  ASSERT_EQ(e1.Dateien.size(), 1u);
  ASSERT_EQ(e2.Dateien.size(), 1u);
  EXPECT_NE(e1.Dateien[0], e2.Dateien[0]);
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(t / "S") / zuPfad(e1.Dateien[0]))), "\xEF\xBB\xBF" "eins");
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(t / "S") / zuPfad(e2.Dateien[0]))), "\xEF\xBB\xBF" "zwei");
}

// The same registry change twice within one second (the same finding twice
// in one request): "reg export /y" writes over its file, so each export needs
// a name of its own, or the first backup would hold the changed value.
TEST(WinAenderungen, ZweiRegExporteInEinerSekundeUeberschreibenNichts) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  const auto jetzt = std::chrono::system_clock::now();
  // The clock stands still, so both runs get the same stamp and the name collision is certain
  // instead of merely likely.
  uhr::ersetze({.jetzt = [jetzt] { return jetzt; }});
  struct Zurueck {
    WinLaeufer alt = winLaufe;
    ~Zurueck() {
      winLaufe = alt;
      uhr::ersetze({});
    }
  } zurueck;
  // Like "reg export /y": writes the key as it is now over the named file.
  std::string wert = "HwSchMode=2";
  winLaufe = [&wert](const std::string&, const std::string&, const std::string& regPfad, bool) -> Ergebnis<> {
    std::ofstream(zuPfad(regPfad), std::ios::binary | std::ios::trunc) << wert;
    // The change takes effect after the export: the first file gets 2 and the second gets 1. Had
    // both runs used one name, the original 2 would be lost.
    wert = "HwSchMode=1";
    return {};
  };
  WinAenderung e1, e2;
  ASSERT_TRUE(winFuehreAus(t / "S", schritt(), e1));
  ASSERT_TRUE(winFuehreAus(t / "S", schritt(), e2));
  ASSERT_EQ(e1.Dateien.size(), 1u);
  ASSERT_EQ(e2.Dateien.size(), 1u);
  EXPECT_TRUE(e2.Dateien[0].ends_with("-hags-2.reg")) << e2.Dateien[0];
  // Dropping the last 4 characters removes ".reg", so "…-hags.reg" becomes "…-hags-2.reg": the
  // counter goes before the ending, which stays usable.
  EXPECT_EQ(e2.Dateien[0], e1.Dateien[0].substr(0, e1.Dateien[0].size() - 4) + "-2.reg");
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(t / "S") / zuPfad(e1.Dateien[0]))), "HwSchMode=2");
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(t / "S") / zuPfad(e2.Dateien[0]))), "HwSchMode=1");
  auto j = LeseWinJournal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].Dateien, e1.Dateien);
  EXPECT_EQ(j[1].Dateien, e2.Dateien);
}

// The runner reports a failure after the executor has prepared the backup folder. The folder
// itself must remain, since is_empty throws for a path that does not exist; what must not remain
// is a placeholder for the export or a journal entry.
TEST(WinAenderungen, FehlschlagWirdNichtJournalisiert) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  Aufnahme a(t / "S", fehler("Zugriff verweigert"));
  WinAenderung e;
  auto r = winFuehreAus(t / "S", schritt(), e);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Zugriff verweigert");
  EXPECT_EQ(a.aufrufe.size(), 1u);
  EXPECT_FALSE(fs::exists(zuPfad(winJournalPfad())));
  // The run never exported: no empty export file stays for it.
  EXPECT_TRUE(fs::is_empty(zuPfad(t / "S")));
}

TEST(WinAenderungen, KaputtesJournalWirdNieUeberschrieben) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/S"};
  for (const char* kaputt : {"[{\"id\": \"a\", \"art\": \"win_hags\"}", "{\"id\": 1}", "[{\"id\": 5, \"art\": \"x\"}]"}) {
    std::string pfad = t.schreibe("daten/windows-aenderungen.json", kaputt);
    Aufnahme a(t / "daten/S", {});
    WinSchritt s = schritt();
    // An extra text backup would be written to the folder before the run, so the missing folder
    // below proves that the journal is checked even before backups are made.
    s.Sicherung.push_back({"Text", "x", ""});
    WinAenderung e;
    auto r = winFuehreAus(t / "daten/S", s, e);
    ASSERT_FALSE(r) << kaputt;
    EXPECT_TRUE(r.error().text.starts_with("Das Änderungsjournal „" + pfad + "“ ist nicht lesbar (")) << r.error().text;
    EXPECT_TRUE(r.error().text.ends_with("). Es wird nicht überschrieben, es wurde nichts geändert.")) << r.error().text;
    // Refused before anything was written or run.
    EXPECT_TRUE(a.aufrufe.empty());
    EXPECT_FALSE(fs::exists(zuPfad(t / "daten/S")));
    EXPECT_EQ(test::leseAlles(pfad), kaputt);
  }
  // The last broken journal from the loop is still in place, so this run is refused for the same
  // reason, now in English.
  Sprache en("en");
  WinAenderung e;
  auto r = winFuehreAus(t / "daten/S", schritt(), e);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.ends_with("). It is not overwritten, nothing was changed.")) << r.error().text;
}

TEST(WinAenderungen, JournalNichtSchreibbarNachDerAenderung) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/S"};
  WinAenderung e;
  {
    // The runner succeeds and then a folder takes the journal's place.
    WinLaeufer alt = winLaufe;
    // The journal check at the start passes because no file exists yet. The folder appears only
    // during the run, so the failure hits the write afterwards, when the change can no longer be
    // called off and the message must say that it was made.
    winLaufe = [&](const std::string&, const std::string&, const std::string&, bool) -> Ergebnis<> {
      fs::create_directories(zuPfad(winJournalPfad()));
      return {};
    };
    auto r = winFuehreAus(t / "daten/S", schritt(), e);
    // Restored before the first ASSERT, which would otherwise leave the test with the lambda and
    // its dangling references still installed.
    winLaufe = alt;
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("Geändert, aber das Journal ließ sich nicht schreiben (Rückgängig nur von "
                                           "Hand über die Sicherungsdatei): "))
        << r.error().text;
  }
}

// Journal entries as a hand (or a tool) may have left them.
std::string journalMit(const std::string& art, const std::string& alt, const std::string& ziel = "",
                       const std::string& id = "2025-03-09_14-05-30-3fa9c1") {
  // The text is joined without any escaping, so alt must be a complete JSON object, and ziel and
  // id must already be escaped for JSON. An empty ziel leaves the key out. The result ends exactly
  // with "]", which another test cuts off to get a broken journal.
  return R"([{"id": ")" + id + R"(", "zeit": "2025-03-09T14:05:30+01:00", "art": ")" + art + R"(",)" +
         (ziel.empty() ? "" : R"( "ziel": ")" + ziel + R"(",)") + R"( "titel": "T", "alt": )" + alt +
         R"(, "dateien": ["Windows-a.reg"]}])";
}

// The journal is a file that can be edited, and its old values end up in a script that may run
// with administrator rights. So they are checked for each kind of change: 2147483650 lies above
// the largest signed 32-bit number, 2147483647, and the power plan text tries to close its quote
// and add a command of its own.
TEST(WinAenderungen, RueckgaengigPrueftDieAltenWerte) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/S"};
  const std::string ungueltig =
      "Der gespeicherte alte Wert ist ungültig, Rückgängig ist nicht möglich. Die Sicherungsdatei liegt im "
      "Sicherungsordner.";
  struct Fall {
    std::string journal;
    std::string fehler;  // "" = runs
  } faelle[] = {
      {journalMit("win_hags", R"({"zahl": 0})"), ungueltig},
      {journalMit("win_hags", R"({"zahl": 2147483650})"), ungueltig},
      {journalMit("win_hags", R"({})"), ungueltig},
      {journalMit("win_energieplan", R"({"text": "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c'; Remove-Item C:\\"})"),
       ungueltig},
      {journalMit("win_usb_geraet", R"({"zahl": 1})", R"(USB\\A\u0007B)"), ungueltig},
      {journalMit("win_usb_geraet", R"({"zahl": 1})", R"(USB\\A\u2019B)"), ungueltig},
      {journalMit("win_kamera_teilen", R"({"zahl": 1})"), ungueltig},
      {journalMit("win_unbekannt", R"({"zahl": 1})"), ungueltig},
      // A quote in the ID of a device is doubled in the script.
      {journalMit("win_usb_geraet", R"({"zahl": 1})", R"(USB\\O'B)"), ""},
      // IDs with quotes and control characters are only looked up.
      {journalMit("win_hags", R"({"zahl": 2})", "", R"(a'\"\u0000\n)"), ""},
  };
  for (const auto& f : faelle) {
    const std::string pfad = t.schreibe("daten/windows-aenderungen.json", f.journal);
    Aufnahme a(t / "daten", {});
    auto liste = LeseWinJournal();
    // An implausible old value does not make the journal unreadable: the entry must still be
    // listed, and only the undo refuses it.
    ASSERT_EQ(liste.size(), 1u) << f.journal;
    // The ID is passed as decoded, so the last row searches with a real zero byte and line break
    // in it. The match works on the whole string and not up to the first zero.
    auto r = WinRueckgaengig(liste[0].ID);
    if (!f.fehler.empty()) {
      ASSERT_FALSE(r) << f.journal;
      EXPECT_EQ(r.error().text, f.fehler) << f.journal;
      EXPECT_TRUE(a.aufrufe.empty()) << f.journal;
      EXPECT_EQ(test::leseAlles(pfad), f.journal);
      continue;
    }
    ASSERT_TRUE(r) << f.journal << ": " << r.error().text;
    EXPECT_EQ(*r, "Rückgängig gemacht: T");
    ASSERT_EQ(a.aufrufe.size(), 1u);
    // An empty key and path tell the wrapper to leave out the export: an undo restores the old
    // value and makes no backup of its own.
    EXPECT_TRUE(a.aufrufe[0].schluessel.empty());
    EXPECT_TRUE(a.aufrufe[0].regPfad.empty());
    EXPECT_TRUE(a.aufrufe[0].admin);
    if (liste[0].Art == "win_usb_geraet") {
      // The script addresses the device by its ID with "_0" added, and the apostrophe is doubled:
      // USB\O'B becomes 'USB\O''B_0'.
      EXPECT_NE(a.aufrufe[0].skript.find("'USB\\O''B_0'"), std::string::npos);
    }
    auto danach = LeseWinJournal();
    ASSERT_EQ(danach.size(), 1u);
    // A successful undo keeps the entry and only sets its time of undoing, so the history stays
    // complete and a second undo can be recognised.
    EXPECT_TRUE(danach[0].Zurueck);
    EXPECT_EQ(danach[0].ID, liste[0].ID);
  }
}

TEST(WinAenderungen, RueckgaengigNichtGefundenOderKaputtesJournal) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/S"};
  Aufnahme a(t / "daten", {});
  // No journal at all.
  EXPECT_EQ(WinRueckgaengig("2025-03-09_14-05-30-3fa9c1").error().text, "Änderung nicht gefunden.");
  const std::string gut = journalMit("win_hags", R"({"zahl": 2})");
  t.schreibe("daten/windows-aenderungen.json", gut);
  // An ID must match in full and in the same case: one character short or in capitals finds
  // nothing, and neither does an empty one.
  for (const char* id : {"", "2025-03-09_14-05-30-3fa9c", "2025-03-09_14-05-30-3FA9C1", "'; exit"})
    EXPECT_EQ(WinRueckgaengig(id).error().text, "Änderung nicht gefunden.") << id;
  {
    Sprache en("en");
    EXPECT_EQ(WinRueckgaengig("x").error().text, "Change not found.");
  }
  // A journal that does not decode: refused before any script, left as it is.
  for (const std::string& kaputt : {gut.substr(0, gut.size() - 1), std::string("{\"id\": 1}"),
                                   journalMit("win_hags", R"({"zahl": "2"})")}) {
    // The three forms are a missing closing bracket, an object instead of a list, and the text "2"
    // where a number belongs. Here the undo must name the unreadable file instead of saying that
    // the change was not found.
    const std::string pfad = t.schreibe("daten/windows-aenderungen.json", kaputt);
    auto r = WinRueckgaengig("2025-03-09_14-05-30-3fa9c1");
    ASSERT_FALSE(r) << kaputt;
    EXPECT_TRUE(r.error().text.starts_with("Das Änderungsjournal „" + pfad + "“ ist nicht lesbar (")) << r.error().text;
    EXPECT_EQ(test::leseAlles(pfad), kaputt);
    // The strict reader gives the very text that the undo reports, so the reason reaches the user
    // unchanged.
    auto streng = leseWinJournalStreng();
    ASSERT_FALSE(streng);
    EXPECT_EQ(streng.error().text, r.error().text);
  }
  EXPECT_TRUE(a.aufrufe.empty());
}

TEST(WinAenderungen, RueckgaengigLaeuferScheitert) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/S"};
  // Only the second old value is stored. The undo therefore removes AutoGameModeEnabled, which had
  // no value before, and sets AllowAutoGameMode back to 0.
  const std::string j = journalMit("win_spielmodus", R"({"zahl2": 0})");
  const std::string pfad = t.schreibe("daten/windows-aenderungen.json", j);
  Aufnahme a(t / "daten", fehler("Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts "
                                 "geändert."));
  auto r = WinRueckgaengig("2025-03-09_14-05-30-3fa9c1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert.");
  ASSERT_EQ(a.aufrufe.size(), 1u);
  // Both values lie under HKCU, the user's own part of the registry, so no administrator rights
  // are requested.
  EXPECT_FALSE(a.aufrufe[0].admin);
  EXPECT_EQ(a.aufrufe[0].skript,
            "Remove-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AutoGameModeEnabled' "
            "-ErrorAction SilentlyContinue\n"
            "Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name 'AllowAutoGameMode' -Value 0 "
            "-Type DWord\n");
  // The journal stays the same byte for byte: the entry is not marked as undone, and the undo can
  // be tried again.
  EXPECT_EQ(test::leseAlles(pfad), j);
}

TEST(WinAenderungen, ReparaturNichtsZuAendern) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "S"};
  Aufnahme a(t / "S", {});
  // Without facts there is no current value to back up or compare with, so the repair returns one
  // line marked with ✗ and never reaches the executor.
  analyse::Kontext k;  // no Windows facts
  EXPECT_EQ(WinRepariere("win_hags", {}, k, t / "S"),
            std::vector<std::string>{"✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar."});
  Sprache en("en");
  EXPECT_EQ(WinRepariere("win_schnellstart", {}, k, t / "S"),
            std::vector<std::string>{"✗ Nothing to change: the value has changed meanwhile or cannot be read."});
  EXPECT_TRUE(a.aufrufe.empty());
  // Not even the backup folder is created, as there was no step to prepare.
  EXPECT_FALSE(fs::exists(zuPfad(t / "S")));
}

}  // namespace
}  // namespace quorva::windows
