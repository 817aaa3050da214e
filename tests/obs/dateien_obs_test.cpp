// OBS's own files rewritten by this program, and OBS's process, against a
// real OBS Studio under Xvfb.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/echtes_obs.h"
#include "live/ws.h"
#include "obs/ini.h"
#include "obs/installation_merker.h"
#include "obs/obs.h"
#include "obs/obs_hilfe.h"
#include "obs/prozess.h"
#include "obs/sammlung.h"
#include "plattform/prozesse.h"

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> eingaenge(const std::string& ordner) {
  std::vector<std::string> namen;
  auto c = live::Verbinde(ordner, 0);
  EXPECT_TRUE(c) << c.error().text;
  if (!c) return namen;
  auto liste = (*c)->Anfrage("GetInputList");
  EXPECT_TRUE(liste) << liste.error().text;
  if (liste)
    for (const auto& e : (*liste)["inputs"].elemente()) namen.push_back(e["inputName"].text());
  std::sort(namen.begin(), namen.end());
  return namen;
}

TEST(DateienEchtesObs, GeaenderteIniWirdGeladen) {
  if (!quorva::test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  quorva::test::EchtesObs obs({.sammlung = quorva::test::fixtur("obs/Szenen.json")});
  fs::path profil = obs.konfigOrdner() / "basic/profiles/Test/basic.ini";
  auto ini = LeseIni(profil.string());
  ASSERT_TRUE(ini) << ini.error().text;
  ini->Setze("Video", "FPSType", "0");
  ini->Setze("Video", "FPSCommon", "60");
  ASSERT_TRUE(ini->Speichern());
  ASSERT_TRUE(obs.starte()) << obs.ausgabe();
  EXPECT_NE(obs.log().find("60/1"), std::string::npos) << obs.log();
  auto c = live::Verbinde(obs.konfigOrdner().string(), 0);
  ASSERT_TRUE(c) << c.error().text;
  auto video = (*c)->Anfrage("GetVideoSettings");
  ASSERT_TRUE(video) << video.error().text;
  EXPECT_EQ((*video)["fpsNumerator"].alsInt(), 60);
  EXPECT_EQ((*video)["fpsDenominator"].alsInt(), 1);
  (*c)->Schliessen();
  obs.stoppe();

  // What OBS itself wrote at its exit comes back byte for byte.
  for (fs::path datei : {obs.konfigOrdner() / "global.ini", profil}) {
    std::string roh = test::lies(datei);
    ASSERT_FALSE(roh.empty()) << datei;
    EXPECT_EQ(IniAusText(datei.string(), roh).Bytes(), roh) << datei;
  }
  EXPECT_EQ(LeseIni(profil.string())->Wert("Video", "FPSCommon"), "60");
}

TEST(DateienEchtesObs, BereinigteSammlungWirdGeladen) {
  if (!quorva::test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  quorva::test::EchtesObs obs({.sammlung = quorva::test::fixtur("obs/Szenen.json")});
  // Without OBS's own backup a collection it cannot read would go unnoticed: OBS would fall back to it.
  fs::remove(obs.sammlungPfad().string() + ".bak");
  auto s = LeseSammlung(obs.sammlungPfad().string());
  ASSERT_TRUE(s) << s.error().text;
  std::set<std::string> vorher;
  for (const Json* q : s->Quellen())
    if (text((*q)["id"]) != "scene" && text((*q)["id"]) != "group") vorher.insert(text((*q)["name"]));
  ASSERT_TRUE(vorher.contains("Farbe Blau"));
  auto zeilen = s->Entferne({"Farbe Blau"});
  EXPECT_EQ(zeilen.size(), 2u);
  ASSERT_TRUE(s->Speichern());
  vorher.erase("Farbe Blau");

  ASSERT_TRUE(obs.starte()) << obs.ausgabe();
  auto namen = eingaenge(obs.konfigOrdner().string());
  EXPECT_EQ(namen, std::vector<std::string>(vorher.begin(), vorher.end()));
  auto c = live::Verbinde(obs.konfigOrdner().string(), 0);
  ASSERT_TRUE(c);
  auto items = (*c)->Anfrage("GetSceneItemList", Json::objekt({{"sceneName", "Zweite"}}));
  ASSERT_TRUE(items) << items.error().text;
  EXPECT_EQ((*items)["sceneItems"].groesse(), 0u);
  (*c)->Schliessen();
  obs.stoppe();

  // The collection OBS saved on exit still lacks the removed source and keeps the others.
  auto gespeichert = LeseSammlung(obs.sammlungPfad().string());
  ASSERT_TRUE(gespeichert) << gespeichert.error().text;
  std::set<std::string> nachher;
  for (const Json* q : gespeichert->Quellen())
    if (text((*q)["id"]) != "scene" && text((*q)["id"]) != "group") nachher.insert(text((*q)["name"]));
  EXPECT_EQ(nachher, vorher);
  EXPECT_EQ(gespeichert->Verwendungen("Farbe Blau"), 0);
}

// Closing OBS ends every OBS of this user. These tests therefore run in a
// private PID namespace (with its own /proc), where the only OBS processes
// are the ones they start, so a developer's OBS or another test's stays
// untouched. The network namespace is private too: an OBS started without
// "--multi" looks for other instances through an abstract socket and would
// wait in its "already running" dialog while any other OBS runs.
bool imNamensraum() {
  if (!std::getenv("QUORVA_OBS_NAMENSRAUM")) return false;
  static bool lo = [] {
    // A new network namespace starts with its loopback interface down.
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0) ::close(s);
    return ok;
  }();
  EXPECT_TRUE(lo) << "loopback could not be switched on";
  return true;
}

void imNamensraumAusfuehren() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  std::string selbst = fs::read_symlink("/proc/self/exe").string();
  auto r = plattform::fuehreAus({.programm = "unshare",
                                 .argumente = {"--pid", "--net", "--fork", "--mount-proc", "--kill-child", selbst,
                                               "--gtest_filter=" + filter},
                                 .umgebung = {{"QUORVA_OBS_NAMENSRAUM", "1"}}},
                                240s);
  if (!r) GTEST_SKIP() << "no private PID namespace: " << r.error().text;
  if (r->code != 0 && r->fehler.find("unshare") != std::string::npos && r->aus.empty())
    GTEST_SKIP() << "no private PID namespace: " << r->fehler;
  EXPECT_EQ(r->code, 0) << r->aus << r->fehler;
  EXPECT_NE(r->aus.find("[  PASSED  ] 1 test"), std::string::npos) << r->aus;
}

std::string umgebungsWert(long pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string eintrag;
  while (std::getline(f, eintrag, '\0'))
    if (eintrag.starts_with(name + "=")) return eintrag.substr(name.size() + 1);
  return "";
}

// A copy of a system program under OBS's image name.
std::string falschesObs(const test::TempOrdner& t, const std::string& vorlage) {
  std::string pfad = t / plattform::obsBildName();
  fs::copy_file(vorlage, pfad);
  fs::permissions(pfad, fs::perms(0755));
  return pfad;
}

bool warteAuf(const std::function<bool()>& bedingung, std::chrono::seconds frist) {
  auto ende = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return bedingung();
}

// Sleeps a twentieth of what is asked, so the close ladder's 37 seconds take two.
struct SchnelleUhr {
  int schlaefe = 0;
  SchnelleUhr() {
    uhr::ersetze({.schlafe = [this](uhr::Dauer d) {
      ++schlaefe;
      std::this_thread::sleep_for(d / 20);
    }});
  }
  ~SchnelleUhr() { uhr::ersetze({}); }
};

TEST(ProzessObs, SchliessenStufen) {
  if (!imNamensraum()) return imNamensraumAusfuehren();
  test::TempOrdner t;
  {
    SchnelleUhr uhr;
    EXPECT_FALSE(ObsLaeuft());
    auto r = SchliesseOBS();
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(uhr.schlaefe, 0);  // returns at once, sends nothing
  }
  // An OBS that follows the close request.
  std::string folgsam = falschesObs(t, "/bin/sleep");
  ASSERT_TRUE(plattform::starteLosgeloest({.programm = folgsam, .argumente = {"600"}}));
  ASSERT_TRUE(warteAuf(ObsLaeuft, 5s));
  {
    SchnelleUhr uhr;
    auto r = SchliesseOBS();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_FALSE(*r);
    EXPECT_FALSE(ObsLaeuft());
    EXPECT_LE(uhr.schlaefe, 4);  // gone at the first polls, then the one extra second
  }
  fs::remove(folgsam);

  // An OBS that ignores every close request until the forced end.
  std::string stur = falschesObs(t, "/bin/bash");
  std::string rohr = t / "rohr";
  ASSERT_EQ(::mkfifo(rohr.c_str(), 0600), 0);
  std::string bereit = t / "bereit";
  auto starteStur = [&] {
    fs::remove(bereit);
    // The marker file tells that the signals are ignored from now on.
    ASSERT_TRUE(plattform::starteLosgeloest(
        {.programm = stur,
         .argumente = {"-c", "trap '' TERM INT; : > '" + bereit + "'; exec 9<>'" + rohr + "'; read -t 600 -u 9"}}));
    ASSERT_TRUE(warteAuf([&] { return fs::exists(bereit); }, 5s));
    ASSERT_TRUE(ObsLaeuft());
  };
  starteStur();
  {
    SchnelleUhr uhr;
    auto r = SchliesseOBS();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(*r);  // had to be forced
    EXPECT_FALSE(ObsLaeuft());
  }
  // Without the forced end it stays, and the user is asked to close it.
  starteStur();
  auto alt = obsErhoehtBeenden;
  obsErhoehtBeenden = [](bool) {};
  {
    SchnelleUhr uhr;
    setzeSpracheWert("en");
    auto r = SchliesseOBS();
    setzeSpracheWert("de");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "OBS could not be closed, not even with admin rights. Please close OBS yourself (also check the tray area "
              "next to the clock) and click “Fix” again.");
    EXPECT_TRUE(ObsLaeuft());
  }
  obsErhoehtBeenden = alt;
  (void)plattform::beendeProzesse(plattform::obsBildName(), true);
  EXPECT_TRUE(warteAuf([] { return !ObsLaeuft(); }, 5s));
}

TEST(ProzessObs, EchtesObsSchliessenUndStarten) {
  if (!quorva::test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  if (!imNamensraum()) return imNamensraumAusfuehren();
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  test::SetzeUmgebung prog{"RIREVEDUD_PROGRAMM", std::nullopt};
  vergissMerker();
  quorva::test::EchtesObs obs({.sammlung = quorva::test::fixtur("obs/Szenen.json")});
  ASSERT_TRUE(obs.starte()) << obs.ausgabe();
  EXPECT_TRUE(ObsLaeuft());
  std::string anzeige = umgebungsWert(obs.pid(), "DISPLAY");
  ASSERT_FALSE(anzeige.empty());

  auto r = SchliesseOBS();
  ASSERT_TRUE(r) << r.error().text;
  // The polite request is the one OBS answers with a clean shut-down. Under
  // Xvfb OBS itself can then deadlock in its X11 teardown (see EchtesObs::starte),
  // and the forced end that follows is the program's designed last step: the
  // request must still have reached OBS.
  if (*r)
    EXPECT_NE(test::lies(obs.logPfad()).find("==== Shutting down"), std::string::npos)
        << obs.ausgabe() << "\n" << test::lies(obs.logPfad());
  EXPECT_FALSE(ObsLaeuft());
  obs.stoppe();

  // StarteOBS runs OBS from the record's program folder with this process's environment.
  test::SetzeUmgebung heim{"HOME", obs.heim().string()};
  test::SetzeUmgebung xdg{"XDG_CONFIG_HOME", (obs.heim() / ".config").string()};
  test::SetzeUmgebung disp{"DISPLAY", anzeige};
  test::SetzeUmgebung gl{"LIBGL_ALWAYS_SOFTWARE", "1"};
  auto rekord = FindeOBSIn(obs.konfigOrdner().string());
  ASSERT_TRUE(rekord);
  EXPECT_EQ(rekord->Programm, "/usr");
  EXPECT_EQ(rekord->Sammlung, "Live");
  EXPECT_EQ(rekord->Profil, "Test");
  auto verbunden = [&] { return live::Verbinde(obs.konfigOrdner().string(), 0).has_value(); };
  ASSERT_TRUE(rekord->StarteOBS());
  EXPECT_TRUE(warteAuf(ObsLaeuft, 10s));
  bool bereit = warteAuf(verbunden, 45s);
  if (!bereit) {
    // The same deadlock can stall OBS's start-up: once more.
    (void)plattform::beendeProzesse(plattform::obsBildName(), true);
    EXPECT_TRUE(warteAuf([] { return !ObsLaeuft(); }, 10s));
    ASSERT_TRUE(rekord->StarteOBS());
    bereit = warteAuf(verbunden, 45s);
  }
  EXPECT_TRUE(bereit) << test::lies(obs.logPfad());
  r = SchliesseOBS();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_FALSE(ObsLaeuft());

  OBS ohne = *rekord;
  ohne.Programm = daten / "kein-obs";
  setzeSpracheWert("en");
  auto fehlt = ohne.StarteOBS();
  setzeSpracheWert("de");
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error().text, "obs64.exe not found at " + plattform::obsProgrammPfad(daten / "kein-obs"));
  EXPECT_FALSE(ObsLaeuft());
}

}  // namespace
}  // namespace quorva::obs
