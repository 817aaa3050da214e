#include "obs/daten.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "hilfe/umgebung.h"
#include "obs/installation_merker.h"

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;

class Datenordner : public ::testing::Test {
 protected:
  test::TempOrdner heim;
  test::SetzeUmgebung home{"HOME", heim.pfad()};
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", std::nullopt};
};

TEST_F(Datenordner, UmgebungsvariableGiltUnveraendert) {
  test::SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", "/x/Test/Sicherungen"};
  EXPECT_EQ(sicherungsOrdner(), "/x/Test/Sicherungen");
  EXPECT_EQ(datenDatei("verlauf.json"), "/x/Test/verlauf.json");
}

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
    test::TempOrdner h;
    test::SetzeUmgebung home2{"HOME", h.pfad()};
    for (const auto& o : f.ordner) fs::create_directories(h / o);
    EXPECT_EQ(sicherungsOrdner(), h / (f.erwartet + "/OBS Quorva/Sicherungen"));
    EXPECT_FALSE(existiert(h / (f.erwartet + "/OBS Quorva")));  // nothing is created
  }
}

TEST_F(Datenordner, AlterOrdnerWirdUmbenannt) {
  heim.schreibe("Documents/OBS-Quorva/verlauf.json", "[]");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_FALSE(existiert(heim / "Documents/OBS-Quorva"));
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS Quorva/verlauf.json"), "[]");
}

TEST_F(Datenordner, BeideVorhandenAlterBleibtUnberuehrt) {
  heim.schreibe("Documents/OBS-Quorva/a", "alt");
  heim.schreibe("Documents/OBS Quorva/b", "neu");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS-Quorva/a"), "alt");
}

TEST_F(Datenordner, GescheiterterUmzugNutztAltenOrdner) {
  heim.schreibe("Documents/OBS-Quorva/a", "alt");
  // A dangling link under the new name does not count as existing, yet a
  // folder cannot be renamed over it: the move fails for real.
  fs::create_symlink(heim / "nirgends", heim / "Documents/OBS Quorva");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS-Quorva/Sicherungen");
  fs::remove(heim / "Documents/OBS Quorva");
  EXPECT_EQ(sicherungsOrdner(), heim / "Documents/OBS Quorva/Sicherungen");
  EXPECT_EQ(test::leseAlles(heim / "Documents/OBS Quorva/a"), "alt");
}

TEST_F(Datenordner, GleichzeitigeErsteAufrufeLandenImSelbenOrdner) {
  for (int runde = 0; runde < 20; ++runde) {
    test::TempOrdner h;
    test::SetzeUmgebung home2{"HOME", h.pfad()};
    h.schreibe("Documents/OBS-Quorva/a", "alt");
    std::vector<std::future<std::string>> aufrufe;
    for (int i = 0; i < 8; ++i) aufrufe.push_back(std::async(std::launch::async, sicherungsOrdner));
    for (auto& a : aufrufe) EXPECT_EQ(a.get(), h / "Documents/OBS Quorva/Sicherungen");
  }
}

TEST(SchreibeSicher, ErsetztGanzUndLaesstNichtsLiegen) {
  test::TempOrdner t;
  std::string ziel = t.schreibe("basic.ini", "alt");
  ASSERT_TRUE(schreibeSicher(ziel, std::string("neu\0bytes", 9)));
  EXPECT_EQ(test::leseAlles(ziel), std::string("neu\0bytes", 9));
  EXPECT_FALSE(existiert(ziel + ".rirevedud.tmp"));
  EXPECT_EQ(fs::status(ziel).permissions() & fs::perms::all, fs::perms(0644));
}

TEST(SchreibeSicher, FehlenderOrdnerIstFehlerOhnePraefix) {
  test::TempOrdner t;
  auto e = schreibeSicher(t / "fehlt/datei.ini", "x");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "No such file or directory");
  EXPECT_FALSE(existiert(t / "fehlt"));
}

TEST(Existiert, FolgtKaputtemLinkNicht) {
  test::TempOrdner t;
  fs::create_symlink(t / "nirgends", t / "link");
  EXPECT_FALSE(existiert(t / "link"));
  EXPECT_TRUE(existiert(t.pfad()));
  EXPECT_FALSE(existiert(""));
}

class Merker : public ::testing::Test {
 protected:
  void SetUp() override { vergissMerker(); }
  void TearDown() override { vergissMerker(); }
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  test::SetzeUmgebung pd{"ProgramData", "/pd"};
};

TEST_F(Merker, OhneDateiIstDieStandardinstallationGewaehlt) {
  auto m = ladeMerker();
  EXPECT_EQ(m.Ordner, "");
  EXPECT_FALSE(m.Bekannt);
  EXPECT_FALSE(istPortabel());
  EXPECT_EQ(pluginZusatzOrdner(), "/pd/obs-studio/plugins");
}

TEST_F(Merker, SpeichernSchreibtExakteForm) {
  fs::create_directories(t / "obs/config");
  speichereMerker({.Programm = "/p<&>", .Ordner = t / "obs/config", .Art = "portable", .Bekannt = {{"/a", "/b"}}});
  EXPECT_EQ(test::leseAlles(t / "daten/installation.json"),
            "{\n  \"programm\": \"/p\\u003c\\u0026\\u003e\",\n  \"ordner\": \"" + (t / "obs/config") +
                "\",\n  \"art\": \"portable\",\n  \"bekannt\": [\n    \"/a\",\n    \"/b\"\n  ]\n}");
  EXPECT_TRUE(istPortabel());
  EXPECT_EQ(pluginZusatzOrdner(), t / "obs/config/plugins");
  vergissMerker();  // a new process reads the file
  EXPECT_EQ(ladeMerker().Programm, "/p<&>");
  speichereMerker({});
  EXPECT_NE(test::leseAlles(t / "daten/installation.json").find("\"bekannt\": null"), std::string::npos);
}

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
  fs::create_directories(t / "cfg");
  t.schreibe("daten/installation.json",
             R"({"programm":"/p","ordner":")" + (t / "cfg") + R"(","art":"portable","bekannt":"kein Array"})");
  auto m = ladeMerker();
  EXPECT_EQ(m.Programm, "/p");
  EXPECT_EQ(m.Art, "portable");
  EXPECT_FALSE(m.Bekannt);
}

TEST_F(Merker, KaputteDateiIstLeereWahl) {
  t.schreibe("daten/installation.json", "{kaputt");
  EXPECT_EQ(ladeMerker().Programm, "");
}

}  // namespace
}  // namespace quorva::obs
