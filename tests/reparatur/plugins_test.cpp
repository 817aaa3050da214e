// Plugin updates from releases and plugin removal, against real HTTP peers on
// 127.0.0.1 standing in for GitHub's API, its web host and the host its
// release downloads are redirected to.
#include "reparatur/plugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "plattform/prozesse.h"
#include "hilfe/testserver.h"
#include "hilfe/zip_bauen.h"
#include "hilfe/umgebung.h"
#include "reparatur/plugin_auftrag_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using test::SetzeUmgebung;
using test::TempOrdner;
using test::TestServer;
using namespace pluginjob;

// p below b, written with "/".
std::string relativ(const fs::path& p, const fs::path& b) {
  // The result is worked out from the text of both paths without asking the disk, so links are not
  // resolved and a path need not exist.
  std::string s = pfadText(p.lexically_relative(b));
  // Makes one expected set serve both platforms. On Linux a backslash inside a file name is
  // replaced too, so a file called "..\raus3.txt" is listed as "../raus3.txt" and a search for
  // "raus" still finds it.
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Every file below a folder, relative with "/".
std::set<std::string> dateienUnter(const std::string& ordner) {
  // A sorted set, because the order in which a folder is walked is unspecified and the tests
  // compare whole listings with ==.
  std::set<std::string> aus;
  std::error_code ec;
  // A missing folder gives the same empty set as an empty one. Tests that must know that a folder
  // was not even created ask gibts instead.
  if (!fs::exists(zuPfad(ordner), ec)) return aus;
  // By default the iterator does not descend into linked folders, so a listing of the whole
  // environment leaves out what lies behind a link. Folders themselves are not listed either, only
  // the files in them.
  for (auto it = fs::recursive_directory_iterator(zuPfad(ordner), ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) aus.insert(relativ(it->path(), zuPfad(ordner)));
  return aus;
}

// An OBS program folder, the machine-wide plugin folder and a backup folder,
// all in a temporary folder.
struct PluginUmgebung {
  // Must stay the first member: the paths and variables below are initialised from it in
  // declaration order, and it is destroyed after them.
  TempOrdner t;
  std::string prog = t / "OBS Programm";
  std::string programData = t / "ProgramData";
  // Target of the root and folder layouts. The constructor does not create it, so its mere
  // existence after a call shows that something was installed there.
  std::string neu = unter(programData, "obs-studio/plugins");
  // PluginAuftrag is given only the program and backup folders. The machine-wide folder reaches
  // the code under test through this variable, so it has to be set before the first install or
  // removal.
  SetzeUmgebung pd{"ProgramData", programData};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "Daten/Sicherungen"};
  PluginAuftrag auftrag;
  PluginUmgebung() {
    obs::vergissMerker();
    // Gives the program folder its OBS program file. The file therefore turns up in listings of
    // prog, and the root layout test has to expect it there.
    schreibe(plattform::obsProgrammPfad(prog), "OBS");
    auftrag.Programm = prog;
    auftrag.Sicherung = t / "Plugin-Sicherung";
  }
  ~PluginUmgebung() { obs::vergissMerker(); }
  // Entry names are handed on as given, "../" and backslashes included, which the tests on
  // climbing names rely on. The zip lies directly in the temporary folder, outside prog, neu and
  // the backup, so it shows up only in listings of the whole environment.
  std::string zip(const std::vector<std::pair<std::string, std::string>>& e) {
    std::string p = t / ("z" + std::to_string(++zaehler) + ".zip");
    schreibe(p, quorva::test::zipAus(e));
    return p;
  }
  // Raised before use, so the first archives are z1.zip and z2.zip, and several zips in one test
  // do not overwrite each other.
  int zaehler = 0;
};

// The archive as the download left it: its hash is that of the bytes on disk.
Ergebnis<bool> installiereZip(const std::string& zip, const PluginAuftrag& a) {
  // Hashing at the moment of the call makes the checksum test pass, so these tests reach the
  // layout rules. Tests about changed bytes call zipInstallieren directly with a hash taken
  // earlier.
  return zipInstallieren(zip, sha256Hex(test::leseAlles(zip)), a);
}

TEST(RepoAusLink, NurGithubSeitenMitBesitzerUndName) {
  struct Fall {
    std::string link, repo;
  };
  // An empty repo means the link is refused. Whatever follows owner and name as further path parts
  // is dropped, while a missing part, "..", a query, plain http, a longer host that merely begins
  // with github.com and an upper-case host are all refused.
  const Fall faelle[] = {
      {"https://github.com/exeldro/obs-move-transition/releases", "exeldro/obs-move-transition"},
      {"https://github.com/obsproject/obs-websocket", "obsproject/obs-websocket"},
      {"https://github.com/a.b_c-d/x.y/releases/tag/1.0", "a.b_c-d/x.y"},
      {"https://github.com/nur-besitzer", ""},
      {"https://github.com/nur-besitzer/", ""},
      {"https://github.com//name", ""},
      {"https://github.com/../etc/releases", ""},
      {"https://github.com/a/b?tab=x", ""},
      {"http://github.com/a/b", ""},
      {"https://github.com.evil.example/a/b", ""},
      {"https://gitlab.com/a/b", ""},
      {"https://GITHUB.com/a/b", ""},
      {"", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(repoAusLink(f.link), f.repo) << f.link;
}

TEST(ZipInstallieren, WurzelAufbauRaeumtKlassischeTeileNachAlterAufbau) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/myplugin.dll"), "alt dll");
  schreibe(unter(u.prog, "obs-plugins/64bit/myplugin.pdb"), "alt pdb");
  schreibe(unter(u.prog, "data/obs-plugins/myplugin/locale/de-DE.ini"), "alt ini");
  schreibe(unter(u.prog, "obs-plugins/64bit/anderes.dll"), "bleibt");
  // README.md lies under neither bin/ nor data/ and is skipped without failing the install.
  auto r = installiereZip(u.zip({{"bin/64bit/myplugin.dll", "neu dll"},
                                 {"data/locale/en-US.ini", "neu ini"},
                                 {"README.md", "nicht installiert"}}),
                          u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(*r);
  EXPECT_EQ(dateienUnter(u.neu), (std::set<std::string>{"myplugin/bin/64bit/myplugin.dll", "myplugin/data/locale/en-US.ini"}));
  EXPECT_EQ(test::leseAlles(unter(u.neu, "myplugin/bin/64bit/myplugin.dll")), "neu dll");
  // Only parts carrying the plugin's name leave the program folder; anderes.dll beside them stays.
  EXPECT_EQ(dateienUnter(u.prog), (std::set<std::string>{relativ(zuPfad(plattform::obsProgrammPfad(u.prog)), zuPfad(u.prog)),
                                                         "obs-plugins/64bit/anderes.dll"}));
  // Moved parts keep their path relative to the program folder below alter-aufbau. The .pdb goes
  // along although the new zip holds no counterpart for it.
  EXPECT_EQ(dateienUnter(u.auftrag.Sicherung),
            (std::set<std::string>{"alter-aufbau/obs-plugins/64bit/myplugin.dll",
                                   "alter-aufbau/obs-plugins/64bit/myplugin.pdb",
                                   "alter-aufbau/data/obs-plugins/myplugin/locale/de-DE.ini"}));
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "alter-aufbau/obs-plugins/64bit/myplugin.dll")), "alt dll");
}

TEST(ZipInstallieren, KlassischerAufbauInDenProgrammOrdnerMitKopieDesAlten) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/x.dll"), "alt");
  // The folder in front of obs-plugins/ becomes the prefix and is cut off:
  // obs-studio/obs-plugins/64bit/x.dll lands at obs-plugins/64bit/x.dll in the program folder.
  // Entries under another prefix, like y.dll, are dropped, and so is readme.txt, which lies in
  // neither plugin folder.
  auto zip = u.zip({{"obs-studio/readme.txt", "nein"},
                    {"obs-studio/obs-plugins/64bit/x.dll", "neu"},
                    {"obs-studio/data/obs-plugins/x/locale/de-DE.ini", "ini"},
                    {"anderswo/obs-plugins/64bit/y.dll", "nicht im Präfix"}});
  auto r = installiereZip(zip, u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(*r);
  EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/x.dll")), "neu");
  EXPECT_EQ(test::leseAlles(unter(u.prog, "data/obs-plugins/x/locale/de-DE.ini")), "ini");
  EXPECT_FALSE(gibts(unter(u.prog, "readme.txt")));
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/y.dll")));
  EXPECT_FALSE(gibts(u.neu));
  // Only a file that gets replaced is backed up. The .ini had no predecessor, so there is no copy
  // of it, and the path has no alter-aufbau in front because the file was overwritten and not
  // moved away.
  EXPECT_EQ(dateienUnter(u.auftrag.Sicherung), (std::set<std::string>{"obs-plugins/64bit/x.dll"}));
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "obs-plugins/64bit/x.dll")), "alt");

  // The same zip again in the same run: the backup keeps the original.
  ASSERT_TRUE(installiereZip(zip, u.auftrag));
  // By now the installed x.dll holds "neu". A second copy over the first would lose "alt", the
  // only state worth going back to.
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "obs-plugins/64bit/x.dll")), "alt");
}

TEST(ZipInstallieren, OrdnerAufbauMitUndOhneObersteEbene) {
  // With "release/" the prefix is that folder and anderswo/b.txt lies outside it. With "" the
  // prefix is empty, so the same entry counts as below it and is installed.
  for (std::string oben : {"release/", ""}) {
    PluginUmgebung u;
    // The first entry is a bare folder with no content. It must neither fail the install nor
    // become a file named x.
    auto r = installiereZip(u.zip({{oben + "x/", ""},
                                    {oben + "x/bin/64bit/x.dll", "dll"},
                                    {oben + "x/data/a.txt", "a"},
                                    {"anderswo/b.txt", "b"}}),
                             u.auftrag);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(*r);
    std::set<std::string> erwartet{"x/bin/64bit/x.dll", "x/data/a.txt"};
    if (oben.empty()) erwartet.insert("anderswo/b.txt");  // the folder layout takes everything below its prefix
    EXPECT_EQ(dateienUnter(u.neu), erwartet) << oben;
  }
}

TEST(ZipInstallieren, UnbekannterOderKaputterZipAendertNichts) {
  // A zip that cannot be used is not an error here: the call succeeds with false.
  // installierePlugin depends on that difference to go on to the installer.
  PluginUmgebung u;
  // Begins like a zip but has no archive behind it, so it has to be turned down while reading and
  // not by its name.
  std::string kaputt = u.t.schreibe("kaputt.zip", "PK\x03\x04 kein zip");
  // A module without a name names no plugin folder.
  for (const std::string& zip : {u.zip({{"readme.txt", "x"}, {"lib/x.so", "y"}}), u.zip({{"bin/64bit/.dll", "x"}}), kaputt}) {
    auto r = installiereZip(zip, u.auftrag);
    ASSERT_TRUE(r) << zip << ": " << r.error().text;
    EXPECT_FALSE(*r) << zip;
  }
  // Not even empty folders may be left, which is why existence is checked and not the listing.
  EXPECT_FALSE(gibts(u.neu));
  EXPECT_FALSE(gibts(u.auftrag.Sicherung));
}

// A zip of a known layout whose every entry its rules skip installs nothing:
// no update, and an old plugin in the classic layout stays where it is.
TEST(ZipInstallieren, NurUebersprungeneEintraegeSindKeinUpdate) {
  // Each name still looks like a known layout, but resolving its dots takes it out.
  // obs-plugins/64bit/../../p.dll becomes p.dll, outside the plugin folders;
  // x/obs-plugins/64bit/../../../p.dll becomes p.dll as well, which is no longer below the prefix
  // x/.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> faelle{
      {"folder layout climbing out", {{"../bin/64bit/p.dll", "dll"}, {"../data/a.txt", "a"}}},
      {"classic layout leaving its folders", {{"obs-plugins/64bit/../../p.dll", "dll"}}},
      {"classic layout, nothing below the prefix", {{"x/obs-plugins/64bit/../../../p.dll", "dll"}}},
  };
  for (const auto& [was, eintraege] : faelle) {
    PluginUmgebung u;
    schreibe(unter(u.prog, "obs-plugins/64bit/p.dll"), "alt");
    const std::string zip = u.zip(eintraege);
    // Taken after the zip is written, so the archive is in both listings and any other difference
    // comes from the install. It spans the whole environment, backup included.
    const auto vorher = dateienUnter(u.t.pfad());
    auto r = installiereZip(zip, u.auftrag);
    ASSERT_TRUE(r) << was << ": " << r.error().text;
    EXPECT_FALSE(*r) << was;
    EXPECT_EQ(dateienUnter(u.t.pfad()), vorher) << was;
    EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/p.dll")), "alt") << was;
  }
}

// Names that climb out, name a drive or are written the Windows way never
// write outside the target; the rest of the zip installs.
TEST(ZipInstallieren, EintraegeSchreibenNieAusserhalbDesZiels) {
  for (std::string dll : {"bin/64bit/p.dll", "p/bin/64bit/p.dll", "obs-plugins/64bit/p.dll"}) {
    PluginUmgebung u;
    // Finds what stands before bin/ in the zip: "" for bin/64bit/p.dll and "p/" for
    // p/bin/64bit/p.dll. The classic name does not contain "bin/64bit/", so substr returns all of
    // it and the next line has to reset it to "".
    std::string vorne = dll.substr(0, dll.find("bin/64bit/"));
    if (dll.starts_with("obs-plugins")) vorne = "";
    // The two q.dll entries come before the good DLL on purpose of order: if one of them were
    // taken for the module, the layout and the plugin name would be derived from it and the rest
    // would land under q.
    std::vector<std::pair<std::string, std::string>> eintraege{{"bin\\64bit\\q.dll", "vorher"},
                                                               {"C:/bin/64bit/q.dll", "laufwerk"},
                                                               {dll, "gut"},
                                                               {vorne + "data/../../../../raus.txt", "raus"},
                                                               {vorne + "bin/64bit/../../../../../raus2.txt", "raus"},
                                                               {vorne + "data/..\\..\\raus3.txt", "raus"},
                                                               {vorne + "data/c:raus4.txt", "raus"},
                                                               {"/" + vorne + "data/raus5.txt", "raus"},
                                                               // into another plugin's folder
                                                               {vorne + "data/../../anders/bin/64bit/raus6.dll", "raus"},
                                                               {vorne + "data/./ok/../gut.txt", "gut"}};
    // out of the allowed folders into OBS's own program folder
    if (dll.starts_with("obs-plugins")) eintraege.push_back({"data/../bin/64bit/raus7.exe", "raus"});
    auto zip = u.zip(eintraege);
    auto r = installiereZip(zip, u.auftrag);
    ASSERT_TRUE(r) << dll << ": " << r.error().text;
    EXPECT_TRUE(*r) << dll;
    // Listing the whole environment catches entries that climb only part of the way. From
    // plugins/p/data, four steps up end in ProgramData, so raus.txt would appear there, outside
    // the target but inside the temporary folder.
    auto alle = dateienUnter(u.t.pfad());
    for (const auto& f : alle) {
      EXPECT_EQ(f.find("raus"), std::string::npos) << dll << ": " << f;
      EXPECT_EQ(f.find("q.dll"), std::string::npos) << dll << ": " << f;
    }
    bool klassisch = dll.starts_with("obs-plugins");
    // The classic layout writes straight into the program folder, the other two into a folder
    // named after the plugin.
    std::string basis = klassisch ? u.prog : unter(u.neu, "p");
    // Dots alone are no reason to refuse an entry: data/./ok/../gut.txt resolves to data/gut.txt,
    // stays inside the target and is installed there.
    EXPECT_EQ(test::leseAlles(unter(basis, klassisch ? "data/gut.txt" : "data/gut.txt")), "gut") << dll;
  }
}

// A link or junction on the way into the program folder, the plugin folder or
// the backups leads elsewhere: the install and the removal write and move
// nothing through it, and say why.
TEST(ZipInstallieren, SchreibtUndVerschiebtNieDurchEinenLink) {
  QUORVA_NUR_LINUX("symbolic links");
  struct Fall {
    std::string was, link;  // the folder (below the environment) that becomes a link to "aussen"
    bool klassisch;
  };
  // One link for each place an install touches: the folder it overwrites in, the plugin's own
  // folder in the machine-wide one, and the folder its backup copy goes to.
  const Fall faelle[] = {
      {"program's plugin folder", "OBS Programm/obs-plugins/64bit", true},
      {"plugin's folder in the machine-wide one", "ProgramData/obs-studio/plugins/p", false},
      {"backup below the run's folder", "Plugin-Sicherung/obs-plugins", true},
  };
  for (const auto& f : faelle) {
    PluginUmgebung u;
    const std::string aussen = u.t / "aussen";
    // Has the same name as the file being installed, so a write that followed the link would
    // replace "fremd" and be noticed, even where no new file appears.
    schreibe(unter(aussen, "p.dll"), "fremd");
    schreibe(unter(u.prog, "obs-plugins/64bit/p.dll"), "alt");  // makes a backup copy
    fs::create_directories(zuPfad(u.t / f.link).parent_path());
    // In the first case the folder already exists because the old DLL was just written into it. A
    // link cannot be created over an existing folder, so that has to go first.
    if (fs::exists(zuPfad(u.t / f.link))) fs::remove_all(zuPfad(u.t / f.link));
    fs::create_directory_symlink(zuPfad(aussen), zuPfad(u.t / f.link));
    auto zip = f.klassisch ? u.zip({{"obs-plugins/64bit/p.dll", "neu"}}) : u.zip({{"p/bin/64bit/p.dll", "neu"}});
    auto r = installiereZip(zip, u.auftrag);
    if (r) ADD_FAILURE() << f.was << ": installed";
    else EXPECT_TRUE(r.error().text.starts_with("ein Link oder eine Junction liegt auf dem Weg, dort wird nichts "
                                           "geschrieben: "))
        << r.error().text;
    EXPECT_EQ(dateienUnter(aussen), std::set<std::string>{"p.dll"}) << f.was;
    EXPECT_EQ(test::leseAlles(unter(aussen, "p.dll")), "fremd") << f.was;
  }

  // The removal moves nothing out of a folder behind a link, nor into one.
  for (const std::string link : {"OBS Programm/data/obs-plugins", "Plugin-Sicherung"}) {
    PluginUmgebung u;
    const std::string aussen = u.t / "aussen";
    fs::create_directories(zuPfad(aussen));
    // With the linked data folder, the plugin's part is visible at its usual path but really lies
    // outside. With the linked backup, the part is a real one and only its destination leads
    // outside.
    if (link.starts_with("OBS")) schreibe(unter(aussen, "x/a.txt"), "fremd");
    else schreibe(unter(u.prog, "data/obs-plugins/x/a.txt"), "x");
    fs::create_directories(zuPfad(u.t / link).parent_path());
    fs::create_directory_symlink(zuPfad(aussen), zuPfad(u.t / link));
    // The part is found and counted as not movable, so the answer differs from the one for a
    // plugin that has no files at all.
    EXPECT_EQ(entfernePlugin("x", u.auftrag), "✗ x: 1 Teile ließen sich nicht verschieben (0 in die Sicherung verschoben)")
        << link;
    if (link.starts_with("OBS")) EXPECT_EQ(test::leseAlles(unter(aussen, "x/a.txt")), "fremd");
    else EXPECT_TRUE(dateienUnter(aussen).empty());
  }
}

// The archive lies in the user's temporary folder, which any program of the
// user's can write to while this runs with administrator rights: bytes other
// than those that arrived are never unpacked.
TEST(ZipInstallieren, NurDieGeladenenBytes) {
  const std::string echt = quorva::test::zipAus({{"bin/64bit/p.dll", "echt"}});
  struct Fall {
    std::string was;
    // Runs between the point where the hash was taken and the install, the way another program
    // could change the file in the meantime.
    std::function<void(const std::string&)> aendere;
    std::string pruefsumme;
  };
  // Appended bytes matter because a zip reader may still open such a file, so only the hash tells.
  // An empty hash must refuse as well and not mean that no check is wanted.
  const Fall faelle[] = {
      {"swapped for another zip", [](const std::string& p) { schreibe(p, quorva::test::zipAus({{"bin/64bit/p.dll", "fremd"}})); },
       sha256Hex(echt)},
      {"bytes appended", [&](const std::string& p) { schreibe(p, echt + "PK"); }, sha256Hex(echt)},
      {"cut short", [&](const std::string& p) { schreibe(p, echt.substr(0, echt.size() - 1)); }, sha256Hex(echt)},
      {"removed", [](const std::string& p) { fs::remove(zuPfad(p)); }, sha256Hex(echt)},
      {"no hash", [](const std::string&) {}, ""},
      {"the hash of other bytes", [](const std::string&) {}, sha256Hex("PK")},
  };
  for (const auto& f : faelle) {
    PluginUmgebung u;
    schreibe(unter(u.prog, "obs-plugins/64bit/p.dll"), "alt");
    const std::string zip = u.t.schreibe("dl/p.zip", echt);
    f.aendere(zip);
    // Not installiereZip, which would hash the file after the change and so accept it.
    auto r = zipInstallieren(zip, f.pruefsumme, u.auftrag);
    // A mismatch is an error, unlike the plain false for an unknown layout, so a caller can tell
    // changed bytes from a zip that merely does not fit.
    ASSERT_FALSE(r) << f.was;
    EXPECT_EQ(r.error().text, "Das geladene ZIP wurde verändert und nicht entpackt") << f.was;
    EXPECT_FALSE(gibts(u.neu)) << f.was;
    EXPECT_FALSE(gibts(u.auftrag.Sicherung)) << f.was;
    EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/p.dll")), "alt") << f.was;
  }
  // The same archive, left alone, installs. This shows that the refusals above come from the
  // change and not from the zip itself.
  PluginUmgebung u;
  auto r = zipInstallieren(u.t.schreibe("dl/p.zip", echt), sha256Hex(echt), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(*r);
  EXPECT_EQ(test::leseAlles(unter(u.neu, "p/bin/64bit/p.dll")), "echt");
}

TEST(ZipInstallieren, ZipBombeWirdAbgelehntBevorEtwasGeschriebenWird) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/p.dll"), "alt");
  // 8 << 20 is 8,388,608 zero bytes. The small DLL comes first in the archive, so finding it not
  // installed shows that the entries are judged together before the first one is written.
  auto r = installiereZip(u.zip({{"bin/64bit/p.dll", "x"}, {"data/gross.bin", std::string(8 << 20, '\0')}}),
                          u.auftrag);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("ZIP wird nicht entpackt"), std::string::npos) << r.error().text;
  EXPECT_FALSE(gibts(u.neu));
  EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/p.dll")), "alt");
}

TEST(Kopiere, GanzerInhaltAuchLeerFehlendeQuelleIstFehler) {
  TempOrdner t;
  // The long case has 300,004 bytes and ends in "ende", so a copy that stops after some block
  // loses the tail and fails the comparison. The empty case must still replace the old content.
  for (std::string inhalt : {std::string(), std::string(300000, 'k') + "ende"}) {
    std::string von = t.schreibe("von", inhalt);
    // The target already exists and is longer than the empty source, so a copy that did not
    // truncate it would leave old bytes behind.
    std::string nach = t.schreibe("nach", "älterer längerer Inhalt, der ganz ersetzt wird");
    auto r = kopiere(von, nach);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(test::leseAlles(nach), inhalt);
  }
  // A missing source must not leave an empty target that could pass for a finished copy.
  EXPECT_FALSE(kopiere(t / "fehlt", t / "nach2"));
  EXPECT_FALSE(gibts(t / "nach2"));
}

TEST(EntfernePlugin, UngueltigeUndEigeneNamenBeruehrenNichts) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/obs-ffmpeg.dll"), "OBS");
  schreibe(unter(u.prog, "obs-plugins/64bit/obs64.dll"), "x");
  // The first group could turn a name into another path or a pattern: separators, dots, drive
  // colons, wildcards. The second names modules belonging to OBS, compared without regard to case,
  // as OBS-FFmpeg shows.
  for (std::string name : {"", ".", "..", "../obs64", "a/b", "a\\b", "c:x", "x*", "x?", "a\"b", "<x>", "a|b",
                           "obs-ffmpeg", "OBS-FFmpeg", "win-capture", "obs-websocket"}) {
    // The bare name without a reason is the answer for a refused name. A permitted name with
    // nothing to remove gets the text about no files found instead.
    EXPECT_EQ(entfernePlugin(name, u.auftrag), "✗ " + name) << name;
  }
  EXPECT_FALSE(gibts(u.auftrag.Sicherung));
  EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/obs-ffmpeg.dll")));
}

TEST(EntfernePlugin, AlleTeileAnEigeneOrteInDerSicherung) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/alt.dll"), "dll");
  schreibe(unter(u.prog, "obs-plugins/64bit/alt.pdb"), "pdb");
  schreibe(unter(u.prog, "data/obs-plugins/alt/locale/de-DE.ini"), "daten");
  schreibe(unter(u.neu, "alt/bin/64bit/alt.dll"), "neu");
  schreibe(unter(u.neu, "alt/data/locale/de-DE.ini"), "neu daten");
  // Five files but four parts, since a folder moves and counts as one: alt.dll, alt.pdb, the data
  // folder alt and the machine-wide folder alt.
  EXPECT_EQ(entfernePlugin("alt", u.auftrag), "alt entfernt (4 Teile in die Sicherung verschoben)");
  // Both folders are called alt, so the machine-wide one goes below plugins/ in the backup. Side
  // by side, the second would meet the first and could not be moved.
  EXPECT_EQ(dateienUnter(u.auftrag.Sicherung),
            (std::set<std::string>{"entfernt-alt/alt.dll", "entfernt-alt/alt.pdb", "entfernt-alt/alt/locale/de-DE.ini",
                                   "entfernt-alt/plugins/alt/bin/64bit/alt.dll",
                                   "entfernt-alt/plugins/alt/data/locale/de-DE.ini"}));
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
  EXPECT_FALSE(gibts(unter(u.neu, "alt")));

  // The first call left nothing in the searched places, and its own backup is not searched, so a
  // repeated removal reports a failure.
  EXPECT_EQ(entfernePlugin("alt", u.auftrag), "✗ alt: keine Dateien gefunden");
  // The result lines follow the language set at the time of the call; the following checks cover
  // the English wording.
  setzeSpracheWert("en");
  EXPECT_EQ(entfernePlugin("nichts", u.auftrag), "✗ nichts: no files found");
  schreibe(unter(u.prog, "obs-plugins/64bit/eins.dll"), "dll");
  EXPECT_EQ(entfernePlugin("eins", u.auftrag), "eins removed (1 parts moved to the backup)");
}

TEST(EntfernePlugin, EinTeilDerSichNichtVerschiebenLaesstIstFehlschlag) {
  PluginUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/fest.dll"), "dll");
  schreibe(unter(u.prog, "data/obs-plugins/fest/a.txt"), "daten");
  // A backup copy already in the run's folder is never overwritten.
  schreibe(unter(u.auftrag.Sicherung, "entfernt-fest/fest/x.txt"), "von vorher");
  std::string z = entfernePlugin("fest", u.auftrag);
  // The DLL finds its place entfernt-fest/fest.dll free and moves. The data folder needs
  // entfernt-fest/fest, which is taken, so it stays. One part left behind makes the whole removal
  // a failure, yet the part already moved is not brought back.
  EXPECT_EQ(z, "✗ fest: 1 Teile ließen sich nicht verschieben (1 in die Sicherung verschoben)");
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "entfernt-fest/fest/x.txt")), "von vorher");
  EXPECT_TRUE(gibts(unter(u.prog, "data/obs-plugins/fest/a.txt")));
}

// The backup on another file system (another drive on Windows): a rename
// cannot work there, so every part is copied and then removed.
TEST(EntfernePlugin, UeberDateisystemGrenzenKopiertUndLoescht) {
  QUORVA_NUR_LINUX("a second file system at /dev/shm");
  PluginUmgebung u;
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec)) GTEST_SKIP() << "no /dev/shm";
  // Takes the last part of the temporary folder's name, so runs at the same time do not share a
  // folder here.
  std::string anderes = "/dev/shm/quorva-plugins-" + pfadText(zuPfad(u.t.pfad()).filename());
  fs::remove_all(anderes, ec);
  // Overrides the backup folder set by the constructor; the program folder stays in the temporary
  // folder, so each part has to cross from one file system to the other.
  u.auftrag.Sicherung = anderes + "/Sicherung";
  schreibe(unter(u.prog, "obs-plugins/64bit/weit.dll"), "dll");
  schreibe(unter(u.prog, "data/obs-plugins/weit/locale/de-DE.ini"), "daten");
  EXPECT_EQ(entfernePlugin("weit", u.auftrag), "weit entfernt (2 Teile in die Sicherung verschoben)");
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "entfernt-weit/weit.dll")), "dll");
  EXPECT_EQ(test::leseAlles(unter(u.auftrag.Sicherung, "entfernt-weit/weit/locale/de-DE.ini")), "daten");
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/weit.dll")));
  EXPECT_FALSE(gibts(unter(u.prog, "data/obs-plugins/weit")));
  // This folder lies outside the temporary one and is not removed with it. The checks above are
  // EXPECT and not ASSERT, so a failed one still lets the test get here.
  fs::remove_all(anderes, ec);
}

// GitHub as two peers: the API and the web host whose downloads redirect to
// a third host.
struct Github {
  TestServer api, web, ablage;
  // An asset that is announced but has no entry here answers 404, which is how tests make a
  // download fail.
  std::map<std::string, std::string> dateien;  // on the third host, by asset name
  // Download links carry only the index into this list, so asset names with "../" or backslashes
  // reach the client through the JSON and not through the URL.
  std::vector<std::string> namen;               // download number -> asset name
  // Member initialisers run before the constructor body, so these hold the addresses from before
  // the test servers replace them.
  std::string altApi = bau().githubApi, altWeb = bau().githubWeb;
  // Requests in the order they arrived, failed ones included. Tests read from it which assets were
  // tried and which were left alone.
  std::vector<std::string> geladen;
  Github() {
    bau().githubApi = api.url();
    bau().githubWeb = web.url();
    web.s.Get(R"(/dl/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      // Uses the name localhost while the other peers are addressed differently, so a client that
      // does not follow redirects to another host gets no file.
      res.set_redirect("http://localhost:" + std::to_string(ablage.port) + "/f/" + req.matches[1].str(), 302);
    });
    ablage.s.Get(R"(/f/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& name = namen.at(std::stoul(req.matches[1].str()));
      // Noted before the lookup, so a download that ends in 404 is recorded too.
      geladen.push_back(name);
      auto it = dateien.find(name);
      if (it == dateien.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
  }
  ~Github() {
    bau().githubApi = altApi;
    bau().githubWeb = altWeb;
  }
  // Numbers run on across releases: if the first has four assets they get 0 to 3, and the next
  // release starts at 4. The asset order is kept in the JSON.
  void release(const std::string& repo, const std::string& tag, const std::vector<std::string>& assets) {
    Json liste = Json::liste();
    for (const auto& a : assets) {
      // The link uses the size of namen before the name is appended, which is exactly the index
      // the name gets in the next line. Swapping the two would make each link point one past its
      // asset.
      liste.anhaengen(Json::objekt({{"name", a}, {"browser_download_url", web.url("/dl/" + std::to_string(namen.size()))}}));
      namen.push_back(a);
    }
    std::string koerper = schreibeJson(Json::objekt({{"tag_name", tag}, {"assets", liste}}));
    api.s.Get("/repos/" + repo + "/releases/latest", [koerper](const httplib::Request& req, httplib::Response& res) {
      // A request without the expected User-Agent gets an empty object and so no release, which
      // makes a missing or changed header fail the tests.
      res.set_content(req.get_header_value("User-Agent") == "zelvo-obs-quorva" ? koerper : "{}", "application/json");
    });
  }
};

// Replaces the pluginInstaller hook for as long as it lives, so downloaded "installers" are
// recorded and not started. The hook holds a pointer to this object, so it must not outlive it;
// the destructor sees to that.
struct InstallerAufzeichnung {
  std::vector<plattform::Befehl> aufrufe;
  // A number stands for the installer's exit code, an error for a start that did not work. Read at
  // each call, so a test can change it between two installs.
  Ergebnis<int> antwort = 0;
  InstallerAufzeichnung() {
    pluginInstaller = [this](const plattform::Befehl& b) {
      aufrufe.push_back(b);
      return antwort;
    };
  }
  ~InstallerAufzeichnung() {
    // Captures nothing, so no reference to the recorder stays behind. It runs the command for up
    // to 24 hours and passes on any exit code as a value; only a run that itself fails becomes an
    // error.
    pluginInstaller = [](const plattform::Befehl& b) -> Ergebnis<int> {
      auto aus = plattform::fuehreAus(b, std::chrono::hours(24));
      if (!aus) return std::unexpected(aus.error());
      return aus->code;
    };
  }
};

TEST(InstallierePlugin, ZipVorInstallerUndInstallerWennDerZipNichtPasst) {
  PluginUmgebung u;
  Github gh;
  InstallerAufzeichnung inst;
  TempOrdner dl;
  // The .pkg stands first and is not for Windows. Two zips and an installer remain, and the x64
  // zip is tried before the others.
  gh.release("ich/plugin", "1.2", {"plugin-1.2-macos.pkg", "plugin-1.2-windows-x64.zip", "plugin-1.2-windows-installer.exe",
                                   "Plugin-Win64-Portable.zip"});
  gh.dateien["plugin-1.2-windows-x64.zip"] = quorva::test::zipAus({{"bin/64bit/plugin.dll", "dll"}});
  gh.dateien["plugin-1.2-windows-installer.exe"] = "MZ installer";
  auto r = installierePlugin("ich/plugin", dl.pfad(), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "✓ plugin auf 1.2 aktualisiert");
  EXPECT_EQ(gh.geladen, std::vector<std::string>{"plugin-1.2-windows-x64.zip"});
  EXPECT_TRUE(inst.aufrufe.empty());
  EXPECT_TRUE(gibts(unter(u.neu, "plugin/bin/64bit/plugin.dll")));

  // A zip of no known layout: the installer runs, with its own window.
  gh.dateien["plugin-1.2-windows-x64.zip"] = quorva::test::zipAus({{"liesmich.txt", "?"}});
  gh.geladen.clear();
  setzeSpracheWert("en");
  r = installierePlugin("ich/plugin", dl.pfad(), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "✓ plugin 1.2 set up via the installer");
  // After the zip that does not fit comes the installer; the portable zip is not requested.
  EXPECT_EQ(gh.geladen, (std::vector<std::string>{"plugin-1.2-windows-x64.zip", "plugin-1.2-windows-installer.exe"}));
  ASSERT_EQ(inst.aufrufe.size(), 1u);
  EXPECT_EQ(inst.aufrufe[0].programm, unter(dl.pfad(), "plugin-1.2-windows-installer.exe"));
  // No arguments and not hidden: the user operates the installer's window, so it must not run
  // silently.
  EXPECT_TRUE(inst.aufrufe[0].argumente.empty());
  EXPECT_FALSE(inst.aufrufe[0].versteckt);

  // A zip whose layout rules skip every entry is no update either.
  gh.dateien["plugin-1.2-windows-x64.zip"] = quorva::test::zipAus({{"../bin/64bit/plugin.dll", "dll"}});
  // Emptied so that the count below belongs to this install alone.
  inst.aufrufe.clear();
  r = installierePlugin("ich/plugin", dl.pfad(), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "✓ plugin 1.2 set up via the installer");
  EXPECT_EQ(inst.aufrufe.size(), 1u);

  // The zip still installs nothing, so this call reaches the installer again. Its exit code 1602
  // is reported as a cancelled setup, not as success.
  inst.antwort = 1602;
  r = installierePlugin("ich/plugin", dl.pfad(), u.auftrag);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Installer was cancelled");
}

// A downloaded installer starts only as the bytes that arrived, from the file
// held while it runs; anything else starts nothing.
TEST(StarteGeprueft, NurDieGeladenenBytes) {
  TempOrdner t;
  InstallerAufzeichnung inst;
  // A code other than 0 shows that starteGeprueft hands the exit code through without judging it.
  inst.antwort = 7;
  const std::string exe = t.schreibe("dl/setup.exe", "MZ echt");
  struct Fall {
    std::string was, datei, pruefsumme;
  };
  std::vector<Fall> faelle = {
      {"other bytes", exe, sha256Hex("MZ anders")},
      {"no hash", exe, ""},
      {"missing file", t / "dl/fehlt.exe", sha256Hex("MZ echt")},
      {"a folder", t / "dl", sha256Hex("MZ echt")},
  };
#ifndef _WIN32
  // The link leads to the genuine file and the hash matches its content, so only the fact that it
  // is a link can be the reason for refusing it.
  fs::create_symlink(zuPfad(exe), zuPfad(t / "dl/link.exe"));
  faelle.push_back({"a link", t / "dl/link.exe", sha256Hex("MZ echt")});
#endif
  for (const auto& f : faelle) {
    auto r = starteGeprueft(f.datei, f.pruefsumme);
    ASSERT_FALSE(r) << f.was;
    EXPECT_EQ(r.error().text, "Der geladene Installer wurde verändert und nicht gestartet") << f.was;
  }
  EXPECT_TRUE(inst.aufrufe.empty());

  // After all refusals the same untouched file starts, so the earlier answers were due to the
  // cases and not to the file.
  auto r = starteGeprueft(exe, sha256Hex("MZ echt"));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, 7);
  ASSERT_EQ(inst.aufrufe.size(), 1u);
  EXPECT_EQ(inst.aufrufe[0].programm, exe);
  EXPECT_TRUE(inst.aufrufe[0].argumente.empty());
  EXPECT_FALSE(inst.aufrufe[0].versteckt);
  // The reason for the failed start is not passed on; the caller gets one general text.
  inst.antwort = fehler("nicht startbar");
  EXPECT_EQ(starteGeprueft(exe, sha256Hex("MZ echt")).error().text, "Installer abgebrochen");
}

TEST(InstallierePlugin, InstallerDurchEinenLinkStartetNicht) {
  QUORVA_NUR_LINUX("symbolic links");
  // Something put a link where the download lands: the download goes to its
  // target, and what the path names is not a file that was checked.
  PluginUmgebung u;
  Github gh;
  InstallerAufzeichnung inst;
  TempOrdner dl;
  gh.release("ich/plugin", "1.2", {"plugin-setup.exe"});
  gh.dateien["plugin-setup.exe"] = "MZ installer";
  // The target does not exist yet and lies in the other temporary folder, apart from the
  // downloads.
  fs::create_symlink(zuPfad(u.t / "woanders.exe"), zuPfad(dl / "plugin-setup.exe"));
  auto r = installierePlugin("ich/plugin", dl.pfad(), u.auftrag);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Der geladene Installer wurde verändert und nicht gestartet");
  EXPECT_TRUE(inst.aufrufe.empty());
}

TEST(InstallierePlugin, FehlenderDownloadNimmtDenNaechstenZip) {
  PluginUmgebung u;
  Github gh;
  TempOrdner dl;
  // Both names fit Windows, but only the second has content, so the first download ends in 404 and
  // the install has to carry on with the next zip.
  gh.release("a/b", "v3", {"b-win-x64.zip", "b-windows.zip"});
  gh.dateien["b-windows.zip"] = quorva::test::zipAus({{"b/bin/64bit/b.dll", "dll"}});
  auto r = installierePlugin("a/b", dl.pfad(), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  // The name shown is the repository's, the part after the slash.
  EXPECT_EQ(*r, "✓ b auf v3 aktualisiert");
  EXPECT_EQ(gh.geladen, (std::vector<std::string>{"b-win-x64.zip", "b-windows.zip"}));
  EXPECT_TRUE(gibts(unter(u.neu, "b/bin/64bit/b.dll")));
}

TEST(InstallierePlugin, SchlechteAntwortenGebenDieFehlerzeileOhneReste) {
  PluginUmgebung u;
  Github gh;
  InstallerAufzeichnung inst;
  TempOrdner dl;
  gh.api.s.Get("/repos/x/kein-json/releases/latest",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
  gh.api.s.Get("/repos/x/fehlt/releases/latest", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"message":"Not Found"})", "application/json");
  });
  gh.api.s.Get("/repos/x/liste/releases/latest",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("[1,2]", "application/json"); });
  // Redirects to itself, so following must end at some limit. No answer ever arrives, hence the
  // text for an unreachable GitHub.
  gh.api.s.Get("/repos/x/kreis/releases/latest",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/repos/x/kreis/releases/latest", 302); });
  // Well-formed JSON with a tag, so nothing but its size of a little over 3 MiB speaks against it.
  gh.api.s.Get("/repos/x/riesig/releases/latest", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"tag_name":"1","x":")" + std::string(3 << 20, 'a') + "\"}", "application/json");
  });
  gh.release("x/nichts-passt", "2.0", {"quelle.tar.gz", "plugin-macos.pkg"});
  gh.release("x/download-kaputt", "2.0", {"p-installer.exe"});
  // Only the first name has content. The other two would mean the parent folder and, read the
  // Windows way, a file in it.
  gh.release("x/boese-namen", "2.0", {"../../raus-win.zip", "..", "..\\raus.exe"});
  gh.dateien["../../raus-win.zip"] = quorva::test::zipAus({{"bin/64bit/r.dll", "r"}});

  struct Fall {
    std::string repo, fehler;
  };
  // Answers that arrive but hold no usable release count as no version found; a redirect loop and
  // an oversized body count as unreachable. Without a fitting asset the text gives the release
  // page to open by hand.
  const Fall faelle[] = {
      {"x/kein-json", "keine Version auf GitHub gefunden"},
      {"x/fehlt", "keine Version auf GitHub gefunden"},
      {"x/liste", "keine Version auf GitHub gefunden"},
      {"x/kreis", "GitHub nicht erreichbar"},
      {"x/riesig", "GitHub nicht erreichbar"},
      {"x/nichts-passt", "kein passender Download, bitte von Hand: " + gh.web.url("/x/nichts-passt/releases/latest")},
      {"x/download-kaputt", "Download fehlgeschlagen"},
  };
  for (const auto& f : faelle) {
    auto r = installierePlugin(f.repo, dl.pfad(), u.auftrag);
    ASSERT_FALSE(r) << f.repo;
    EXPECT_EQ(r.error().text, f.fehler) << f.repo;
    // The download folder is shared by all cases, so a partial file left by one of them would show
    // up here.
    EXPECT_TRUE(dateienUnter(dl.pfad()).empty()) << f.repo;
  }
  // Asset names from GitHub name a file in the download folder and nothing else.
  auto r = installierePlugin("x/boese-namen", dl.pfad(), u.auftrag);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "✓ boese-namen auf 2.0 aktualisiert");
  EXPECT_TRUE(gibts(unter(u.neu, "r/bin/64bit/r.dll")));
  // The separators are replaced by underscores, so "../../raus-win.zip" becomes one plain file
  // name inside the download folder.
  EXPECT_EQ(dateienUnter(dl.pfad()), std::set<std::string>{".._.._raus-win.zip"});
  for (const auto& f : dateienUnter(u.t.pfad())) EXPECT_EQ(f.find("raus"), std::string::npos) << f;
  EXPECT_FALSE(gibts(pfadText(zuPfad(dl.pfad()).parent_path() / "raus-win.zip")));

  int zu = test::freierPort();
  // Nothing listens on the free port, so the connection itself fails. The destructor of Github
  // puts the saved address back afterwards.
  bau().githubApi = "http://127.0.0.1:" + std::to_string(zu);
  auto weg = installierePlugin("x/y", dl.pfad(), u.auftrag);
  ASSERT_FALSE(weg);
  EXPECT_EQ(weg.error().text, "GitHub nicht erreichbar");
  // Covers every case above, including the failed p-installer.exe download and the release with
  // the odd names, whose zip was enough.
  EXPECT_TRUE(inst.aufrufe.empty());
}

}  // namespace
}  // namespace quorva::reparatur
