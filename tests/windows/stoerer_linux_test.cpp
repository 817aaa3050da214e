// Interfering programs ended for real: stand-in processes under the names of
// interfering programs (built-in and from signed rules), with children and
// ignoring SIGTERM, ended through the repair engine; OBS is neither closed
// nor backed up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "analyse/remote.h"
#include "basis/sprache.h"
#include "hilfe/signatur.h"
#include "hilfe/umgebung.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "plattform/prozesse.h"
#include "reparatur/beheben.h"
#include "plattform/kommandozeile.h"
#include "windows/stoerer.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool lebt(long pid) {
  // Read with read(2): the process may end between opening and reading, and a failed read must count as
  // gone (libstdc++'s file buffer throws there).
  std::string zeile;
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char puffer[512];
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n > 0) zeile.assign(puffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
  auto zu = zeile.rfind(')');
  return zu != std::string::npos && zu + 2 < zeile.size() && zeile[zu + 2] != 'Z' && zeile[zu + 2] != 'X';
}

class EchteStoerer : public ::testing::Test {
 protected:
  void TearDown() override {
    for (long p : pids) ::kill(static_cast<pid_t>(p), SIGKILL);
  }
  // Starts a shell script named `name` that starts a child (sleep) and
  // waits; returns (script, child). With `taub` it ignores SIGTERM, and so
  // does its child.
  std::pair<long, long> starte(const std::string& name, bool taub) {
    std::string pidDatei = t / (name + ".pid");
    std::string pfad = t.schreibe("bin/" + name, std::string("#!/bin/sh\n") + (taub ? "trap '' TERM\n" : "") +
                                                     "sleep 300 &\necho \"$$ $!\" > '" + pidDatei + "'\nwait\n");
    fs::permissions(pfad, fs::perms::owner_all);
    EXPECT_TRUE(plattform::starteLosgeloest({.programm = pfad}));
    long eltern = 0, kind = 0;
    for (int i = 0; i < 200 && kind == 0; ++i) {
      std::ifstream ein(pidDatei);
      if (!(ein >> eltern >> kind)) kind = 0;
      if (kind == 0) std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(kind, 0) << name;
    pids.push_back(eltern);
    pids.push_back(kind);
    return {eltern, kind};
  }

  test::TempOrdner t;
  std::vector<long> pids;
  std::string einzig = "qs" + std::to_string(::getpid());  // a name no other process has
};

TEST_F(EchteStoerer, BeendenMitKindernAuchWennSIGTERMIgnoriertWird) {
  auto [eltern, kind] = starte(einzig + "t", true);
  // SIGTERM does not end it: only SIGKILL will.
  ::kill(static_cast<pid_t>(eltern), SIGTERM);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(lebt(eltern));
  auto r = plattform::beendeMitKindern(einzig + "t");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_FALSE(lebt(eltern));
  EXPECT_FALSE(lebt(kind)) << "the child outlived its parent";
  // None left: still success.
  EXPECT_TRUE(plattform::beendeMitKindern(einzig + "t"));
  for (const char* falsch : {"", "*", "qs*", "a?", "/bin/sh", "..\\x"}) EXPECT_FALSE(plattform::beendeMitKindern(falsch)) << falsch;
}

TEST_F(EchteStoerer, ReparaturBeendetEingebauteUndRegelProgrammeOhneOBSZuSchliessen) {
  setzeSpracheWert("de");
  auto [owEltern, owKind] = starte("Overwolf", false);
  auto [regelEltern, regelKind] = starte(einzig, true);

  const std::string hkcu = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  std::string fakten = t.schreibe("system.json", "{\"prozesse\":[\"obs\",\"Overwolf\",\"" + einzig +
                                                     "\"],\"autostart\":[{\"Ort\":\"HKCU:\\\\Software\\\\Microsoft\\\\"
                                                     "Windows\\\\CurrentVersion\\\\Run\",\"Name\":\"" + einzig +
                                                     "\",\"Befehl\":\"" + einzig + ".exe\"}]}");
  fs::copy(std::string(QUORVA_FIXTURES) + "/reparatur/ordner", t / "obs", fs::copy_options::recursive);
  test::SetzeUmgebung ordner{"RIREVEDUD_ORDNER", t / "obs"};
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  test::SetzeUmgebung sys{"RIREVEDUD_SYSTEM_JSON", fakten};
  test::SetzeUmgebung heim{test::heimVariable, t / "heim"};

  test::TestSchluessel schluessel;
  auto regeln = analyse::pruefeSignatur(schluessel.umschlag(
      R"({"stoerer":[{"name":"Testprogramm","prozesse":[")" + einzig +
      R"(","*"],"warum":{"de":"Stört."},"tipp":{"de":"Beenden."}}]})"));
  ASSERT_TRUE(regeln);

  auto rec = obs::FindeOBSIn(t / "obs");
  ASSERT_TRUE(rec) << rec.error().text;
  int geschlossen = 0;
  reparatur::obsLaeuft = [] { return true; };
  reparatur::obsSchliessen = [&]() -> Ergebnis<bool> {
    ++geschlossen;
    return false;
  };
  // PowerShell does not exist here: removing the autostart value is a failed step.
  test::SetzeUmgebung pfad{"PATH", t / "leer"};
  auto a = reparatur::Behebe(*rec, regeln,
                             {{"stoerer", {"beenden::Overwolf", "beenden::Testprogramm",
                                           "autostart::" + hkcu + "::" + einzig}}});
  reparatur::obsLaeuft = obs::ObsLaeuft;
  reparatur::obsSchliessen = obs::SchliesseOBS;
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{"Overwolf beendet", "Testprogramm beendet",
                                      "✗ Autostart „" + einzig + "“: Programm nicht gefunden: powershell"}));
  for (long p : {owEltern, owKind, regelEltern, regelKind}) EXPECT_FALSE(lebt(p)) << p;
  EXPECT_EQ(geschlossen, 0);
  EXPECT_EQ(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  // The reserved backup file does not stay behind empty.
  std::error_code f;
  EXPECT_TRUE(!fs::exists(t / "daten/Sicherungen", f) || fs::is_empty(t / "daten/Sicherungen", f));
}

TEST_F(EchteStoerer, ErhoehteSchritteGibtEsHierNicht) {
  setzeSpracheWert("de");
  auto zeilen = StoererBeheben({"autostart::HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run::x"}, nullptr,
                               t / "Sicherungen");
  EXPECT_EQ(zeilen, (std::vector<std::string>{"✗ Autostart „x“: Erhöhte Rechte gibt es hier nicht."}));
}

TEST_F(EchteStoerer, PowerShellAufDemPfadBekommtDasSkriptKodiert) {
  // A recording stand-in: writes its arguments, one per line, and exits with
  // the code the test asks for.
  std::string liste = t / "argumente.txt";
  std::string ps = t.schreibe("ps/powershell", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + liste +
                                                   "'\necho 'nicht gefunden' >&2\nexit \"$QUORVA_CODE\"\n");
  fs::permissions(ps, fs::perms::owner_all);
  test::SetzeUmgebung pfad{"PATH", t / "ps"};
  const std::string run = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  setzeSpracheWert("en");
  {
    test::SetzeUmgebung code{"QUORVA_CODE", "0"};
    auto zeilen = StoererBeheben({"autostart::" + run + "::a'b"}, nullptr, t / "Sicherungen");
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_TRUE(zeilen[0].starts_with("Startup entry “a'b” removed (backup: Autostart-")) << zeilen[0];
    std::ifstream ein(liste);
    std::vector<std::string> args;
    for (std::string z; std::getline(ein, z);) args.push_back(z);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[4], "-EncodedCommand");
    auto anfang = zeilen[0].find("Autostart-");
    std::string datei = zeilen[0].substr(anfang, zeilen[0].size() - 1 - anfang);
    EXPECT_TRUE(fs::exists(t / ("Sicherungen/" + datei))) << datei;
    auto b = plattform::psKodiertBefehl(autostartSkript(run, "a'b", t / ("Sicherungen/" + datei)));
    EXPECT_EQ(args[5], b.argumente.back());
  }
  {
    // "not found" in the tool's words is no success: only the exit code counts.
    test::SetzeUmgebung code{"QUORVA_CODE", "4"};
    EXPECT_EQ(StoererBeheben({"autostart::" + run + "::x"}, nullptr, t / "Sicherungen"),
              (std::vector<std::string>{"✗ Startup entry “x”: The entry could not be removed: nicht gefunden"}));
  }
  setzeSpracheWert("de");
}

}  // namespace
}  // namespace quorva::windows
