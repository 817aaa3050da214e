/*
 * Checks how an OBS configuration folder is resolved into its settings file, scene collection,
 * profile and newest log, and which folder is taken when none is named. Each test builds an Umfeld
 * with a temporary obs-studio folder, fills it with just the files its case needs and hands it to
 * FindeOBSIn. The last test goes through FindeOBS and the standard paths instead, which depend on
 * environment variables and the remembered installation. Umfeld therefore sets the variables and
 * forgets that installation before and after each use.
 */
#include "obs/obs.h"

#include <gtest/gtest.h>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "obs/obs_hilfe.h"
#include "plattform/ordner.h"

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;
using test::SetzeUmgebung;
using test::TempOrdner;

// A private data folder and no remembered installation.
struct Umfeld {
  // Must stay the first member: the ones below build their paths from it, and it is destroyed
  // after them.
  TempOrdner t;
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung ordner{"RIREVEDUD_ORDNER", std::nullopt};
  SetzeUmgebung programm{"RIREVEDUD_PROGRAMM", t / "programm"};
  fs::path c;
  Umfeld() : c(zuPfad(t / "obs-studio")) {
    // The remembered installation is held in the process, so without this a choice from an earlier
    // test would decide the folder here.
    vergissMerker();
    fs::create_directories(c);
  }
  ~Umfeld() { vergissMerker(); }
  // Moves a file's modification time into the past. Files written right after each other could
  // share a time stamp, which would leave "newest" to chance.
  void alt(const fs::path& p, int sekunden) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(sekunden));
  }
};

TEST(FindeOBS, OhneOrdner) {
  Umfeld u;
  setzeSpracheWert("en");
  auto r = FindeOBSIn(u.t / "fehlt");
  // The language is put back before the ASSERT, because a failing ASSERT leaves the test at once
  // and later tests would see English texts.
  setzeSpracheWert("de");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "OBS was not found on this computer (no folder " + (u.t / "fehlt") + ").");
  // A path that exists but is a file is refused like a missing one.
  test::schreibe(u.c / "datei", "x");
  EXPECT_FALSE(FindeOBSIn(pfadText(u.c / "datei")));
  auto de = FindeOBSIn(u.t / "fehlt");
  EXPECT_EQ(de.error().text, "OBS wurde auf diesem Rechner nicht gefunden (kein Ordner " + (u.t / "fehlt") + ").");
}

TEST(FindeOBS, UserIniMitSammlungOhneProfil) {
  Umfeld u;
  test::schreibe(u.c / "user.ini", "[Basic]\nSceneCollectionFile=Stream\n");
  // One value in user.ini is enough to make it the settings file. The two files are not mixed: its
  // missing profile is not taken from "Anders" here but from the profiles folder.
  test::schreibe(u.c / "global.ini", "[Basic]\nSceneCollectionFile=Anders\nProfileDir=Anders\n");
  fs::create_directories(u.c / "basic" / "profiles" / "Zweites");
  fs::create_directories(u.c / "basic" / "profiles" / "Erstes");
  test::schreibe(u.c / "basic" / "profiles" / "Aaa-datei", "x");  // the first entry counts, whatever its kind
  auto o = FindeOBSIn(pfadText(u.c));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Ordner, pfadText(u.c));
  EXPECT_EQ(o->Programm, u.t / "programm");
  EXPECT_EQ(o->IniPfad, pfadText(u.c / "user.ini"));
  // Stream.json was never created; the path follows from the setting alone.
  EXPECT_EQ(o->SammlungPfad, pfadText(u.c / "basic" / "scenes" / "Stream.json"));
  EXPECT_EQ(o->Sammlung, "Stream");
  EXPECT_EQ(o->Profil, "Aaa-datei");
  EXPECT_EQ(o->ProfilPfad, pfadText(u.c / "basic" / "profiles" / "Aaa-datei" / "basic.ini"));
  // Without a logs folder the path and text are empty and the time is the default time point, with
  // no error.
  EXPECT_EQ(o->LogPfad, "");
  EXPECT_EQ(o->LogZeit, std::chrono::system_clock::time_point{});
  EXPECT_EQ(o->LeseLog(), "");
}

TEST(FindeOBS, SettingsDateiWahl) {
  struct Fall {
    const char* name;
    std::string user, global;
    std::string iniDatei, sammlung, sammlungDatei, profil;
  };
  // SceneCollection alone does not make user.ini count, so the first case falls through to
  // global.ini. When neither file has a usable value, user.ini is still reported, even if it does
  // not exist. The collection then is the newest JSON file and the profile the first entry by
  // name. An empty display name is replaced by the file name without its extension.
  const Fall faelle[] = {
      {"user.ini ohne Werte, global.ini mit", "[Basic]\nSceneCollection=X\n",
       "[Basic]\nSceneCollection=Show\nSceneCollectionFile=show\nProfileDir=P1\n", "global.ini", "Show", "show.json",
       "P1"},
      {"Endung in Grossbuchstaben", "[Basic]\nSceneCollectionFile=Live.JSON\nProfileDir=P\n", "", "user.ini", "Live",
       "Live.json", "P"},
      {"leerer Anzeigename", "[Basic]\nSceneCollection=\nSceneCollectionFile=Stream\n", "", "user.ini", "Stream",
       "Stream.json", "Erstes"},
      {"Leerzeichen vor = zaehlt nicht", "[Basic]\nSceneCollectionFile = Stream\n", "", "user.ini", "Neueste",
       "Neueste.json", "Erstes"},
      {"Sektion in Kleinschreibung zaehlt nicht", "[basic]\nProfileDir=P\n", "", "user.ini", "Neueste", "Neueste.json",
       "Erstes"},
      {"keine Datei", "", "", "user.ini", "Neueste", "Neueste.json", "Erstes"},
      // Names that would lead out of their folder are refused, and no other file takes their place.
      {"Sammlung mit ..", "[Basic]\nSceneCollectionFile=../../geheim\nProfileDir=..\n", "", "user.ini", "", "", ""},
      {"Profil mit Trenner", "[Basic]\nSceneCollectionFile=..\nProfileDir=a/b\n", "", "user.ini", "", "", ""},
  };
  for (const auto& f : faelle) {
    Umfeld u;
    if (!f.user.empty()) test::schreibe(u.c / "user.ini", f.user);
    if (!f.global.empty()) test::schreibe(u.c / "global.ini", f.global);
    test::schreibe(u.c / "basic/scenes/Aelter.json", "{}");
    u.alt(u.c / "basic/scenes/Aelter.json", 100);
    // The extension matches in either case. This file is newer than Aelter.json, and nicht.txt,
    // written after it, is ignored for its extension.
    test::schreibe(u.c / "basic/scenes/Neueste.JSON", "{}");
    test::schreibe(u.c / "basic/scenes/nicht.txt", "x");
    // Created in reverse, so that the expected "Erstes" shows an order by name and not by
    // creation.
    fs::create_directories(u.c / "basic/profiles/Zweites");
    fs::create_directories(u.c / "basic/profiles/Erstes");
    auto o = FindeOBSIn(pfadText(u.c));
    ASSERT_TRUE(o) << f.name;
    EXPECT_EQ(o->IniPfad, pfadText(u.c / f.iniDatei)) << f.name;
    EXPECT_EQ(o->Sammlung, f.sammlung) << f.name;
    EXPECT_EQ(o->SammlungPfad,
              f.sammlungDatei.empty() ? "" : pfadText(u.c / "basic" / "scenes" / zuPfad(f.sammlungDatei)))
        << f.name;
    EXPECT_EQ(o->Profil, f.profil) << f.name;
    EXPECT_EQ(o->ProfilPfad,
              f.profil.empty() ? "" : pfadText(u.c / "basic" / "profiles" / zuPfad(f.profil) / "basic.ini"))
        << f.name;
  }
}

TEST(FindeOBS, NeuestesLog) {
  Umfeld u;
  test::schreibe(u.c / "logs/2025-01-01 10-00-00.txt", "alt");
  u.alt(u.c / "logs/2025-01-01 10-00-00.txt", 200);
  test::schreibe(u.c / "logs/2025-01-02 10-00-00.txt", "neu");
  u.alt(u.c / "logs/2025-01-02 10-00-00.txt", 100);
  // This file and the folder below are newer than both logs, but one has the wrong extension and
  // the other is not a file.
  test::schreibe(u.c / "logs/crash.dmp", "jünger, aber kein Log");
  fs::create_directories(u.c / "logs/ordner.txt");
  auto o = FindeOBSIn(pfadText(u.c));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->LogPfad, pfadText(u.c / "logs" / "2025-01-02 10-00-00.txt"));
  EXPECT_EQ(o->LogZeit, *aenderungsZeit(o->LogPfad));
  EXPECT_EQ(o->LeseLog(), "neu");
  OBS ansicht = *o;
  // Text set here is returned in place of the file's content, which leaves the log on disk out of
  // it.
  ansicht.LogInhalt = "übergeben";
  EXPECT_EQ(ansicht.LeseLog(), "übergeben");
  EXPECT_EQ(neuesteDatei(u.t / "fehlt", ".txt"), "");
}

TEST(FindeOBS, StandardOrdner) {
  Umfeld u;
  // Roaming application data: APPDATA on Windows, XDG_CONFIG_HOME elsewhere.
  SetzeUmgebung appdata{"APPDATA", u.t / "cfg"};
  SetzeUmgebung cfg{"XDG_CONFIG_HOME", u.t / "cfg"};
  // Takes away the program path that Umfeld set, so that the platform's standard folder shows
  // through.
  SetzeUmgebung keinProgramm{"RIREVEDUD_PROGRAMM", std::nullopt};
  EXPECT_EQ(obsOrdnerStandard(), u.t / "cfg/obs-studio");
  EXPECT_EQ(obsProgrammStandard(), plattform::obsProgrammStandardOrdner());
  // Set only after the checks above, because it wins over the application data folder.
  SetzeUmgebung ord{"RIREVEDUD_ORDNER", pfadText(u.c)};
  EXPECT_EQ(obsOrdnerStandard(), pfadText(u.c));
  EXPECT_EQ(FindeOBS()->Ordner, pfadText(u.c));
  // A remembered installation wins over the environment.
  fs::create_directories(zuPfad(u.t / "portabel/config/obs-studio"));
  speichereMerker({.Programm = u.t / "portabel", .Ordner = u.t / "portabel/config/obs-studio", .Art = "portable"});
  EXPECT_EQ(obsOrdnerStandard(), u.t / "portabel/config/obs-studio");
  EXPECT_EQ(obsProgrammStandard(), u.t / "portabel");
}

}  // namespace
}  // namespace quorva::obs
