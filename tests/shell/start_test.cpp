#include "shell/start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"

namespace quorva::shell {
namespace {

namespace fs = std::filesystem;

TEST(Leerlauf, OhneKontaktEndetNachDerViertenRunde) {
  uhr::TestUhr u;
  App app;
  // The contact time dates from a moment before the first sleep.
  app.kontakt = uhr::jetzt() - std::chrono::milliseconds(1);
  auto start = u.jetzt();
  warteBisUntaetig(app);
  EXPECT_EQ(u.jetzt() - start, std::chrono::seconds(120));
}

TEST(Leerlauf, GenauHundertZwanzigSekundenHaeltAmLeben) {
  uhr::TestUhr u;
  App app;
  app.kontakt = uhr::jetzt() + std::chrono::seconds(30);  // exactly 120 s before the fifth wake-up at 150 s
  auto start = u.jetzt();
  warteBisUntaetig(app);
  EXPECT_EQ(u.jetzt() - start, std::chrono::seconds(180));
}

TEST(Leerlauf, AnfrageAlleDreissigSekundenHaeltAmLeben) {
  // A page that polls keeps the process alive; once it stops, the process ends.
  int runden = 0;
  App app;
  app.kontakt = uhr::jetzt();
  uhr::Zeit jetzt = uhr::jetzt();
  uhr::ersetze({.jetzt = [&] { return jetzt; },
                .schlafe =
                    [&](uhr::Dauer d) {
                      jetzt += d;
                      if (++runden <= 20) app.kontakt = jetzt;  // the page's status poll
                    }});
  warteBisUntaetig(app);
  uhr::ersetze({});
  EXPECT_EQ(runden, 20 + 5);
}

TEST(Start, AuftragsModusNurMitPfadUndPruefsumme) {
  const std::string sha(64, 'a');
  EXPECT_TRUE(istAuftragsModus({"--plugins", "a.json", sha}));
  // Without the hash it is the job mode all the same, and runs nothing.
  EXPECT_TRUE(istAuftragsModus({"--plugins", "a.json"}));
  EXPECT_FALSE(istAuftragsModus({"--plugins"}));
  EXPECT_FALSE(istAuftragsModus({"--plugins", "a", "b"}));
  EXPECT_FALSE(istAuftragsModus({"--plugins", "a", std::string(63, 'a')}));
  EXPECT_FALSE(istAuftragsModus({"--plugins", "a", std::string(64, 'A')}));
  EXPECT_FALSE(istAuftragsModus({"--plugins", "a", sha, "b"}));
  EXPECT_FALSE(istAuftragsModus({"--plugin", "a"}));
  EXPECT_FALSE(istAuftragsModus({}));
}

TEST(Start, AufraeumenNachUpdateNimmtNurDieAlteKopie) {
  // A self-update leaves the replaced program as ".alt" beside the new one
  // (a running program file can be renamed, not removed): the next start
  // removes it, and nothing else.
  const std::string selbst = plattform::eigenesProgramm();
  ASSERT_FALSE(selbst.empty());
  const fs::path alt = zuPfad(selbst + ".alt"), neu = zuPfad(selbst + ".neu");
  AufraeumenNachUpdate();  // none there: nothing to do, no error
  for (const fs::path& p : {alt, neu}) std::ofstream(p, std::ios::binary) << "alt";
  AufraeumenNachUpdate();
  EXPECT_FALSE(fs::exists(alt));
  EXPECT_TRUE(fs::exists(neu));
  EXPECT_TRUE(fs::exists(zuPfad(selbst)));
  std::error_code ec;
  fs::remove(neu, ec);
}

// Each OBS install leaves its installer in the temporary folder while it
// runs: a later start removes it.
TEST(Start, AufraeumenNachUpdateNimmtAlteObsInstaller) {
  test::TempOrdner t;
  test::SetzeUmgebung tmpdir{"TMPDIR", t.pfad()};
  test::SetzeUmgebung tmp{"TMP", t.pfad()};
  test::SetzeUmgebung temp{"TEMP", t.pfad()};
  const fs::path ordner = zuPfad(t / "obs-update-0123456789abcdef");
  const fs::path exe = ordner / "OBS-Studio-31.1.1-Windows-x64-Installer.exe";
  fs::create_directories(ordner);
  std::ofstream(exe, std::ios::binary) << "MZ";
  fs::last_write_time(exe, fs::file_time_type::clock::now() - std::chrono::hours(1));
  AufraeumenNachUpdate();
  EXPECT_FALSE(fs::exists(ordner));
}

TEST(Start, SpracheDerFehlermeldung) {
  QUORVA_NUR_LINUX("the language from LANG; Windows takes its user interface's language, which a test cannot set");
  struct Fall {
    std::optional<std::string> lang;
    const char* vorher;
    const char* erwartet;
  };
  for (const Fall& f : {Fall{"de_DE.UTF-8", "en", "de"}, Fall{"en_US.UTF-8", "de", "en"},
                        Fall{"fr_FR.UTF-8", "de", "en"}, Fall{std::nullopt, "en", "en"}}) {
    test::SetzeUmgebung all{"LC_ALL", std::nullopt}, msg{"LC_MESSAGES", std::nullopt}, lang{"LANG", f.lang};
    setzeSpracheWert(f.vorher);
    setzeSpracheWindows();
    EXPECT_EQ(aktuelleSprache(), f.erwartet) << f.lang.value_or("(none)");
  }
  setzeSpracheWert("de");
}

TEST(Start, DatenOrdnerDesFensters) {
  test::TempOrdner c;
  // Local application data: LOCALAPPDATA on Windows, XDG_CACHE_HOME elsewhere.
  test::SetzeUmgebung lokal{"LOCALAPPDATA", c.pfad()}, xdg{"XDG_CACHE_HOME", c.pfad()};
  EXPECT_EQ(datenOrdner(), pfadText(zuPfad(c.pfad()) / "OBS-Quorva" / "WebView"));
}

}  // namespace
}  // namespace quorva::shell
