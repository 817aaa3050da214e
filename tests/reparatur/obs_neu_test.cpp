// Installing and going back to the recommended OBS: which links count, the
// result lines in both languages, the golden scripts, and the default
// installer against real HTTP servers on 127.0.0.1 (GitHub's web host that
// redirects to another host, as GitHub's release downloads do) with a
// recording elevated runner in place of Windows' prompt.
#include "reparatur/obs_neu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <optional>
#include <regex>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/bau.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/ps_kodiert.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "plattform/dateien.h"
#include "plattform/kommandozeile.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

const std::string installer =
    "https://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-Studio-31.1.1-Windows-x64-Installer.exe";
// The tail of the German failure lines. The tests put "✗ ", the error text and ". " before it.
const std::string imBrowser = "Der Download ist im Browser geöffnet, bitte den Installer selbst starten.";

// The replaceable steps of one test, restored afterwards; links opened are recorded.
struct Ersatz {
  std::vector<std::string> geoeffnet;
  std::vector<std::string> installiert;
  // What the replaced installer returns. An empty list is a success with no program closed, names
  // are the programs closed first, and a test assigns fehler(...) to make the install fail.
  Ergebnis<std::vector<std::string>> antwort = std::vector<std::string>{};
  // Member initialisers run before the constructor body, so this and the next field hold the hooks
  // as they were before the body replaces them.
  decltype(obsInstaller) altInstaller = obsInstaller;
  decltype(obs::linkOeffner) altOeffner = obs::linkOeffner;
  // With false the installer hook stays as it is and just the link opener is recorded, which lets
  // a test run the default installer through obsInstallieren. Both lambdas capture this, so the
  // object must outlive every call through the hooks.
  Ersatz(bool installerErsetzen = true) {
    obs::linkOeffner = [this](const std::string& l) { geoeffnet.push_back(l); };
    if (installerErsetzen)
      obsInstaller = [this](const std::string& l) {
        installiert.push_back(l);
        return antwort;
      };
  }
  // The hooks are globals that point into this object. Left in place, they would be called on a
  // dead object by the next test.
  ~Ersatz() {
    obsInstaller = altInstaller;
    obs::linkOeffner = altOeffner;
  }
};

// The rule is https, the host github.com, the owner obsproject as a whole path part, and an ending
// of .exe in upper or lower case. So "obsproject2/x.exe" fails although it shares the prefix, and
// "OBS.exe?a=b.exe" fails although the text ends in .exe. A ".." or a backslash is refused because
// it could lead out of the owner's path.
TEST(ObsLink, NurDieReleasesDesObsProjekts) {
  struct Fall {
    std::string link;
    bool gut;
  } faelle[] = {
      {installer, true},
      {"https://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-31.1.1-Full-Installer-x64.EXE", true},
      {"https://github.com/someone/obs-studio/releases/download/31.1.1/OBS.exe", false},
      {"https://github.com/obsproject2/x.exe", false},
      {"http://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS.exe", false},
      {"https://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS.zip", false},
      {"https://github.com.evil.example/obsproject/OBS.exe", false},
      {"https://github.com/obsproject/../someone/OBS.exe", false},
      {"https://github.com/obsproject/obs-studio\\OBS.exe", false},
      {"https://github.com/obsproject/obs-studio/OBS.exe?a=b.exe", false},
      {"", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(obsLinkGueltig(f.link), f.gut) << f.link;
}

TEST(ObsInstallieren, UngueltigerLinkOhneDownload) {
  Ersatz e;
  for (std::string link : {std::string("https://github.com/someone/x/releases/download/1/OBS.exe"),
                           std::string("http://github.com/obsproject/OBS.exe"),
                           std::string("https://github.com/obsproject/OBS.zip")}) {
    setzeSpracheWert("de");
    EXPECT_EQ(obsInstallieren(link), "✗ Kein gültiger Download-Link für OBS");
    setzeSpracheWert("en");
    EXPECT_EQ(obsInstallieren(link), "✗ No valid download link for OBS");
  }
  // A refused link reaches neither hook: it is not downloaded, and it is not handed to the browser
  // as a fallback either.
  EXPECT_TRUE(e.installiert.empty());
  EXPECT_TRUE(e.geoeffnet.empty());
}

TEST(ObsInstallieren, ZeilenUndDerWegUeberDenBrowser) {
  Ersatz e;
  EXPECT_EQ(obsInstallieren(installer),
            "✓ OBS-Installer gestartet: einfach durchklicken und über die jetzige Version drüber installieren, danach "
            "OBS normal starten");
  // Names in the answer add a second sentence to the success line, joined with ", ". With the
  // empty list above, the line ends after "starten" with no full stop.
  e.antwort = std::vector<std::string>{"Discord", "Google Chrome"};
  EXPECT_EQ(obsInstallieren(installer),
            "✓ OBS-Installer gestartet: einfach durchklicken und über die jetzige Version drüber installieren, danach "
            "OBS normal starten. Vorher geschlossen, weil sie OBS-Dateien festhielten: Discord, Google Chrome");
  setzeSpracheWert("en");
  EXPECT_EQ(obsInstallieren(installer),
            "✓ OBS installer started: just click through and install over your current version, then start OBS as "
            "usual. Closed first because they were holding OBS files: Discord, Google Chrome");
  EXPECT_EQ(e.installiert, (std::vector<std::string>{installer, installer, installer}));
  EXPECT_TRUE(e.geoeffnet.empty());

  // The error's text goes into the line unchanged, and the sentence about the browser follows the
  // language set. That is why the test supplies an English error here and a German one below.
  e.antwort = fehler("Windows did not allow the installer");
  EXPECT_EQ(obsInstallieren(installer), "✗ Windows did not allow the installer. The download is open in your browser, "
                                        "please start the installer yourself.");
  setzeSpracheWert("de");
  e.antwort = fehler("Download unvollständig");
  EXPECT_EQ(obsInstallieren(installer), "✗ Download unvollständig. " + imBrowser);
  // One opening for each of the two failures; the three successes before them opened nothing.
  EXPECT_EQ(e.geoeffnet, (std::vector<std::string>{installer, installer}));
}

TEST(ObsZurueck, OeffnetNurHttpsLinks) {
  Ersatz e;
  // A release page, not an .exe. obsInstallieren would refuse it, but going back merely opens the
  // link in the browser, so its check is wider.
  const std::string link = "https://github.com/obsproject/obs-studio/releases/tag/31.1.1";
  EXPECT_EQ(obsZurueck(link), "Download der empfohlenen OBS-Version im Browser geöffnet: Installer starten und über "
                              "die jetzige Version drüber installieren");
  setzeSpracheWert("en");
  EXPECT_EQ(obsZurueck(link), "Download of the recommended OBS version opened in your browser: run the installer and "
                              "install it over your current version");
  EXPECT_EQ(obsZurueck(""), "✗ No valid download link for OBS");
  EXPECT_EQ(obsZurueck("http://github.com/obsproject/x.exe"), "✗ No valid download link for OBS");
  // The empty link and the http link added nothing to the list, so refusal comes before opening.
  EXPECT_EQ(e.geoeffnet, (std::vector<std::string>{link, link}));
  EXPECT_TRUE(e.installiert.empty());
}

TEST(SperrerSkript, Golden) {
  // The folder is normalised to one trailing backslash, so a prefix match on "obs\" cannot hit a
  // neighbour such as "obs2\". The apostrophe is doubled because the path sits in a single-quoted
  // PowerShell string. The process with id 4242, the script's own process, obs64 and
  // msedgewebview2 are left out, and break emits a process once however many of its modules match.
  EXPECT_EQ(sperrerSkript("C:\\Program Files\\Bob's obs\\\\", 4242),
            "$ErrorActionPreference = 'SilentlyContinue'\n"
            "$ordner = 'C:\\Program Files\\Bob''s obs\\'\n"
            "function Sperrer {\n"
            "  foreach ($p in Get-Process) {\n"
            "    if ($p.Id -eq $PID -or $p.Id -eq 4242 -or $p.ProcessName -eq 'obs64' -or $p.ProcessName -eq 'msedgewebview2') { continue }\n"
            "    try { $module = $p.Modules } catch { continue }\n"
            "    foreach ($m in $module) {\n"
            "      if ($m.FileName -and $m.FileName.StartsWith($ordner, [StringComparison]::OrdinalIgnoreCase)) { $p; break }\n"
            "    }\n"
            "  }\n"
            "}\n"
            "function Namen($liste) {\n"
            "  @($liste | ForEach-Object { if ($_.Description) { $_.Description } else { $_.ProcessName } } | Sort-Object -Unique)\n"
            "}\n");
  // A drive root would name every program on the drive: nobody is searched.
  EXPECT_EQ(sperrerSkript("C:\\", 7),
            "$ErrorActionPreference = 'SilentlyContinue'\n"
            "function Sperrer { }\n"
            "function Namen($liste) {\n"
            "  @($liste | ForEach-Object { if ($_.Description) { $_.Description } else { $_.ProcessName } } | Sort-Object -Unique)\n"
            "}\n");
}

// Trailing backslashes do not count, so "D:\\" with two of them is still a root. For a network
// path the server and the share together form the root: \\server\obs is one, \\server\obs\studio
// is not. An empty folder counts as a root too, which keeps it from matching everything.
TEST(SperrerSkript, WurzelOrdner) {
  struct Fall {
    std::string ordner;
    bool wurzel;
  } faelle[] = {{"", true},           {"\\", true},           {"C:", true},
                {"C:\\", true},       {"D:\\\\", true},       {"\\\\server", true},
                {"\\\\server\\obs", true}, {"\\\\server\\obs\\studio", false}, {"C:\\obs", false},
                {"/", true},          {"/usr", false}};
  for (const auto& f : faelle) EXPECT_EQ(istWurzelOrdner(f.ordner), f.wurzel) << f.ordner;
}

TEST(ObsUpdateSkript, Golden) {
  // Both paths contain an apostrophe to show that they are quoted like the folder in the search
  // script.
  std::string s = obsUpdateSkript("C:\\Program Files\\obs-studio", 99, "C:\\Temp\\o'b\\OBS.exe",
                                  "C:\\Temp\\o'b\\geschlossen.txt", "ab12");
  // The search script comes first because the rest calls its functions Sperrer and Namen. Cutting
  // it off by its length leaves the update part to compare below.
  EXPECT_TRUE(s.starts_with(sperrerSkript("C:\\Program Files\\obs-studio", 99)));
  // The handle in $halt is shared for reading only and stays open to the end, so the installer
  // cannot be rewritten between check and start. Echt seeks to the beginning because the first
  // hash leaves the stream at its end. Programs get 10 times 500 ms, about 5 seconds, to close by
  // themselves before they are stopped by force. Exit code 2 means the bytes differ or the file
  // could not be opened, 3 that the start failed.
  EXPECT_EQ(s.substr(sperrerSkript("C:\\Program Files\\obs-studio", 99).size()),
            "$installer = 'C:\\Temp\\o''b\\OBS.exe'\n"
            "$status = 'C:\\Temp\\o''b\\geschlossen.txt'\n"
            "try { $halt = [IO.File]::Open($installer, 'Open', 'Read', 'Read') } catch { exit 2 }\n"
            "function Echt { [void]$halt.Seek(0, 'Begin'); (Get-FileHash -Algorithm SHA256 -InputStream $halt).Hash "
            "-eq 'ab12' }\n"
            "if (-not (Echt)) { exit 2 }\n"
            "$sperrer = @(Sperrer)\n"
            "[IO.File]::WriteAllLines($status, [string[]]@(Namen $sperrer))\n"
            "foreach ($p in $sperrer) { [void]$p.CloseMainWindow() }\n"
            "for ($i = 0; $i -lt 10 -and @(Sperrer).Count -gt 0; $i++) { Start-Sleep -Milliseconds 500 }\n"
            "Sperrer | Stop-Process -Force\n"
            "Start-Sleep -Seconds 1\n"
            "if (-not (Echt)) { exit 2 }\n"
            "try { Start-Process -FilePath $installer -ErrorAction Stop } catch { exit 3 }\n"
            "exit 0\n");
}

// The default installer against loopback servers: GitHub's web host answers
// with a redirect to a second host that serves the file.
class ObsInstaller : public ::testing::Test {
 protected:
  // Builds the whole chain: the web host redirects to the file host, and a fake elevated runner
  // takes the finished command. Tests steer it through the fields groesse, status, statusInhalt,
  // code and erhoehtFehler, which are read at call time and can change between two installs.
  void SetUp() override {
    setzeSpracheWert("de");
    fs::create_directories(zuPfad(temp));
    ziel.s.Get("/datei.exe", [this](const httplib::Request&, httplib::Response& r) {
      ++abrufe;
      r.set_content(std::string(groesse, 'x'), "application/octet-stream");
    });
    github.s.Get(R"(/obsproject/.*)", [this](const httplib::Request&, httplib::Response& r) {
      // Any other status is answered here without a redirect, so abrufe stays 0 and shows that the
      // file host was not asked.
      if (status != 200) {
        r.status = status;
        return;
      }
      r.set_redirect(ziel.url("/datei.exe"), 302);
    });
    // Makes the loopback address count as GitHub's web host, so that link() passes as a valid
    // download link.
    bau().githubWeb = github.url();
    // Plays the elevated run: it records the command, then either fails or writes the status file
    // and returns the exit code. No PowerShell is started.
    obsErhoeht = [this](const plattform::Befehl& b) -> Ergebnis<int> {
      befehle.push_back(b);
      // The script the command carries, and in it the status file's path.
      const std::string skript = quorva::test::psSkriptAus(b);
      skripte.push_back(skript);
      if (erhoehtFehler) return fehler("Der Vorgang wurde durch den Benutzer abgebrochen.");
      std::smatch m;
      // The path of the status file is known only from the script, since the update folder's name
      // is made during the install. Without statusInhalt no file is written, as if the script had
      // never run.
      if (statusInhalt && std::regex_search(skript, m, std::regex("\\$status = '(.*)'\n"))) {
        // Undoes the doubling of apostrophes that the script needs for its quoted strings.
        std::string p = std::regex_replace(m[1].str(), std::regex("''"), "'");
        std::ofstream(zuPfad(p), std::ios::binary) << *statusInhalt;
      }
      return code;
    };
  }
  // Both are globals. The runner captured this fixture, and the build data names a server that
  // ends with it.
  void TearDown() override {
    bau() = altBau;
    obsErhoeht = plattform::fuehreErhoehtAus;
  }
  std::string link() const {
    return github.url("/obsproject/obs-studio/releases/download/31.1.1/OBS-Studio-31.1.1-Windows-x64-Installer.exe");
  }
  // The one obs-update-… folder made in the temporary folder.
  std::vector<fs::path> updateOrdner() const {
    std::vector<fs::path> aus;
    for (const auto& e : fs::directory_iterator(zuPfad(temp)))
      if (e.path().filename().string().starts_with("obs-update-")) aus.push_back(e.path());
    return aus;
  }

  TempOrdner t;
  // The spaces check that paths survive them on the way into the command. The field must stand
  // before the three variables that use it, since members are initialised in order of declaration.
  std::string temp = t / "Temp Ordner mit Leer";
  SetzeUmgebung tmpdir{"TMPDIR", temp};
  SetzeUmgebung tmp{"TMP", temp};
  SetzeUmgebung tempVar{"TEMP", temp};
  SetzeUmgebung programm{"RIREVEDUD_PROGRAMM", t / "Programme/obs-studio"};
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  // Copied while the fixture is constructed, before SetUp changes githubWeb.
  Bau altBau = bau();
  quorva::test::TestServer github, ziel;
  // Exactly the smallest size accepted, so the successful tests also cover the lower edge.
  std::size_t groesse = obsInstallerMindestens;
  int status = 200;
  // Atomic because the server's thread counts while the test's thread reads.
  std::atomic<int> abrufe{0};
  std::vector<plattform::Befehl> befehle;
  std::vector<std::string> skripte;
  bool erhoehtFehler = false;
  // A byte order mark, CRLF, a blank line and padding: the reader must strip them all and return
  // just "Discord" and "Google Chrome".
  std::optional<std::string> statusInhalt = "\xEF\xBB\xBF" "Discord\r\n\r\n  Google Chrome  \r\n";
  int code = 0;
};

TEST_F(ObsInstaller, LaedtPrueftUndStartetErhoeht) {
  auto r = obsInstallerStandard(link());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, (std::vector<std::string>{"Discord", "Google Chrome"}));
  auto ordner = updateOrdner();
  // After a successful start the folder has to stay, because the installer runs from it.
  ASSERT_EQ(ordner.size(), 1u);
  const fs::path exe = ordner[0] / "OBS-Studio-31.1.1-Windows-x64-Installer.exe";
  EXPECT_EQ(fs::file_size(exe), obsInstallerMindestens);
  ASSERT_EQ(befehle.size(), 1u);
  const plattform::Befehl& b = befehle[0];
  // The elevated command carries the script itself; the file beside the
  // installer, which anyone could rewrite during the prompt, is not run.
  ASSERT_EQ(skripte.size(), 1u);
  // The expected hash is built from the same bytes the server sends, so a match shows that the
  // script carries the hash of the real download.
  const std::string hash = sha256Hex(std::string(obsInstallerMindestens, 'x'));
  const std::string skript = obsUpdateSkript(obs::obsProgrammStandard(), plattform::eigeneProzessId(), pfadText(exe),
                                             pfadText(ordner[0] / "geschlossen.txt"), hash);
  EXPECT_EQ(skripte[0], skript);
  EXPECT_EQ(b.programm, "powershell");
  EXPECT_EQ(b.argumente, plattform::psKodiertBefehl(skript).argumente);
  EXPECT_TRUE(b.versteckt);
  // The copy on disk starts with a byte order mark, without which Windows PowerShell would read
  // the umlauts of a path in the local code page.
  EXPECT_EQ(quorva::test::leseAlles(pfadText(ordner[0] / "obs-update.ps1")), "\xEF\xBB\xBF" + skript);
#ifndef _WIN32
  // Mode 0644: everyone may read the script, but only its owner may write it.
  EXPECT_EQ(fs::status(ordner[0] / "obs-update.ps1").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
  // Nobody held OBS files: an empty status file, no names.
  statusInhalt = "";
  // An existing but empty status file is a success without names. A status file that is not there
  // counts as a failure, as the next tests show.
  r = obsInstallerStandard(link());
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(r->empty());
}

TEST_F(ObsInstaller, GrenzeDerGroesse) {
  // One byte below the limit. The server delivers the body completely, so it is the size check and
  // not a broken transfer that refuses it.
  groesse = obsInstallerMindestens - 1;
  auto r = obsInstallerStandard(link());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download unvollständig");
  EXPECT_TRUE(updateOrdner().empty()) << "the broken download is not left in the temporary folder";
  setzeSpracheWert("en");
  EXPECT_EQ(obsInstallerStandard(link()).error().text, "Download incomplete");
  EXPECT_TRUE(befehle.empty());
}

TEST_F(ObsInstaller, FehlerDesServersUndDesSkripts) {
  status = 404;
  auto r = obsInstallerStandard(link());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "HTTP 404");
  EXPECT_EQ(abrufe.load(), 0);
  EXPECT_TRUE(updateOrdner().empty());
  status = 200;

  // status tells whether the fake script leaves a status file. Together with the exit code it
  // decides the message: code 0 without a file is still a failure, and code 3 with a file is one
  // as well.
  struct Fall {
    bool erhoehtFehler;
    int code;
    bool status;
    std::string text;
  } faelle[] = {
      {true, 0, true, "Windows hat dem Installer nicht zugestimmt"},
      // PowerShell ran, but no script reported back: never a success.
      {false, 0, false, "Der Installer wurde nicht gestartet"},
      {false, 3, true, "Der Installer wurde nicht gestartet"},
      {false, 1, false, "Der Installer wurde nicht gestartet"},
      {false, 2, true, "Der geladene Installer wurde verändert und nicht gestartet"},
      // The starter of a script too long for the command line found other bytes.
      {false, plattform::psSkriptVeraendert, false, "Das Skript wurde nach dem Schreiben verändert und nicht ausgeführt"},
  };
  for (const auto& f : faelle) {
    erhoehtFehler = f.erhoehtFehler;
    code = f.code;
    if (f.status) statusInhalt = "Discord\n";
    else statusInhalt.reset();
    r = obsInstallerStandard(link());
    ASSERT_FALSE(r) << f.text;
    // The runner's own error about the cancelled operation is replaced by a message of the
    // program, so the first case expects a different text from the one the fake returned.
    EXPECT_EQ(r.error().text, f.text);
    // No installer runs: its folder goes at once.
    EXPECT_TRUE(updateOrdner().empty()) << f.text;
  }
  setzeSpracheWert("en");
  erhoehtFehler = true;
  EXPECT_EQ(obsInstallerStandard(link()).error().text, "Windows did not allow the installer");
}

// A started installer runs on after the install returns: its folder stays
// until a later start removes it, once it has been quiet for a while.
TEST_F(ObsInstaller, AlteInstallerOrdnerGehenBeimNaechstenStart) {
  auto r = obsInstallerStandard(link());
  ASSERT_TRUE(r) << r.error().text;
  auto ordner = updateOrdner();
  ASSERT_EQ(ordner.size(), 1u);
  const fs::path gestartet = ordner[0];
  raeumeAlteInstallerWeg();
  EXPECT_TRUE(fs::exists(gestartet)) << "changed just now: another instance may be installing with it";

  // An hour lies beyond the quiet time, while folders made during the test lie within it.
  const auto vorStunde = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Sets back the entries as well as the folder, since one fresh file is enough to keep a folder.
  // Errors land in f and do not throw, because a folder's time cannot be set everywhere.
  auto alt = [&](const fs::path& o) {
    std::error_code f;
    for (const auto& e : fs::directory_iterator(o)) fs::last_write_time(e.path(), vorStunde, f);
    fs::last_write_time(o, vorStunde, f);
  };
  auto mache = [&](const std::string& name, bool mitDatei) {
    fs::path o = zuPfad(temp) / name;
    fs::create_directories(o);
    if (mitDatei) std::ofstream(o / "setup.exe", std::ios::binary) << "MZ";
    return o;
  };
  struct Fall {
    fs::path ordner;
    bool alt, weg;
  };
  // A name must be "obs-update-" followed by 16 hex digits. "…abcdeg" ends in a letter that is not
  // hex, and "0123" is too short. Those folders are made old as well, so it is their name alone
  // that keeps them.
  const Fall faelle[] = {
      {gestartet, true, true},
      {mache("obs-update-0123456789abcdef", true), true, true},
      // changed within the quiet time, with a file and without
      {mache("obs-update-00112233445566aa", true), false, false},
      {mache("obs-update-00112233445566bb", false), false, false},
      // names the program never makes
      {mache("obs-update-0123456789abcdeg", true), true, false},
      {mache("obs-update-0123", true), true, false},
      {mache("OBS-Studio-Installer", true), true, false},
  };
  for (const auto& f : faelle)
    if (f.alt) alt(f.ordner);
  // A fresh file in an old folder: its install may still be on its way.
  const fs::path frisch = mache("obs-update-aaaaaaaaaaaaaaaa", true);
  alt(frisch);
  std::ofstream(frisch / "OBS-Installer.exe", std::ios::binary) << "MZ";
  // An old empty folder counts by its own time (which Windows' C runtime
  // cannot set on a folder: there it stays fresh).
  const fs::path leer = mache("obs-update-fedcba9876543210", false);
  alt(leer);
  // Reads the time back to learn whether setting it worked. The minute allows for rounding by the
  // file system.
  const bool leerIstAlt = fs::last_write_time(leer) < vorStunde + std::chrono::minutes(1);

  raeumeAlteInstallerWeg();
  for (const auto& f : faelle) EXPECT_EQ(fs::exists(f.ordner), !f.weg) << f.ordner;
  EXPECT_TRUE(fs::exists(frisch / "OBS-Installer.exe"));
  // Existence must be the opposite of leerIstAlt: where the time could be set the folder is gone,
  // elsewhere it is still there.
  EXPECT_NE(fs::exists(leer), leerIstAlt);
}

TEST_F(ObsInstaller, UeberObsInstallierenMitAbgelehnterFrage) {
  // Keeps the default installer in place, so the call runs from the link check through the
  // download to the fake runner, and just the browser is replaced.
  Ersatz e(false);
  erhoehtFehler = true;
  EXPECT_EQ(obsInstallieren(link()), "✗ Windows hat dem Installer nicht zugestimmt. " + imBrowser);
  EXPECT_EQ(e.geoeffnet, (std::vector<std::string>{link()}));
  erhoehtFehler = false;
  // Cleared so that the last check speaks for the second install alone.
  e.geoeffnet.clear();
  statusInhalt = "";
  EXPECT_EQ(obsInstallieren(link()),
            "✓ OBS-Installer gestartet: einfach durchklicken und über die jetzige Version drüber installieren, danach "
            "OBS normal starten");
  EXPECT_TRUE(e.geoeffnet.empty());
}

// The two kinds through the repair engine: OBS closes and is backed up
// first, and the finding's line is the routine's.
class ObsNeuBeheben : public ::testing::Test {
 protected:
  // The fixture's folder with a log of this OBS version.
  void bereite(const std::string& version) {
    fs::copy(zuPfad(test::fixturePfad("ordner")), zuPfad(t / "obs"), fs::copy_options::recursive);
    auto o = obs::FindeOBSIn(t / "obs");
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    // The log is read completely before the next statement opens the same file for writing, which
    // empties it. The new version line then goes in front of the old text.
    std::string log = quorva::test::leseAlles(rec.LogPfad);
    std::ofstream(zuPfad(rec.LogPfad), std::ios::binary) << "10:00:00.000: OBS " << version << " (64-bit, windows)\n"
                                                         << log;
  }
  void SetUp() override {
    // With these hooks no real process is searched for or closed. geschlossen counts how often the
    // engine asks for OBS to be closed.
    sperrerListe = [](const std::string&) { return std::vector<std::string>{}; };
    obsLaeuft = [] { return false; };
    obsSchliessen = [this]() -> Ergebnis<bool> {
      ++geschlossen;
      return false;
    };
    // Recommended is 31.1.1, and the 32 series carries a warning. A log with 30.2.3 therefore
    // gives the finding obs_version, and one with 32.0.1 gives obs_instabil.
    r->Obs = analyse::ObsRegeln{.Empfohlen = "31.1.1", .Neuste = "31.1.1", .Download = installer, .Seite = ""};
    r->Obs->Warnung = {{.Version = "32", .Text = "x", .TextEn = "", .Links = {}}};
  }
  void TearDown() override {
    sperrerListe = sperrerListeStandard;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
  }
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  // Backups, home and the OBS folder all point into the temporary folder, so a repair leaves the
  // user's own data alone.
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  obs::OBS rec;
  std::shared_ptr<analyse::RemoteRegeln> r = std::make_shared<analyse::RemoteRegeln>();
  int geschlossen = 0;
};

TEST_F(ObsNeuBeheben, InstallierenSchliesstUndSichertZuerst) {
  bereite("30.2.3");
  Ersatz e;
  // A failure is a failed line, and the finding is not recorded as fixed.
  e.antwort = fehler("HTTP 404");
  auto a = Behebe(rec, r, {{"obs_version", {}}});
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte, (std::vector<std::string>{"✗ HTTP 404. " + imBrowser}));
  EXPECT_EQ(e.geoeffnet, (std::vector<std::string>{installer}));
  // OBS was closed although the install failed, because closing comes before the download.
  EXPECT_EQ(geschlossen, 1);

  e.antwort = std::vector<std::string>{"Discord"};
  // The same finding can be repaired again right away, since the failed attempt left no record of
  // a fix.
  a = Behebe(rec, r, {{"obs_version", {}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(geschlossen, 2);
  // The path must be given and also exist, which shows that a backup was really written.
  EXPECT_FALSE(a.ergebnis->Sicherung.empty());
  EXPECT_TRUE(fs::exists(zuPfad(a.ergebnis->Sicherung)));
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{"✓ OBS-Installer gestartet: einfach durchklicken und über die jetzige Version "
                                      "drüber installieren, danach OBS normal starten. Vorher geschlossen, weil sie "
                                      "OBS-Dateien festhielten: Discord"}));
  EXPECT_EQ(e.installiert, (std::vector<std::string>{installer, installer}));
}

TEST_F(ObsNeuBeheben, ZurueckOeffnetDenDownload) {
  bereite("32.0.1");
  Ersatz e;
  auto a = Behebe(rec, r, {{"obs_instabil", {}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  // A backup is made here too, although this repair does no more than open a link.
  EXPECT_FALSE(a.ergebnis->Sicherung.empty());
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{"Download der empfohlenen OBS-Version im Browser geöffnet: Installer starten und "
                                      "über die jetzige Version drüber installieren"}));
  EXPECT_EQ(e.geoeffnet, (std::vector<std::string>{installer}));
  // Going back uses the same download link from the rules but leaves the installer hook alone: the
  // user runs the installer.
  EXPECT_TRUE(e.installiert.empty());
}

}  // namespace
}  // namespace quorva::reparatur
