/*
 * Checks where the program keeps its data, how it replaces files and how it remembers the chosen
 * OBS installation, all on real files in temporary folders. The environment steers the paths:
 * RIREVEDUD_SICHERUNGEN names the backup folder outright, otherwise it is searched below the home
 * folder, where asking for it can also rename an old folder. installation.json lies next to the
 * backup folder. Its content is kept in memory once loaded, so tests call vergissMerker() to have
 * the file read again.
 */
#include "obs/daten.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "basis/json.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "obs/installation_merker.h"

#ifdef _WIN32
#include "plattform/windows/win.h"
#endif

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;

// A text as it stands quoted in a JSON file (a Windows path has backslashes).
std::string jsonText(const std::string& text) { return schreibeJson(Json(text), jsonKompakt); }

// Member order matters: heim must exist before home takes its path, and is destroyed after it.
class Datenordner : public ::testing::Test {
 protected:
  test::TempOrdner heim;
  test::SetzeUmgebung home{test::heimVariable, heim.pfad()};
  // Unset, because a value from the developer's environment would win over the search below the
  // home folder.
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", std::nullopt};
};

// The given folder is used as it is, although it does not exist. Data files go beside it, not into
// it: /x/Test/Sicherungen leads to /x/Test/verlauf.json.
TEST_F(Datenordner, UmgebungsvariableGiltUnveraendert) {
  std::string sicherungen = pfadText(zuPfad("/x/Test/Sicherungen").make_preferred());
  test::SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", sicherungen};
  EXPECT_EQ(sicherungsOrdner(), sicherungen);
  EXPECT_EQ(datenDatei("verlauf.json"), pfadText(zuPfad("/x/Test/verlauf.json").make_preferred()));
}

// The cases fix the order: Documents, then OneDrive/Documents, then OneDrive/Dokumente. With none
// present the answer is Documents.
TEST_F(Datenordner, ErsterVorhandenerDokumenteOrdner) {
  struct Fall {
    std::vector<std::string> ordner;
    std::string erwartet;
  };
  for (const Fall& f : std::vector<Fall>{
           {{}, "Documents"},
           {{"OneDrive/Dokumente"}, "OneDrive/Dokumente"},
           {{"OneDrive/Dokumente", "OneDrive/Documents"}, "OneDrive/Documents"},
           {{"OneDrive/Documents", "Documents"}, "Documents"},
       }) {
    // A fresh home for each case; folders left from an earlier one could take precedence.
    test::TempOrdner h;
    test::SetzeUmgebung home2{test::heimVariable, h.pfad()};
    for (const auto& o : f.ordner) fs::create_directories(zuPfad(h / o));
    EXPECT_EQ(sicherungsOrdner(), h / (f.erwartet + "/OBS Quorva/Sicherungen"));
    EXPECT_FALSE(existiert(h / (f.erwartet + "/OBS Quorva")));  // nothing is created
  }
}

// Merely asking for the folder performs the move, and the old content comes along.
TEST_F(Datenordner, AlterOrdnerWirdUmbenannt) {
  heim.schreibe("Documents/OBS-Quorva/verlauf.json", "[]");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_FALSE(existiert(heim / "Documents/OBS-Quorva"));
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS Quorva/verlauf.json"), "[]");
}

// Nothing is merged: once the new folder exists it is used and the old one stays as it was.
TEST_F(Datenordner, BeideVorhandenAlterBleibtUnberuehrt) {
  heim.schreibe("Documents/OBS-Quorva/a", "alt");
  heim.schreibe("Documents/OBS Quorva/b", "neu");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS-Quorva/a"), "alt");
}

// A failed move must not cost the user the existing data, so the old folder stays in use. The
// failure is not remembered: as soon as the obstacle is gone, the next call moves the folder.
TEST_F(Datenordner, GescheiterterUmzugNutztAltenOrdner) {
  heim.schreibe("Documents/OBS-Quorva/a", "alt");
  {
#ifdef _WIN32
    // A program working in the old folder (a console opened there) holds it
    // without sharing its deletion: Windows cannot move it, the move fails
    // for real.
    plattform::win::Griff offen(CreateFileW(zuPfad(heim / "Documents/OBS-Quorva").c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(offen);
#else
    // A dangling link under the new name does not count as existing, yet a
    // folder cannot be renamed over it: the move fails for real.
    fs::create_symlink(zuPfad(heim / "nirgends"), zuPfad(heim / "Documents/OBS Quorva"));
#endif
    EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS-Quorva/Sicherungen");
#ifndef _WIN32
    // Clears the way for the second call; on Windows the end of the block does this by closing the
    // handle.
    fs::remove(zuPfad(heim / "Documents/OBS Quorva"));
#endif
  }
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS Quorva/a"), "alt");
}

// One thread wins the rename. The others may find the old folder already gone and must still
// answer with the new one instead of falling back. Repeated because a single round may miss the
// overlap.
TEST_F(Datenordner, GleichzeitigeErsteAufrufeLandenImSelbenOrdner) {
  for (int runde = 0; runde < 20; ++runde) {
    test::TempOrdner h;
    test::SetzeUmgebung home2{test::heimVariable, h.pfad()};
    h.schreibe("Documents/OBS-Quorva/a", "alt");
    std::vector<std::future<std::string>> aufrufe;
    for (int i = 0; i < 8; ++i) aufrufe.push_back(std::async(std::launch::async, sicherungsOrdner));
    // get() waits for the threads, so all have finished before the home variable and the folder of
    // this round go away.
    for (auto& a : aufrufe) EXPECT_EQ(a.get(), h / "Documents/OBS Quorva/Sicherungen");
  }
}

TEST(SchreibeSicher, ErsetztGanzUndLaesstNichtsLiegen) {
  test::TempOrdner t;
  std::string ziel = t.schreibe("basic.ini", "alt");
  // The length 9 is needed: without it the string would end at the zero byte after "neu". The file
  // has to take such bytes unchanged.
  ASSERT_TRUE(schreibeSicher(ziel, std::string("neu\0bytes", 9)));
  EXPECT_EQ(test::leseAlles(ziel), std::string("neu\0bytes", 9));
  EXPECT_FALSE(existiert(ziel + ".rirevedud.tmp"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(zuPfad(ziel)).permissions() & fs::perms::all, fs::perms(0644));  // POSIX modes
#endif
}

// The missing folder is reported and not created, and the message carries no path or prefix of its
// own.
TEST(SchreibeSicher, FehlenderOrdnerIstFehlerOhnePraefix) {
  test::TempOrdner t;
  auto e = schreibeSicher(t / "fehlt/datei.ini", "x");
  ASSERT_FALSE(e);
  // The system's own words for a missing folder.
#ifdef _WIN32
  EXPECT_EQ(e.error().text, plattform::win::systemText(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(e.error().text, std::strerror(ENOENT));
#endif
  EXPECT_FALSE(existiert(t / "fehlt"));
}

TEST(Existiert, FolgtKaputtemLinkNicht) {
  test::TempOrdner t;
  EXPECT_TRUE(existiert(t.pfad()));
  EXPECT_FALSE(existiert(t / "nirgends"));
  EXPECT_FALSE(existiert(""));
  QUORVA_NUR_LINUX("symbolic links");
  fs::create_symlink(zuPfad(t / "nirgends"), zuPfad(t / "link"));
  EXPECT_FALSE(existiert(t / "link"));
}

// Forgets the remembered choice before and after each test, since it outlives a test while the
// temporary folder does not.
class Merker : public ::testing::Test {
 protected:
  void SetUp() override { vergissMerker(); }
  void TearDown() override { vergissMerker(); }
  test::TempOrdner t;
  // Puts installation.json into daten below the temporary folder.
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  test::SetzeUmgebung pd{"ProgramData", "/pd"};
};

// Bekannt is unset here, which is different from an empty list.
TEST_F(Merker, OhneDateiIstDieStandardinstallationGewaehlt) {
  auto m = ladeMerker();
  EXPECT_EQ(m.Ordner, "");
  EXPECT_FALSE(m.Bekannt);
  EXPECT_FALSE(istPortabel());
  EXPECT_EQ(pluginZusatzOrdner(), pfadText(zuPfad("/pd") / "obs-studio" / "plugins"));
}

TEST_F(Merker, SpeichernSchreibtExakteForm) {
  // The folder has to exist, or reading the file back below would drop Programm along with it.
  fs::create_directories(zuPfad(t / "obs/config"));
  speichereMerker({.Programm = "/p<&>", .Ordner = t / "obs/config", .Art = "portable", .Bekannt = {{"/a", "/b"}}});
  EXPECT_EQ(test::leseAlles(t / "daten/installation.json"),
            "{\n  \"programm\": \"/p\\u003c\\u0026\\u003e\",\n  \"ordner\": " + jsonText(t / "obs/config") +
                ",\n  \"art\": \"portable\",\n  \"bekannt\": [\n    \"/a\",\n    \"/b\"\n  ]\n}");
  EXPECT_TRUE(istPortabel());
  EXPECT_EQ(pluginZusatzOrdner(), t / "obs/config/plugins");
  vergissMerker();  // a new process reads the file
  EXPECT_EQ(ladeMerker().Programm, "/p<&>");
  speichereMerker({});
  // An unset list is written as null, not as [].
  EXPECT_NE(test::leseAlles(t / "daten/installation.json").find("\"bekannt\": null"), std::string::npos);
}

// Programm and Art are dropped together with the vanished folder, but the known installations
// stay.
TEST_F(Merker, VerschwundenerOrdnerGiltAlsStandard) {
  t.schreibe("daten/installation.json",
             R"({"programm":"/weg","ordner":"/gibt/es/nicht","art":"portable","bekannt":["/weg"]})");
  auto m = ladeMerker();
  EXPECT_EQ(m.Programm, "");
  EXPECT_EQ(m.Art, "");
  ASSERT_TRUE(m.Bekannt);
  EXPECT_EQ(*m.Bekannt, std::vector<std::string>{"/weg"});
  // The file keeps the old values until the next save.
  EXPECT_NE(test::leseAlles(t / "daten/installation.json").find("/gibt/es/nicht"), std::string::npos);
}

TEST_F(Merker, FalscherTypEinesSchluesselsLaesstDieAnderenGelten) {
  // Without this folder the rule for vanished folders would empty Programm and Art and hide what
  // is checked here.
  fs::create_directories(zuPfad(t / "cfg"));
  t.schreibe("daten/installation.json",
             R"({"programm":"/p","ordner":)" + jsonText(t / "cfg") + R"(,"art":"portable","bekannt":"kein Array"})");
  auto m = ladeMerker();
  EXPECT_EQ(m.Programm, "/p");
  EXPECT_EQ(m.Art, "portable");
  EXPECT_FALSE(m.Bekannt);
}

// Unreadable JSON acts like a missing file instead of raising an error.
TEST_F(Merker, KaputteDateiIstLeereWahl) {
  t.schreibe("daten/installation.json", "{kaputt");
  EXPECT_EQ(ladeMerker().Programm, "");
}

}  // namespace
}  // namespace quorva::obs
