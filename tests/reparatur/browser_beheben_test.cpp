// The browser fixes through the repair engine on a copy of a configuration
// folder: copies merged, single-show overlays swapped for the master, and
// entries whose names hold "::" acted on by the names the examination
// recorded, or refused when those are ambiguous.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "analyse/behoben.h"
#include "analyse/pruefungen_browser.h"
#include "basis/bau.h"
#include "basis/sprache.h"
#include "obs/prozess.h"
#include "obs/sammlung.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;
using namespace quorva::reparatur::test;

// Runs the repair engine against a throwaway copy of an OBS configuration folder and checks both
// the reported steps and the collection read back from disk. The fixture redirects paths through
// environment variables and swaps the process hooks for stubs. A test writes a collection, passes
// its choices to behebe, then reads the saved file again through gespeichert. Language, build
// settings and hooks are shared by the whole process, so whatever a test changes has to be put
// back. The last test needs no folder and works on a collection in memory.
class BrowserBeheben : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    bau().webDomain = "zelvo.de";
    bau().overlayPfad = "master";
    // The recursive option brings the subfolders along. Without it basic/scenes would be missing,
    // and the stream in schreibeSammlung cannot create folders.
    fs::copy(fixturePfad("ordner"), t / "obs", fs::copy_options::recursive);
    // The stub keeps the outcome independent of whether OBS happens to be running on the test
    // machine.
    obsLaeuft = [] { return false; };
    obsSchliessen = []() -> Ergebnis<bool> { return false; };
  }
  void TearDown() override {
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    bau() = alt;
    setzeSpracheWert("de");
  }
  std::string sammlungPfad() const { return t / "obs/basic/scenes/Reparatur.json"; }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before behebe reads it.
  void schreibeSammlung(const std::string& text) {
    std::ofstream(sammlungPfad(), std::ios::binary | std::ios::trunc) << text;
  }
  BehebenAntwort behebe(const std::vector<analyse::Wahl>& w) {
    auto o = obs::FindeOBSIn(t / "obs");
    EXPECT_TRUE(o) << o.error().text;
    return Behebe(*o, nullptr, w, nullptr);
  }
  // Reads from disk, so the tests see what was really saved. A failed read fails the test but
  // returns an empty collection, which lets the remaining checks run.
  obs::Sammlung gespeichert() {
    auto s = obs::LeseSammlung(sammlungPfad());
    EXPECT_TRUE(s);
    return s ? std::move(*s) : obs::Sammlung{};
  }
  static bool hat(const std::vector<std::string>& z, const std::string& zeile) {
    return std::find(z.begin(), z.end(), zeile) != z.end();
  }
  // Keeps the order of Quellen(), scenes included, so a test can compare the complete list.
  static std::vector<std::string> namen(const obs::Sammlung& s) {
    std::vector<std::string> aus;
    for (const Json* q : s.Quellen()) aus.push_back(obs::text((*q)["name"]));
    return aus;
  }

  // Initialised before SetUp runs, so it holds the settings from before the test changed them.
  Bau alt = bau();
  // Must stay above the environment members, because their initialisers build paths from it.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
};

TEST_F(BrowserBeheben, ZusammenlegenUndMasterTausch) {
  schreibeSammlung(fixture("browser.json"));
  // Each ID reads "removed::kept": "Chat 2::Chat" deletes "Chat 2" and puts "Chat" in its scenes.
  auto a = behebe({{"browser_gleich", {"Chat 2::Chat", "Alerts Kopie::Alerts"}},
                   {"browser_statt_master", {"Show Quiz::Master", "Show Talk::Master Hochkant"}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  const auto& z = a.ergebnis->Schritte;
  EXPECT_NE(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(hat(z, "„Alerts Kopie“ gelöscht, in 1 Szenen jetzt „Alerts“"));
  EXPECT_TRUE(hat(z, "„Chat 2“ gelöscht, in 1 Szenen jetzt „Chat“"));
  EXPECT_TRUE(hat(z, "„Show Quiz“ gelöscht, in 1 Szenen steht jetzt „Master“"));
  EXPECT_TRUE(hat(z, "„Show Talk“ gelöscht, in 1 Szenen steht jetzt „Master Hochkant“"));
  // A step that was refused starts with "✗", so none may appear here.
  for (const auto& zeile : z) EXPECT_FALSE(zeile.starts_with("✗")) << zeile;
  auto s = gespeichert();
  auto n = namen(s);
  for (const char* weg : {"Alerts Kopie", "Chat 2", "Show Quiz", "Show Talk"})
    EXPECT_EQ(std::find(n.begin(), n.end(), weg), n.end()) << weg;
  EXPECT_EQ(analyse::szenenMit(s, "Master"), (std::vector<std::string>{"Szene 1", "Szene 2", "Szene 3"}));
  EXPECT_EQ(analyse::szenenMit(s, "Alerts"), (std::vector<std::string>{"Szene 1", "Szene 2", "Szene 3"}));
  auto behoben = analyse::leseBehoben();
  EXPECT_TRUE(behoben.contains("browser_gleich"));
  EXPECT_TRUE(behoben.contains("browser_statt_master"));

  // Examined again, nothing is left to merge or swap.
  analyse::Kontext k;
  // The collection moves into the context here, so s must not be read after this line.
  k.Sammlung = std::move(s);
  EXPECT_TRUE(analyse::pruefeBrowserGleich(k).empty());
  EXPECT_TRUE(analyse::pruefeBrowserStattMaster(k).empty());
}

// "Show::Quiz::Master" split at its first "::" would name a show "Show"
// and a master "Quiz::Master"; the recorded names act on the right ones.
// Two copies whose entries share the ID "a::b::c" stand for two different
// merges: that ID is refused and nothing of the four sources changes.
TEST_F(BrowserBeheben, NamenMitDoppelpunktenAusDerUntersuchung) {
  // Name and address are pasted into the JSON unescaped, so neither may contain quotes or
  // backslashes.
  auto b = [](const char* name, const char* url) {
    return std::string(R"({"id":"browser_source","name":")") + name + R"(","uuid":"u-)" + name +
           R"(","settings":{"url":")" + url + R"("}})";
  };
  auto sz = [](const char* name, const char* items) {
    return std::string(R"({"id":"scene","name":")") + name + R"(","settings":{"items":[)" + items + "]}}";
  };
  // "a::b::c" splits into "a" and "b::c", which share u2.de, or "a::b" and "c", which share u1.de.
  // All four exist, so neither reading can be ruled out.
  schreibeSammlung("{\"sources\":[" + b("Master", "https://zelvo.de/master") + "," +
                   b("Show::Quiz", "https://zelvo.de/?view=overlay&show=quiz") + "," + b("Show", "https://h.de/s") + "," +
                   b("Quiz::Master", "https://h.de/q") + "," + b("c", "https://u1.de/") + "," + b("a::b", "https://u1.de/") +
                   "," + b("b::c", "https://u2.de/") + "," + b("a", "https://u2.de/") + "," +
                   sz("S", R"({"name":"Show::Quiz","id":1},{"name":"c","id":2},{"name":"b::c","id":3})") + "," +
                   sz("T", R"({"name":"c","id":1},{"name":"b::c","id":2},{"name":"a","id":3},{"name":"a::b","id":4})") +
                   "]}");
  // Both choices go into one call, which shows that refusing one does not stop the other.
  auto a = behebe({{"browser_statt_master", {"Show::Quiz::Master"}}, {"browser_gleich", {"a::b::c"}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  EXPECT_TRUE(hat(z, "„Show::Quiz“ gelöscht, in 1 Szenen steht jetzt „Master“"));
  EXPECT_TRUE(hat(z, "✗ „a::b::c“ lässt sich keinen zwei Quellen eindeutig zuordnen, es wurde nichts geändert"));
  auto s = gespeichert();
  // Of ten entries only "Show::Quiz" is gone. "Show" and "Quiz::Master", the halves of the wrong
  // split, are still there.
  EXPECT_EQ(namen(s), (std::vector<std::string>{"Master", "Show", "Quiz::Master", "c", "a::b", "b::c", "a", "S", "T"}));
  EXPECT_EQ(analyse::szenenMit(s, "Master"), (std::vector<std::string>{"S"}));
  EXPECT_EQ(analyse::szenenMit(s, "a::b"), (std::vector<std::string>{"T"}));
  auto behoben = analyse::leseBehoben();
  EXPECT_TRUE(behoben.contains("browser_statt_master"));
  // A check whose only entry was refused must not be recorded as fixed.
  EXPECT_FALSE(behoben.contains("browser_gleich"));

  setzeSpracheWert("en");
  // The refusal left all four sources in the saved file, so the same ID is ambiguous again and
  // only the language differs.
  auto en = behebe({{"browser_gleich", {"a::b::c"}}});
  ASSERT_TRUE(en.ergebnis);
  EXPECT_TRUE(hat(en.ergebnis->Schritte, "✗ “a::b::c” does not name two sources unambiguously, nothing was changed"));
}

// Both sources are called "A" and differ only in uuid, while the scene item refers to them by
// name. Comparing the serialised text before and after shows that the refusal left the data
// untouched.
TEST(GeraetZusammenlegen, NieInEineQuelleGleichenNamens) {
  setzeSpracheWert("de");
  auto s = obs::SammlungAusText("s.json", R"({"sources":[{"name":"A","uuid":"1"},{"name":"A","uuid":"2"},)"
                                          R"({"id":"scene","name":"S","settings":{"items":[{"name":"A"}]}}]})");
  ASSERT_TRUE(s);
  std::string vorher = obs::sammlungText(s->Daten);
  auto z = geraetZusammenlegen(*s, "A", "A");
  EXPECT_FALSE(z.ok);
  EXPECT_EQ(z.text, "✗ „A“ lässt sich nicht mit sich selbst zusammenlegen, es wurde nichts geändert");
  EXPECT_EQ(obs::sammlungText(s->Daten), vorher);
  setzeSpracheWert("en");
  EXPECT_EQ(geraetZusammenlegen(*s, "A", "A").text, "✗ “A” cannot be merged into itself, nothing was changed");
  // There is no TearDown here, so the test resets the shared language itself.
  setzeSpracheWert("de");
}

}  // namespace
}  // namespace quorva::reparatur
