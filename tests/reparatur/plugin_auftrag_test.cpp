// The plugin job: made here, run in this process when it has administrator
// rights, else by the built program as the second instance ("--plugins"),
// which trusts only a job file the first instance could have made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "analyse/remote.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "plattform/prozesse.h"
#include "reparatur/plugins.h"
#include "hilfe/signatur.h"
#include "hilfe/umgebung.h"
#include "reparatur/plugin_auftrag_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using namespace pluginjob;

// With no repository and no plugin name there is no job: the answer is an empty list, not an
// error, and neither the runner nor the temporary folder is touched. The administrator check keeps
// its real answer here, because the result must not depend on it.
TEST(PluginAuftrag, OhneReposUndNamenGeschiehtNichts) {
  JobUmgebung u;
  // The runner answers 0, so a wrong start would not fail by itself; it shows up only as an entry
  // in gestartet.
  u.laeufer([](const plattform::Befehl&) { return 0; });
  auto r = AktualisierePlugins(u.obs, {}, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  EXPECT_TRUE(u.gestartet.empty());
  EXPECT_TRUE(eintraege(u.temp).empty());
}

// The administrator's path: the job runs in this process, and the runner is replaced only to prove
// that nobody calls it.
TEST(PluginAuftrag, AlsAdministratorImProzessOhneZweiteInstanz) {
  JobUmgebung u;
  pluginAdmin = [] { return true; };
  u.laeufer([](const plattform::Befehl&) { return 0; });
  // One name that exists and one that is a path. The second must be refused by its form and get a
  // line of its own without stopping the first.
  auto r = AktualisierePlugins(u.obs, {}, {"alt", "../obs64"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 3u);
  // Two parts, because JobUmgebung lays out "alt" twice: as obs-plugins/64bit/alt.dll in the
  // program folder and as a folder of its own under ProgramData.
  EXPECT_EQ((*r)[0], "alt entfernt (2 Teile in die Sicherung verschoben)");
  EXPECT_EQ((*r)[1], "✗ ../obs64");
  // Only the start of the line is compared, since the folder below Plugin-Sicherungen gets its
  // name at run time. Plugin-Sicherungen lies beside the folder that RIREVEDUD_SICHERUNGEN names,
  // hence under u.daten.
  EXPECT_TRUE((*r)[2].starts_with("Alte Plugin-Dateien gesichert in: " + unter(u.daten, "Plugin-Sicherungen")))
      << (*r)[2];
  EXPECT_TRUE(u.gestartet.empty());
  EXPECT_TRUE(eintraege(u.temp).empty()) << "the job and download folders are removed";
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
}

// A job that put nothing into the backup folder does not name it: the folder
// was never made.
TEST(PluginAuftrag, OhneGesicherteDateienKeinSicherungsordner) {
  JobUmgebung u;
  pluginAdmin = [] { return true; };
  auto r = AktualisierePlugins(u.obs, {}, {"fehlt", "../obs64"});
  ASSERT_TRUE(r) << r.error().text;
  // The whole list is compared, so an extra line naming a backup folder would fail the test too.
  EXPECT_EQ(*r, (std::vector<std::string>{"✗ fehlt: keine Dateien gefunden", "✗ ../obs64"}));
  EXPECT_FALSE(gibts(unter(u.daten, "Plugin-Sicherungen")));
}

// The first instance's side of the hand-over. The runner refuses, so the test sees the command and
// the job file exactly as they were made, without a second instance changing anything.
TEST(PluginAuftrag, AuftragsdateiUndAufrufDerZweitenInstanz) {
  JobUmgebung u;
  pluginAdmin = [] { return false; };
  std::string gelesen, ordner;
  // The job has to be read inside the runner: its folder is gone again when AktualisierePlugins
  // returns, as the last check of this test shows. The access with at() turns a missing argument
  // into an exception instead of undefined behaviour.
  u.laeufer([&](const plattform::Befehl& b) -> Ergebnis<int> {
    gelesen = test::leseAlles(b.argumente.at(1));
    ordner = pfadText(zuPfad(b.argumente.at(1)).parent_path());
    return fehler("abgelehnt");
  });
  auto r = AktualisierePlugins(u.obs, {"a/b"}, {});
  ASSERT_FALSE(r);
  // The runner's own error text, "abgelehnt", does not reach the caller; the message tells the
  // user instead that the plugins are unchanged.
  EXPECT_EQ(r.error().text, "Die Plugin-Updates brauchen Administratorrechte. Windows hat nicht zugestimmt, an den "
                            "Plugins wurde nichts geändert.");
  ASSERT_EQ(u.gestartet.size(), 1u);
  EXPECT_EQ(u.gestartet[0].programm, plattform::eigenesProgramm());
  // The job file and the SHA-256 of the bytes written into it.
  ASSERT_EQ(u.gestartet[0].argumente.size(), 3u);
  EXPECT_EQ(u.gestartet[0].argumente[0], "--plugins");
  // The hash must cover the bytes as they lie in the file, because the second instance compares it
  // with what it reads there.
  EXPECT_EQ(u.gestartet[0].argumente[2], sha256Hex(gelesen));
  // The job folder lies directly in the temporary folder and carries the program's prefix. The
  // second instance insists on both, so a change of place or prefix here has to be made in its
  // checks as well.
  EXPECT_EQ(pfadText(zuPfad(ordner).parent_path()), u.temp);
  EXPECT_TRUE(pfadText(zuPfad(ordner).filename()).starts_with("rirevedud-plugins-"));
  EXPECT_EQ(u.gestartet[0].argumente[1], unter(ordner, "auftrag.json"));
  auto j = leseJson(gelesen);
  ASSERT_TRUE(j);
  // The backup folder is chosen at run time, so its value is taken from the job and checked on its
  // own further down.
  std::string sicherung = (*j)["sicherung"].text();
  // Comparing the full text fixes the order of the keys, the compact form and the null that an
  // empty list of names becomes.
  EXPECT_EQ(gelesen, schreibeJson(Json::objekt({{"repos", Json(std::vector<std::string>{"a/b"})},
                                                {"entfernen", nullptr},
                                                {"programm", u.prog},
                                                {"sicherung", sicherung},
                                                {"ergebnis", unter(ordner, "ergebnis.json")},
                                                {"sprache", "de"}}),
                                  jsonKompakt));
  EXPECT_TRUE(sicherung.starts_with(unter(u.daten, "Plugin-Sicherungen")));
  EXPECT_TRUE(eintraege(u.temp).empty());
}

// An exit code of 0 is not enough for success: the result file must be there and be a list of
// texts. An object, a list with a number in it and text that is not JSON all count as no result.
TEST(PluginAuftrag, ErgebnisdateiFehltOderIstKeineListe) {
  for (std::string inhalt : {std::string(""), std::string(R"({"zeilen":["a"]})"), std::string(R"(["a",1])"),
                             std::string("kein json")}) {
    JobUmgebung u;
    pluginAdmin = [] { return false; };
    u.laeufer([&](const plattform::Befehl& b) -> Ergebnis<int> {
      // An empty text writes nothing, so that round leaves the runner reporting 0 with no result
      // file beside the job.
      if (!inhalt.empty()) schreibe(unter(pfadText(zuPfad(b.argumente[1]).parent_path()), "ergebnis.json"), inhalt);
      return 0;
    });
    setzeSpracheWert("en");
    auto r = AktualisierePlugins(u.obs, {}, {"alt"});
    ASSERT_FALSE(r) << inhalt;
    EXPECT_EQ(r.error().text, "The plugin installation did not report a result. Please check in OBS that everything starts.");
    // The job folder is removed on this failing path as well, including a result file that could
    // not be used.
    EXPECT_TRUE(eintraege(u.temp).empty());
  }
}

// The built program as the second instance, started unelevated through the
// same runner interface: the job's language wins over the system's.
TEST(PluginAuftrag, ZweiteInstanzFuehrtDenAuftragAusUndMeldetInDerSpracheDesAuftrags) {
  JobUmgebung u;
  pluginAdmin = [] { return false; };
  u.laeufer([](const plattform::Befehl& b) -> Ergebnis<int> {
    // The command names the running program, which here is the test binary. A copy gets the built
    // program instead and keeps the arguments, so the job file and its hash arrive unchanged.
    plattform::Befehl echt = b;
    echt.programm = QUORVA_PROGRAMM;
    // The system speaks German while the job carries "en". English lines in the result therefore
    // prove that the language came from the job.
    echt.umgebung = {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}};
    auto aus = plattform::fuehreAus(echt, std::chrono::seconds(60));
    if (!aus) return std::unexpected(aus.error());
    return aus->code;
  });
  setzeSpracheWert("en");
  // No repository is given, so no signed rules are needed; "a/b" stands among the names to remove
  // and is refused there because of its slash.
  auto r = AktualisierePlugins(u.obs, {}, {"alt", "a/b", "fehlt"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ((*r)[0], "alt removed (2 parts moved to the backup)");
  EXPECT_EQ((*r)[1], "✗ a/b");
  EXPECT_EQ((*r)[2], "✗ fehlt: no files found");
  EXPECT_TRUE((*r)[3].starts_with("Old plugin files backed up to: ")) << (*r)[3];
  // What follows the fixed beginning of the line is the backup folder itself, which lets the test
  // look for the moved files in it.
  std::string sicherung = (*r)[3].substr(std::string("Old plugin files backed up to: ").size());
  // The two contents tell the layouts apart: "dll" came from the program folder and lies directly
  // in entfernt-alt, "neu" came from ProgramData and keeps its path from plugins/ on, so the two
  // alt.dll do not overwrite each other.
  EXPECT_EQ(test::leseAlles(unter(sicherung, "entfernt-alt/alt.dll")), "dll");
  EXPECT_EQ(test::leseAlles(unter(sicherung, "entfernt-alt/plugins/alt/bin/64bit/alt.dll")), "neu");
  EXPECT_TRUE(eintraege(u.temp).empty());
}

// A job file someone else could have written or changed, or one whose
// paths lead elsewhere: the second instance does nothing and writes no
// result file, and ends with 0.
TEST(PluginAuftrag, FremdeAuftraegeWerdenNichtAusgefuehrt) {
  // Each case in an environment of its own: one wrongly accepted job
  // (which moves files) must not hide the next.
  for (std::size_t i = 0;; ++i) {
    // The loop has no end condition: each round builds the environment and the table afresh,
    // because the cases hold paths and references of that round. Once i reaches the size of the
    // table, the accepted job is tried and the break ends the loop.
    JobUmgebung u;
    test::TestSchluessel schluessel;
    // The signed rules name one plugin's repository.
    schreibe(analyse::cachePfad(), regelnMitRepo(schluessel));
    // A folder the checks accept: directly in the temporary folder and with the program's prefix.
    // The cases below depart from it.
    std::string ordner = unter(u.temp, "rirevedud-plugins-0815");
    std::string ergebnis = unter(ordner, "ergebnis.json");
    std::string sicherung = unter(u.daten, "Plugin-Sicherungen/x");
    auto repos = [](std::vector<std::string> v) { return Json(std::move(v)); };
    // The valid job names a repository, so it also depends on the signed rules; the cases that
    // spoil the rules use it unchanged.
    const std::string gut = job(repos({"a.b/c_d-e"}), u.prog, sicherung, ergebnis, "en");
    // The place where links and foreign paths lead. It is searched after each case for files that
    // were moved there.
    const std::string anderswo = u.t / "anderswo";
    fs::create_directories(zuPfad(anderswo));
    struct Fall {
      std::string was, ordner, inhalt;
      std::string danach = "";               // written over the job after its hash was taken
      std::function<void()> vorher = [] {};  // puts something in the way
    };
    // Jobs without repositories pass null, so that their refusal cannot come from the rules and
    // has to come from the fault named in the case. "Climbing and back" ends in a permitted folder
    // once the dots are resolved, and is refused all the same.
    std::vector<Fall> faelle = {
        {"folder not the program's", unter(u.temp, "anders"),
         job(nullptr, u.prog, sicherung, unter(u.temp, "anders/ergebnis.json"), "de")},
        {"folder not in the temporary folder", unter(u.t.pfad(), "rirevedud-plugins-1"),
         job(nullptr, u.prog, sicherung, unter(u.t.pfad(), "rirevedud-plugins-1/ergebnis.json"), "de")},
        {"result elsewhere", ordner, job(nullptr, u.prog, sicherung, unter(u.temp, "ergebnis.json"), "de")},
        {"result under another name", ordner, job(nullptr, u.prog, sicherung, unter(ordner, "x.json"), "de")},
        {"no result file", ordner, job(nullptr, u.prog, sicherung, "", "de")},
        {"result file there already", ordner, gut, "", [&] { schreibe(ergebnis, "[]"); }},
        {"program without OBS", ordner, job(nullptr, u.t.pfad(), sicherung, ergebnis, "de")},
        {"relative program", ordner, job(nullptr, "OBS Programm", sicherung, ergebnis, "de")},
        {"relative backup", ordner, job(nullptr, u.prog, "Sicherung", ergebnis, "de")},
        {"backup elsewhere", ordner, job(nullptr, u.prog, unter(anderswo, "x"), ergebnis, "de")},
        {"backup climbing out", ordner,
         job(nullptr, u.prog, unter(u.daten, "Plugin-Sicherungen") + "/../Sicherungen/x", ergebnis, "de")},
        {"backup climbing and back", ordner,
         job(nullptr, u.prog, unter(u.daten, "Plugin-Sicherungen") + "/../Plugin-Sicherungen/x", ergebnis, "de")},
        {"backup the backups' root", ordner, job(nullptr, u.prog, unter(u.daten, "Plugin-Sicherungen"), ergebnis, "de")},
        {"repo not in the rules", ordner, job(repos({"a.b/anderes"}), u.prog, sicherung, ergebnis, "de")},
        {"rules not signed", ordner, gut, "",
         [&] { schreibe(analyse::cachePfad(), R"({"daten":"e30=","signatur":""})"); }},
        {"no rules", ordner, gut, "", [&] { fs::remove(zuPfad(analyse::cachePfad())); }},
        {"repo climbing", ordner, job(repos({"a/.."}), u.prog, sicherung, ergebnis, "de")},
        {"repo with three parts", ordner, job(repos({"a/b/c"}), u.prog, sicherung, ergebnis, "de")},
        {"repo with a query", ordner, job(repos({"a/b?x=1"}), u.prog, sicherung, ergebnis, "de")},
        {"odd language", ordner, job(nullptr, u.prog, sicherung, ergebnis, "fr")},
        {"repos not a list", ordner, job(Json("a/b"), u.prog, sicherung, ergebnis, "de")},
        {"not JSON", ordner, "kein json"},
        // Rewritten while the prompt was open: a valid job, but not the one hashed.
        {"changed after the hash", ordner, gut, job(nullptr, u.prog, sicherung, ergebnis, "en")},
        {"one word changed after the hash", ordner, gut, job(repos({"a.b/c_d-e"}), u.prog, sicherung, ergebnis, "de")},
#ifndef _WIN32
        // Links on the paths the job writes through (the standard library
        // makes no links on Windows).
        {"job folder a link", unter(u.temp, "rirevedud-plugins-link"),
         job(repos({"a.b/c_d-e"}), u.prog, sicherung, unter(u.temp, "rirevedud-plugins-link/ergebnis.json"), "en"), "",
         [&] {
           // The target exists, so writing through the link would work; the job must be refused
           // because of the link itself.
           fs::create_directories(zuPfad(unter(anderswo, "job")));
           fs::create_directory_symlink(zuPfad(unter(anderswo, "job")), zuPfad(unter(u.temp, "rirevedud-plugins-link")));
         }},
        {"result file a link", ordner, gut, "",
         [&] {
           fs::create_directories(zuPfad(ordner));
           // The link's target does not exist yet. If something wrote through the link, ziel.json
           // would appear and the check with fs::exists below would notice.
           fs::create_symlink(zuPfad(unter(anderswo, "ziel.json")), zuPfad(ergebnis));
         }},
        {"backups' root a link", ordner, gut, "",
         [&] { fs::create_directory_symlink(zuPfad(anderswo), zuPfad(unter(u.daten, "Plugin-Sicherungen"))); }},
        {"backup folder a link", ordner, gut, "",
         [&] {
           // Here the backups' root is a real folder and only the job's own folder in it is a
           // link, so checking the root alone would not be enough.
           fs::create_directories(zuPfad(unter(u.daten, "Plugin-Sicherungen")));
           fs::create_directory_symlink(zuPfad(anderswo), zuPfad(sicherung));
         }},
        // The plugin stays reachable through the link: only the link refuses it.
        {"plugin folder of the program a link", ordner, gut, "",
         [&] {
           fs::rename(zuPfad(unter(u.prog, "obs-plugins/64bit")), zuPfad(unter(u.prog, "obs-plugins/echt")));
           fs::create_directory_symlink(zuPfad(unter(u.prog, "obs-plugins/echt")),
                                        zuPfad(unter(u.prog, "obs-plugins/64bit")));
         }},
        {"machine-wide plugin folder a link", ordner, gut, "",
         [&] {
           fs::rename(zuPfad(unter(u.programData, "obs-studio/plugins")), zuPfad(unter(u.programData, "obs-studio/echt")));
           fs::create_directory_symlink(zuPfad(unter(u.programData, "obs-studio/echt")),
                                        zuPfad(unter(u.programData, "obs-studio/plugins")));
         }},
#endif
    };
    if (i < faelle.size()) {
      const Fall& f = faelle[i];
      std::string datei = unter(f.ordner, "auftrag.json");
      // This comes before the job is written: in the case "job folder a link", schreibe would
      // otherwise create a real folder where the link has to go.
      f.vorher();
      schreibe(datei, f.inhalt);
      // The hash belongs to the first content and is taken before danach replaces the file, as
      // when the file changes between the hashing and the start of the second instance.
      const std::string pruefsumme = sha256Hex(f.inhalt);
      if (!f.danach.empty()) schreibe(datei, f.danach);
      EXPECT_FALSE(leseAuftrag(datei, pruefsumme)) << f.was;
      // leseAuftrag only shows that the job is refused; this call runs the second instance's whole
      // way, and the checks after it look for traces on disk.
      FuehreAuftragsDateiAus(datei, pruefsumme);
      // No result file (nor the target of a link in its place), nothing moved.
      if (f.was == "result file there already") EXPECT_EQ(test::leseAlles(ergebnis), "[]");
      else EXPECT_FALSE(fs::exists(zuPfad(unter(f.ordner, "ergebnis.json")))) << f.was;
      EXPECT_FALSE(gibts(unter(u.temp, "ergebnis.json"))) << f.was;
      // gibts does not follow a link in the last part of a path, but folders before it are
      // followed. The plugin is therefore also found in the cases where its folder was replaced by
      // a link.
      EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll"))) << f.was;
      EXPECT_TRUE(gibts(unter(u.programData, "obs-studio/plugins/alt/bin/64bit/alt.dll"))) << f.was;
      EXPECT_FALSE(fs::exists(zuPfad(unter(sicherung, "entfernt-alt")))) << f.was;
      // A backup that went through a link or to a foreign path would leave an alt.dll somewhere
      // below this folder.
      for (const auto& e : fs::recursive_directory_iterator(zuPfad(anderswo)))
        EXPECT_NE(pfadText(e.path().filename()), "alt.dll") << f.was;
      continue;
    }

    // The accepted form of the same job, for contrast: its hash, a repository
    // of the rules; without repositories the rules are not needed.
    std::string datei = unter(ordner, "auftrag.json");
    schreibe(datei, gut);
    ASSERT_TRUE(leseAuftrag(datei, sha256Hex(gut)));
    EXPECT_FALSE(leseAuftrag(datei, ""));
    EXPECT_FALSE(leseAuftrag(datei, std::string(64, '0')));
    // With the rules gone, a job without repositories must still be accepted, since there is
    // nothing to look up in them.
    fs::remove(zuPfad(analyse::cachePfad()));
    const std::string ohneRepos = job(nullptr, u.prog, sicherung, ergebnis, "de");
    schreibe(datei, ohneRepos);
    EXPECT_TRUE(leseAuftrag(datei, sha256Hex(ohneRepos)));

    // Through the built program: a job rewritten after its hash was taken is
    // not run, and neither is one without its hash; exit 0, nothing touched.
    schreibe(datei, ohneRepos);
    const std::string pruefsumme = sha256Hex(ohneRepos);
    // The replacement is a valid job too and differs only in its backup folder, y instead of x.
    // Only the hash can give it away.
    schreibe(datei, job(nullptr, u.prog, unter(u.daten, "Plugin-Sicherungen/y"), ergebnis, "de"));
    for (const auto& argumente : {std::vector<std::string>{"--plugins", datei, pruefsumme},
                                  std::vector<std::string>{"--plugins", datei}}) {
      auto aus = plattform::fuehreAus({.programm = QUORVA_PROGRAMM, .argumente = argumente}, std::chrono::seconds(60));
      ASSERT_TRUE(aus) << aus.error().text;
      EXPECT_EQ(aus->code, 0);
      // With exit code 0 in both runs, the missing result file is what tells the first instance
      // that nothing was done.
      EXPECT_FALSE(gibts(ergebnis));
      EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
      EXPECT_FALSE(gibts(unter(u.daten, "Plugin-Sicherungen")));
    }
    break;
  }
}

}  // namespace
}  // namespace quorva::reparatur
