// Windows camera sharing: which cameras count, which Windows gets which
// finding (texts in both languages), the exact script, backup and .reg bytes,
// and the fix through the journalled executor with a recording runner:
// backups before the script, the journal only after "OK".
#include "analyse/kamera_teilen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/kamera_sammlung.h"
#include "hilfe/umgebung.h"
#include "windows/aenderungen.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;

using test::kamera::geraeteSammlung;

// Builds the state the rule functions read: a collection made from the source list (pairs of name
// and device id) plus fresh system facts. The defaults describe one real camera on Windows 11 Pro,
// so a test names just what it varies, mostly build and policy. An empty politik stands for a
// policy value that is not set, which is not the same as 0: backup text, .reg file and undo differ
// between the two.
Kontext kontext(std::string build, std::optional<long long> politik, std::string name = "Microsoft Windows 11 Pro",
                std::vector<std::pair<std::string, std::string>> quellen = {{"Cam", "Logitech BRIO:\\\\?\\usb#vid_046d"}}) {
  Kontext k;
  k.Sammlung = geraeteSammlung(quellen);
  k.System = windows::SystemInfo{};
  k.System->OS.Name = std::move(name);
  k.System->OS.Build = std::move(build);
  k.System->KameraTeilen = politik;
  return k;
}

// Switches the language for one scope. The destructor goes back to "de" and not to the language
// before, so guards must not be nested; the checks without a guard rely on German being set.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

TEST(KameraTeilen, WelcheKamerasZaehlen) {
  // Each case gives the sources and the names that must come back, in the order of the sources. In
  // the first case both ids are cut at the colon and differ in case alone, so one name is left, in
  // the spelling met first.
  struct Fall {
    std::vector<std::pair<std::string, std::string>> quellen;
    std::vector<std::string> namen;
  } faelle[] = {
      // Case and the text after the first colon do not make another camera.
      {{{"A", "Logitech BRIO:\\\\?\\usb#vid_046d&pid_085e"}, {"B", "logitech brio:\\\\?\\usb#other"}}, {"Logitech BRIO"}},
      {{{"A", "Cam One"}, {"gruppe:B", "Cam Two:x"}}, {"Cam One", "Cam Two"}},
      // A colon at the start is no separator.
      {{{"A", ":odd"}}, {":odd"}},
      // Empty ids and virtual cameras do not count.
      {{{"A", ""},
        {"B", "OBS Virtual Camera:x"},
        {"C", "NVIDIA Broadcast"},
        {"D", "DroidCam Source 3"},
        {"E", "Camo"},
        {"F", "Kamera virtuell"}},
       {}},
  };
  for (const auto& f : faelle) EXPECT_EQ(kamerasFuerTeilen(geraeteSammlung(f.quellen)), f.namen);
  // Without a collection the answer is an empty list and no error.
  EXPECT_TRUE(kamerasFuerTeilen(std::nullopt).empty());

  // Only dshow sources count, and a device id that is no text is none.
  obs::Sammlung s;
  // Four entries that must be passed over without an exception: a source of another kind with a
  // valid-looking id, a number as device id, settings that are a string, and a bare number in
  // place of a source object.
  s.Daten = Json::objekt({{"sources", Json::liste({Json::objekt({{"id", "ffmpeg_source"}, {"settings", Json::objekt({{"video_device_id", "Cam"}})}}),
                                                   Json::objekt({{"id", "dshow_input"}, {"settings", Json::objekt({{"video_device_id", 5}})}}),
                                                   Json::objekt({{"id", "dshow_input"}, {"settings", "kaputt"}}),
                                                   Json(7)})}});
  EXPECT_TRUE(kamerasFuerTeilen(s).empty());
}

// The edition is told by the name. An empty name gives false, so an unknown edition is not treated
// as Home.
TEST(KameraTeilen, WindowsHome) {
  for (auto [name, home] : std::initializer_list<std::pair<const char*, bool>>{
           {"Microsoft Windows 11 Home", true},
           {"Microsoft Windows 11 Home Single Language", true},
           {"Microsoft Windows 11 Home Einzelsprache", true},
           {"Microsoft Windows 11 Pro", false},
           {"", false}}) {
    windows::SystemInfo f;
    f.OS.Name = name;
    EXPECT_EQ(istWindowsHome(f), home) << name;
  }
}

TEST(KameraTeilen, WelcherBefund) {
  // Build and policy together pick the finding. From 26100 on an unset policy or 0 gives
  // "kamera_teilen", and any other value gives none. On the older builds listed the policy plays
  // no part: 22631 with policy 1 still gets "kamera_teilen_alt". A suffix does not matter, as
  // 26100.2033 counts like 26100. 1e30 is a huge but finite number and counts as new, while 1e400
  // does not fit a double and counts as unknown.
  struct Fall {
    std::string build;
    std::optional<long long> politik;
    std::string id;  // "" = no finding
  } faelle[] = {
      {"26100", std::nullopt, "kamera_teilen"},
      {"26100", 0, "kamera_teilen"},
      {"26200", 1, ""},
      {"26100", 2, ""},
      // Values Windows does not know are the user's decision as well.
      {"26100", 3, ""},
      {"26100", -1, ""},
      {"26100", 4294967297LL, ""},
      {"22631", std::nullopt, "kamera_teilen_alt"},
      {"22631", 1, "kamera_teilen_alt"},
      {"19045", std::nullopt, "kamera_teilen_alt"},
      {"26100.2033", std::nullopt, "kamera_teilen"},
      // Nothing known about the version: no finding rather than "build 0".
      {"", std::nullopt, ""},
      {"abc", std::nullopt, ""},
      {"-5", std::nullopt, ""},
      {"1e400", std::nullopt, ""},
      {"1e30", std::nullopt, "kamera_teilen"},
  };
  for (const auto& f : faelle) {
    auto b = pruefeKameraTeilen(kontext(f.build, f.politik));
    if (f.id.empty()) {
      EXPECT_TRUE(b.empty()) << f.build;
    } else {
      // ASSERT leaves the test when the count is wrong, so b[0] is not read from an empty list.
      ASSERT_EQ(b.size(), 1u) << f.build;
      EXPECT_EQ(b[0].ID, f.id) << f.build;
    }
  }
  // No facts, no cameras: nothing.
  Kontext k = kontext("26100", std::nullopt);
  // Takes away one input at a time from a context that would otherwise give a finding: first the
  // system facts, then the real camera, then the collection.
  k.System.reset();
  EXPECT_TRUE(pruefeKameraTeilen(k).empty());
  EXPECT_TRUE(pruefeKameraTeilen(kontext("26100", std::nullopt, "Windows 11", {{"V", "OBS Virtual Camera"}})).empty());
  k = kontext("26100", std::nullopt);
  k.Sammlung.reset();
  EXPECT_TRUE(pruefeKameraTeilen(k).empty());
}

// On a Windows that is too old the finding informs and offers nothing to click: no change, no
// steps, not fixable.
TEST(KameraTeilen, ZuAltBeideSprachen) {
  // The blanks around the Windows name must be gone in the text below, and "Cam B:x" must appear
  // there as "Cam B".
  auto k = kontext("22631", std::nullopt, "  Microsoft Windows 11 Pro ", {{"A", "Cam A"}, {"B", "Cam B:x"}});
  auto b = pruefeKameraTeilen(k)[0];
  EXPECT_EQ(b.Bereich, bBild());
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "Deine Kamera kann nur von einem Programm genutzt werden");
  EXPECT_EQ(b.Was,
            "Windows kann eine Kamera erst ab Windows 11 24H2 an mehrere Programme gleichzeitig geben. Auf deinem PC "
            "läuft Microsoft Windows 11 Pro (Build 22631), da geht das leider noch nicht. Betroffen: „Cam A“, „Cam B“.");
  EXPECT_NE(b.Loesung.find("Windows Update"), std::string::npos);
  EXPECT_FALSE(b.Behebbar);
  EXPECT_TRUE(b.Aenderungen.empty());
  EXPECT_TRUE(b.Anleitung.empty());
  EXPECT_TRUE(b.Eintraege.empty());

  // Windows 10 gets advice of its own. The hint at Windows Update must be missing there, since an
  // update within Windows 10 does not bring 24H2 of Windows 11.
  auto zehn = pruefeKameraTeilen(kontext("19045", std::nullopt, "Microsoft Windows 10 Home"))[0];
  EXPECT_NE(zehn.Loesung.find("Windows 10 kann das nicht"), std::string::npos);
  EXPECT_EQ(zehn.Loesung.find("Windows Update"), std::string::npos);

  // The texts are put together when the rule runs, so the finding has to be made again after the
  // switch; the one from before stays German.
  Sprache en("en");
  b = pruefeKameraTeilen(k)[0];
  EXPECT_EQ(b.Titel, "Your camera can only be used by one program");
  EXPECT_EQ(b.Was,
            "Windows can only share a camera with several programs at once from Windows 11 24H2. Your PC runs "
            "Microsoft Windows 11 Pro (build 22631), so this is not possible yet. Affected: „Cam A“, „Cam B“.");
  EXPECT_NE(b.Loesung.find("Settings → Windows Update"), std::string::npos);
  zehn = pruefeKameraTeilen(kontext("19045", std::nullopt, "Microsoft Windows 10 Home"))[0];
  EXPECT_NE(zehn.Loesung.find("Windows 10 cannot do this"), std::string::npos);
}

TEST(KameraTeilen, AbschaltbarBeideSprachen) {
  auto b = pruefeKameraTeilen(kontext("26100", std::nullopt))[0];
  EXPECT_EQ(b.Titel, "Deine Kamera kann nur von einem Programm genutzt werden. Sollen wir das ändern?");
  EXPECT_EQ(b.Was,
            "Dein Windows kann eine Kamera an mehrere Programme gleichzeitig geben, das ist aber noch aus. Betroffen: "
            "„Logitech BRIO“.");
  // The reason ends with a lead-in because the steps in Anleitung are read right after it.
  // Changing one without the other leaves the sentence hanging.
  EXPECT_TRUE(b.Warum.ends_with("Von Hand geht es so:"));
  EXPECT_NE(b.Warum.find("„Ignorieren“"), std::string::npos);
  // The checks below index the steps, so the count must hold first.
  ASSERT_EQ(b.Anleitung.size(), 5u);
  EXPECT_NE(b.Anleitung[0].find("„Bluetooth und Geräte“"), std::string::npos);
  EXPECT_NE(b.Anleitung[0].find("„Kameras“"), std::string::npos);
  EXPECT_NE(b.Anleitung[2].find("„Erweiterte Kameraoptionen“"), std::string::npos);
  EXPECT_NE(b.Anleitung[2].find("„Bearbeiten“"), std::string::npos);
  EXPECT_NE(b.Anleitung[3].find("„Gleichzeitige Verwendung der Kamera durch mehrere Apps zulassen“"), std::string::npos);
  EXPECT_NE(b.Anleitung[3].find("„Übernehmen“"), std::string::npos);
  EXPECT_NE(b.Loesung.find("„Kameraoptionen konfigurieren“"), std::string::npos);
  // The name given to the user must be the one the backup gets. The planned step builds it from
  // Name "Kamera-teilen-Rückgängig" and Endung ".reg"; renaming it there means changing this text
  // as well.
  EXPECT_NE(b.Loesung.find("„Kamera-teilen-Rückgängig.reg“"), std::string::npos);
  EXPECT_TRUE(b.Loesung.ends_with(" Windows fragt dafür nach Administratorrechten.")) << b.Loesung;
  // Without the internal switch the text must not send the user to the undo view.
  EXPECT_EQ(b.Loesung.find("Windows-Änderungen"), std::string::npos);
  EXPECT_TRUE(b.Behebbar);
  // Fixable but not ticked beforehand: the user has to choose this change to the system.
  EXPECT_FALSE(b.Vorgewaehlt);
  EXPECT_FALSE(b.AusLog);
  EXPECT_TRUE(b.Knopf.empty());
  EXPECT_TRUE(b.Eintraege.empty());
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  // The finding carries just the kind of change, the same string the planned step and the journal
  // entry use. Value, key and section stay empty, because kameraTeilenSchritt works out the step
  // from the context.
  EXPECT_EQ(b.Aenderungen[0].Art, "win_kamera_teilen");
  EXPECT_TRUE(b.Aenderungen[0].Wert.empty() && b.Aenderungen[0].Schluessel.empty() && b.Aenderungen[0].Abschnitt.empty());

  // Internal builds point at the undo view; Home editions get the hint.
  std::string alt = bau().internSchalter;
  bau().internSchalter = "1";
  // Policy 0 leads to the same finding as an unset policy. The Home name adds one more hint, which
  // must come after the sentence about administrator rights.
  b = pruefeKameraTeilen(kontext("26100", 0, "Microsoft Windows 11 Home"))[0];
  bau().internSchalter = alt;
  EXPECT_NE(b.Loesung.find(" Oder unter „Windows-Änderungen“ mit „Rückgängig“. Windows fragt dafür nach "
                           "Administratorrechten. Windows 11 Home"),
            std::string::npos)
      << b.Loesung;
  EXPECT_TRUE(b.Loesung.ends_with("(Schritte unter „Erklärung“).")) << b.Loesung;

  Sprache en("en");
  bau().internSchalter = "1";
  // "Home Single Language" counts as Home too, so the English hint must appear for it.
  b = pruefeKameraTeilen(kontext("26100", std::nullopt, "Microsoft Windows 11 Home Single Language"))[0];
  bau().internSchalter = alt;
  EXPECT_EQ(b.Titel, "Your camera can only be used by one program. Shall we change that?");
  EXPECT_EQ(b.Was, "Your Windows can share a camera with several programs at once, but this is still off. Affected: "
                   "„Logitech BRIO“.");
  EXPECT_TRUE(b.Warum.ends_with("By hand it works like this:"));
  EXPECT_NE(b.Warum.find("“Ignore”"), std::string::npos);
  EXPECT_NE(b.Anleitung[0].find("“Bluetooth & devices”"), std::string::npos);
  EXPECT_NE(b.Anleitung[0].find("“Cameras”"), std::string::npos);
  EXPECT_NE(b.Anleitung[2].find("“Advanced camera options”"), std::string::npos);
  EXPECT_NE(b.Anleitung[2].find("“Edit”"), std::string::npos);
  EXPECT_NE(b.Anleitung[3].find("“Allow multiple apps to use camera at the same time”"), std::string::npos);
  EXPECT_NE(b.Anleitung[3].find("“Apply”"), std::string::npos);
  EXPECT_NE(b.Loesung.find("“Configure camera options”"), std::string::npos);
  EXPECT_NE(b.Loesung.find(" Or via “Undo” under “Windows changes”. Windows asks for administrator rights for this. "
                           "Windows 11 Home"),
            std::string::npos)
      << b.Loesung;
  EXPECT_TRUE(b.Loesung.ends_with("(steps under “Explanation”).")) << b.Loesung;
}

TEST(KameraTeilen, SkriptUndRegDatei) {
  // The script is compared as a whole because the order matters. Set-ItemProperty needs an
  // existing key, so the key comes first. Test-Path guards New-Item, since -Force on an existing
  // registry key would empty it and take other camera policies along. The value is read back at
  // the end and a mismatch throws, so a write that had no effect is not reported as a success.
  EXPECT_EQ(psKameraTeilen(1),
            "if(-not (Test-Path -LiteralPath 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera')){ New-Item -Path "
            "'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Force | Out-Null }\n"
            "Set-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name 'ConfigureCameraOptions' "
            "-Value 1 -Type DWord\n"
            "if((Get-ItemProperty -LiteralPath 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name "
            "'ConfigureCameraOptions').ConfigureCameraOptions -ne 1){ throw 'Der Wert ließ sich nicht setzen' }\n");
  {
    // The inner scope ends the English guard before the checks that follow.
    Sprache en("en");
    // The value passed in must reach the comparison as well: with 0 the script has to test for 0,
    // not for 1.
    EXPECT_TRUE(psKameraTeilen(0).ends_with("-ne 0){ throw 'The value could not be set' }\n"));
  }
  // The number is written as eight hex digits, so 0 becomes 00000000 and 255 further down becomes
  // 000000ff. Lines end in CRLF, and an empty line closes the file.
  EXPECT_EQ(kameraTeilenRueckReg(0),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Camera]\r\n"
            "\"ConfigureCameraOptions\"=dword:00000000\r\n\r\n");
  // "=-" makes the import delete the value. A policy that was not set before is thus unset again
  // and not left at 0.
  EXPECT_EQ(kameraTeilenRueckReg(std::nullopt),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Camera]\r\n"
            "\"ConfigureCameraOptions\"=-\r\n\r\n");
  EXPECT_TRUE(kameraTeilenRueckReg(255).find("=dword:000000ff\r\n") != std::string::npos);
}

TEST(KameraTeilen, Rueckgaengig) {
  windows::WinAenderung e;
  e.Art = "win_kamera_teilen";
  // No old number is stored, so undo removes the value. SilentlyContinue lets that pass when the
  // value is already gone.
  auto r = kameraTeilenRueck(e);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Remove-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name "
                "'ConfigureCameraOptions' -ErrorAction SilentlyContinue\n");
  // An old 0 was really there, so it is written back and not removed.
  e.Alt.Zahl = 0;
  r = kameraTeilenRueck(e);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Set-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera' -Name "
                "'ConfigureCameraOptions' -Value 0 -Type DWord\n");
  // A value other than 0 was never changed by this program: no undo.
  for (long long v : {1LL, 2LL, 3LL, -1LL}) {
    // 1 is refused as well: with that policy no step is planned, so a journal entry cannot
    // properly hold it as the old value.
    e.Alt.Zahl = v;
    r = kameraTeilenRueck(e);
    // The error may be read only when there is no result, hence ASSERT before r.error().
    ASSERT_FALSE(r) << v;
    EXPECT_EQ(r.error().text, "Der gespeicherte alte Wert ist ungültig, Rückgängig ist nicht möglich. Die "
                              "Sicherungsdatei liegt im Sicherungsordner.");
  }
  Sprache en("en");
  // e still holds -1 from the last round of the loop, which is why this call fails too.
  EXPECT_EQ(kameraTeilenRueck(e).error().text,
            "The stored old value is invalid, undo is not possible. The backup file is in the backup folder.");
}

TEST(KameraTeilen, GeplanterSchritt) {
  // No step where the rule gives no fixable finding: build too old, policy already 1, a value
  // Windows does not know, build unknown. The two decisions must stay in line, or a finding would
  // offer a fix that cannot be planned.
  for (auto k : {kontext("22631", std::nullopt), kontext("26100", 1), kontext("26100", 7), kontext("", std::nullopt)})
    EXPECT_FALSE(kameraTeilenSchritt(k));
  Kontext ohne = kontext("26100", std::nullopt);
  ohne.System.reset();
  EXPECT_FALSE(kameraTeilenSchritt(ohne));

  auto s = kameraTeilenSchritt(kontext("26100", std::nullopt));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Art, "win_kamera_teilen");
  EXPECT_TRUE(s->Ziel.empty());
  EXPECT_EQ(s->Titel, "Kamera darf von mehreren Programmen gleichzeitig genutzt werden");
  EXPECT_TRUE(s->Admin);
  EXPECT_TRUE(s->Neustart);
  // The step always sets 1; the old value goes into the backups and into Alt.
  EXPECT_EQ(s->Skript, psKameraTeilen(1));
  // No registry export is asked for. The two files in Sicherung take its place, and the .reg file
  // is built from the old value that is already known.
  EXPECT_TRUE(s->RegExport.empty());
  // Empty means "was not set". kameraTeilenRueck later turns this into a removal, so it must not
  // become 0 on the way.
  EXPECT_FALSE(s->Alt.Zahl);
  ASSERT_EQ(s->Sicherung.size(), 2u);
  EXPECT_EQ(s->Sicherung[0].Name, "Kamera-teilen");
  // The ending stays empty here; the fix below writes this backup as .txt.
  EXPECT_EQ(s->Sicherung[0].Endung, "");
  // The plain text has no byte order mark at this point. The file on disk starts with one, as the
  // run with the recording runner shows.
  EXPECT_EQ(s->Sicherung[0].Inhalt,
            "Gleichzeitige Verwendung der Kamera durch mehrere Apps\r\n"
            "Richtlinie: HKLM\\SOFTWARE\\Policies\\Microsoft\\Camera, Wert ConfigureCameraOptions\r\n"
            "Alter Wert: nicht gesetzt (Windows-Standard: jede Kamera nur in einem Programm)\r\n"
            "Neuer Wert: 1 (AutoShare)\r\n"
            "\r\n"
            "Zurück: Doppelklick auf die Datei mit gleichem Zeitstempel, die auf „Kamera-teilen-Rückgängig.reg“ endet, "
            "danach Windows neu starten.\r\n");
  EXPECT_EQ(s->Sicherung[1].Name, "Kamera-teilen-Rückgängig");
  EXPECT_EQ(s->Sicherung[1].Endung, ".reg");
  EXPECT_EQ(s->Sicherung[1].Inhalt, kameraTeilenRueckReg(std::nullopt));

  Sprache en("en");
  s = kameraTeilenSchritt(kontext("26100", 0));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Titel, "Camera may be used by several programs at once");
  // An empty optional is not equal to 0, so this line also proves that the old value was kept.
  EXPECT_EQ(s->Alt.Zahl, 0);
  // The file name inside the English text stays German, because the name of the backup does not
  // change with the language.
  EXPECT_EQ(s->Sicherung[0].Inhalt,
            "Allow multiple apps to use the camera\r\n"
            "Policy: HKLM\\SOFTWARE\\Policies\\Microsoft\\Camera, value ConfigureCameraOptions\r\n"
            "Old value: 0\r\n"
            "New value: 1 (AutoShare)\r\n"
            "\r\n"
            "Undo: double-click the file with the same time stamp ending in “Kamera-teilen-Rückgängig.reg”, then "
            "restart Windows.\r\n");
  EXPECT_EQ(s->Sicherung[1].Inhalt, kameraTeilenRueckReg(0));
}

// A runner that records each call and what the backup folder and the journal
// held at that moment.
struct Aufnahme {
  struct Aufruf {
    std::string skript, schluessel, regPfad;
    bool admin;
    std::vector<std::string> dateien;
    // Whether the journal file was there when the script was started. It must come later, so that
    // a failed run leaves no entry to undo.
    bool journalDa;
  };
  std::vector<Aufruf> aufrufe;
  // What each call returns; a default value stands for success.
  Ergebnis<> antwort;
  std::string ordner;
  // Filled before the constructor body runs, so it still holds the runner that was in place and
  // not the recording one.
  windows::WinLaeufer alt = windows::winLaufe;
  // The installed function keeps a pointer to this object, so the object must stay where it is and
  // outlive each call. The destructor puts the old runner back.
  Aufnahme(std::string o, Ergebnis<> a) : antwort(std::move(a)), ordner(std::move(o)) {
    windows::winLaufe = [this](const std::string& s, const std::string& k, const std::string& r, bool admin) {
      std::vector<std::string> dateien;
      // The iterator throws when the folder is missing, so the folder has to exist by the time the
      // runner is called.
      for (const auto& e : fs::directory_iterator(zuPfad(ordner))) dateien.push_back(pfadText(e.path().filename()));
      // The order of a directory listing is not fixed; sorting lets the tests use indices.
      std::sort(dateien.begin(), dateien.end());
      aufrufe.push_back({s, k, r, admin, dateien, fs::exists(zuPfad(windows::winJournalPfad()))});
      return antwort;
    };
  }
  ~Aufnahme() { windows::winLaufe = alt; }
};

TEST(KameraTeilen, BehebenSichertVorherUndJournalisiertNachOK) {
  test::TempOrdner t;
  // The environment names the same folder that is handed to the fix, so both ways of finding it
  // agree.
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  const std::string ordner = t / "daten/Sicherungen";
  Aufnahme a(ordner, {});
  auto zeilen = KameraTeilenBeheben(kontext("26100", std::nullopt), ordner);
  ASSERT_EQ(a.aufrufe.size(), 1u);
  // A reference into the vector of calls. It holds as long as nothing runs the runner again in
  // this test.
  const auto& aufruf = a.aufrufe[0];
  EXPECT_EQ(aufruf.skript, psKameraTeilen(1));
  EXPECT_TRUE(aufruf.schluessel.empty());
  EXPECT_TRUE(aufruf.regPfad.empty());
  EXPECT_TRUE(aufruf.admin);
  EXPECT_FALSE(aufruf.journalDa);
  // Both backups exist when the script runs.
  ASSERT_EQ(aufruf.dateien.size(), 2u);
  // Both names share the time stamp, so the first difference comes after "Kamera-teilen": "-"
  // (0x2D) sorts before "." (0x2E), which puts the .reg file at index 0 and the text file at index
  // 1.
  EXPECT_TRUE(aufruf.dateien[0].starts_with("Windows-") && aufruf.dateien[0].ends_with("-Kamera-teilen-Rückgängig.reg"))
      << aufruf.dateien[0];
  EXPECT_TRUE(aufruf.dateien[1].ends_with("-Kamera-teilen.txt")) << aufruf.dateien[1];
  // The .reg file must match byte for byte, without a byte order mark in front of its header line.
  EXPECT_EQ(test::leseAlles(pfadText(zuPfad(ordner) / zuPfad(aufruf.dateien[0]))), kameraTeilenRueckReg(std::nullopt));
  std::string text = test::leseAlles(pfadText(zuPfad(ordner) / zuPfad(aufruf.dateien[1])));
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBFGleichzeitige Verwendung der Kamera durch mehrere Apps\r\n"));

  ASSERT_EQ(zeilen.size(), 1u);
  // Here the files stand in the order of the plan, text file first, and so the indices run
  // opposite to the sorted list. The journal keeps the same order.
  EXPECT_EQ(zeilen[0], "Kamera darf von mehreren Programmen gleichzeitig genutzt werden (Sicherung: " +
                           aufruf.dateien[1] + ", " + aufruf.dateien[0] + ") Wirkt nach einem Windows-Neustart.");
  auto journal = windows::LeseWinJournal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].Art, "win_kamera_teilen");
  EXPECT_FALSE(journal[0].Alt.Zahl);
  EXPECT_TRUE(journal[0].Neustart);
  EXPECT_EQ(journal[0].Dateien, (std::vector<std::string>{aufruf.dateien[1], aufruf.dateien[0]}));
  // "Windows-" has 8 characters, so substr(8, 20) takes the 20 after it, where the time stamp
  // begins. The journal ID starts with the same characters and can be matched to its files.
  EXPECT_TRUE(journal[0].ID.starts_with(aufruf.dateien[1].substr(8, 20))) << journal[0].ID;
}

TEST(KameraTeilen, BehebenFehlschlagOhneJournal) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "Sicherungen"};
  // This runner refuses, as when the administrator prompt is turned down. Its text must reach the
  // user unchanged behind the title.
  Aufnahme a(t / "Sicherungen",
             fehler("Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert."));
  auto zeilen = KameraTeilenBeheben(kontext("26100", 0), t / "Sicherungen");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0], "✗ Kamera darf von mehreren Programmen gleichzeitig genutzt werden: Windows hat die "
                       "Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert.");
  EXPECT_FALSE(fs::exists(zuPfad(windows::winJournalPfad())));

  // Nothing to plan: one line, no run. Odd policy values change nothing.
  for (auto k : {kontext("26100", 1), kontext("26100", 99), kontext("22631", std::nullopt), kontext("x", std::nullopt)}) {
    zeilen = KameraTeilenBeheben(k, t / "Sicherungen");
    EXPECT_EQ(zeilen, std::vector<std::string>{"✗ Nichts zu ändern: Die Kamera ist schon für mehrere Programme "
                                               "freigegeben oder dein Windows ist dafür zu alt."});
  }
  // Still the one call from the failed run: the four contexts in the loop ended before the runner.
  EXPECT_EQ(a.aufrufe.size(), 1u);
  Sprache en("en");
  zeilen = KameraTeilenBeheben(kontext("26100", 5), t / "Sicherungen");
  EXPECT_EQ(zeilen, std::vector<std::string>{"✗ Nothing to change: the camera is already shared or your Windows is "
                                             "too old for this."});
}

TEST(KameraTeilen, BehebenEnglischeZeile) {
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "Sicherungen"};
  Aufnahme a(t / "Sicherungen", {});
  Sprache en("en");
  // Policy 0 this time, so that a real old value goes through the journal and back.
  auto zeilen = KameraTeilenBeheben(kontext("26100", 0), t / "Sicherungen");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_TRUE(zeilen[0].starts_with("Camera may be used by several programs at once (backup: Windows-")) << zeilen[0];
  EXPECT_TRUE(zeilen[0].ends_with("-Kamera-teilen-Rückgängig.reg) Takes effect after restarting Windows.")) << zeilen[0];
  ASSERT_EQ(windows::LeseWinJournal().size(), 1u);
  // Read back from disk the old value must be 0 and not empty, or undo would remove the value
  // instead of restoring it.
  EXPECT_EQ(windows::LeseWinJournal()[0].Alt.Zahl, 0);
  // The title is stored in the language that was set when the fix ran.
  EXPECT_EQ(windows::LeseWinJournal()[0].Titel, "Camera may be used by several programs at once");
}

}  // namespace
}  // namespace quorva::analyse
