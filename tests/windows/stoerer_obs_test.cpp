// A repair of only interfering programs while a real OBS runs: the program
// is ended, OBS keeps running and no backup is made.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"
#include "live/ws.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "plattform/prozesse.h"
#include "reparatur/beheben.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StoererEchtesObs, ObsLaeuftWeiterUndKeineSicherung) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  setzeSpracheWert("de");
  test::TempOrdner t;
  // An interfering program of the built-in list, with a child.
  std::string pidDatei = t / "ow.pid";
  std::string skript = t.schreibe("bin/Overwolf", "#!/bin/sh\nsleep 300 &\necho \"$$ $!\" > '" + pidDatei + "'\nwait\n");
  fs::permissions(skript, fs::perms::owner_all);
  ASSERT_TRUE(plattform::starteLosgeloest({.programm = skript}));
  long ow = 0, kind = 0;
  for (int i = 0; i < 200 && kind == 0; ++i) {
    std::ifstream ein(pidDatei);
    if (!(ein >> ow >> kind)) kind = 0;
    if (kind == 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(kind, 0);

  test::EchtesObs o;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", t.schreibe("system.json", R"({"prozesse":["obs","Overwolf"]})")};
  std::string ordner = o.konfigOrdner().string();
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", ordner};
  auto gestartet = o.starte();
  ASSERT_TRUE(gestartet) << gestartet.error().text;
  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec) << rec.error().text;

  // The engine's own OBS detection and closing, as in the program.
  auto a = reparatur::Behebe(*rec, nullptr, {{"stoerer", {"beenden::Overwolf"}}});
  ::kill(static_cast<pid_t>(ow), SIGKILL);
  ::kill(static_cast<pid_t>(kind), SIGKILL);
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte, (std::vector<std::string>{"Overwolf beendet"}));
  EXPECT_EQ(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(o.pid())));
  EXPECT_TRUE(o.laeuft());
  // And it still answers.
  auto c = live::Verbinde(ordner, 0);
  ASSERT_TRUE(c) << c.error().text;
  EXPECT_TRUE((*c)->Anfrage("GetVersion"));
}

}  // namespace
}  // namespace quorva::windows
