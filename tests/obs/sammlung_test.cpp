/*
 * Checks loading, counting, removing and saving in OBS scene collections. Text goes through
 * SammlungAusText or LeseSammlung into a JSON tree in Daten, which Entferne changes and Speichern
 * or sammlungText writes out in one fixed layout. Verwendungen works on the text as it was read
 * and not on the tree, so its counts ignore later removals. Expected files come from the fixtures,
 * and two tests put a time limit on counting in very large inputs.
 */
#include "obs/sammlung.h"

#include <gtest/gtest.h>

#include <chrono>

#include "basis/sprache.h"
#include "obs/obs_hilfe.h"

namespace quorva::obs {
namespace {

using test::TempOrdner;

// Switches the messages to English for one scope. The destructor puts German back even when a
// failing ASSERT leaves the test early.
struct Englisch {
  Englisch() { setzeSpracheWert("en"); }
  ~Englisch() { setzeSpracheWert("de"); }
};

// For input that must load. A failure is recorded but does not stop the test, which goes on with
// an empty Sammlung.
Sammlung lade(const std::string& inhalt) {
  auto s = SammlungAusText("x.json", inhalt);
  EXPECT_TRUE(s) << (s ? "" : s.error().text);
  return s ? std::move(*s) : Sammlung{};
}

// Loaded and saved unchanged: sorted keys, four blanks, no BOM, numbers as
// written, "<&>" as they are, U+2028 escaped, one LF at the end.
TEST(Sammlung, GoldenUnveraendert) {
  TempOrdner t;
  test::schreibe(t / "s.json", test::fixture("sammlung.json"));
  auto s = LeseSammlung(t / "s.json");
  ASSERT_TRUE(s) << s.error().text;
  ASSERT_TRUE(s->Speichern());
  EXPECT_EQ(test::lies(t / "s.json"), test::fixture("sammlung_gespeichert.json"));
}

// The collection OBS 29 wrote itself (compact, its own key order) comes out
// sorted and indented, and a second save changes nothing.
TEST(Sammlung, EchteObsSammlung) {
  TempOrdner t;
  test::schreibe(t / "Untitled.json", test::fixture("obs29_leer.json"));
  auto s = LeseSammlung(t / "Untitled.json");
  ASSERT_TRUE(s) << s.error().text;
  ASSERT_TRUE(s->Speichern());
  std::string einmal = test::lies(t / "Untitled.json");
  EXPECT_EQ(einmal, test::fixture("obs29_leer_gespeichert.json"));
  // Reading the saved form again shows that the layout is stable: saving it once more must give
  // the same bytes.
  auto wieder = LeseSammlung(t / "Untitled.json");
  ASSERT_TRUE(wieder);
  ASSERT_TRUE(wieder->Speichern());
  EXPECT_EQ(test::lies(t / "Untitled.json"), einmal);
}

TEST(Sammlung, ZahlenBehaltenIhreForm) {
  // Each of these would change if it went through a double: 1e3 could come out as 1000, and the
  // long fraction would lose digits.
  Sammlung s = lade(R"({"a":1.0,"b":1e3,"c":-0,"d":0.10000000000000001,"e":[1E+2,-0.0]})");
  EXPECT_EQ(sammlungText(s.Daten),
            "{\n    \"a\": 1.0,\n    \"b\": 1e3,\n    \"c\": -0,\n    \"d\": 0.10000000000000001,\n"
            "    \"e\": [\n        1E+2,\n        -0.0\n    ]\n}\n");
}

TEST(Sammlung, SchluesselSortiertAufJederEbene) {
  // Keys sort by byte value, so capitals come first: "A" before "a", "B" before "y". Lists keep
  // their order, and empty lists and objects stay on one line.
  Sammlung s = lade(R"({"b":{"z":1,"a":{"y":[{"d":1,"c":2}],"B":0}},"a":{},"A":[]})");
  EXPECT_EQ(sammlungText(s.Daten),
            "{\n    \"A\": [],\n    \"a\": {},\n    \"b\": {\n        \"a\": {\n            \"B\": 0,\n"
            "            \"y\": [\n                {\n                    \"c\": 2,\n                    \"d\": 1\n"
            "                }\n            ]\n        },\n        \"z\": 1\n    }\n}\n");
}

TEST(Sammlung, Verwendungen) {
  Sammlung s = lade(test::fixture("sammlung.json"));
  EXPECT_EQ(s.Verwendungen("Cam"), 5);             // source, 2 scene items, group item, projector
  EXPECT_EQ(s.Verwendungen("Mic \"Rode\""), 2);    // through its escaped form
  EXPECT_EQ(s.Verwendungen("<Chat & Co>"), 2);
  EXPECT_EQ(s.Verwendungen("settings"), 8);        // keys count as well
  EXPECT_EQ(s.Verwendungen("Gibt es nicht"), 0);
  // Only whole strings count; a beginning of "Mic \"Rode\"" is not a hit.
  EXPECT_EQ(s.Verwendungen("Mic "), 0);
}

TEST(Sammlung, VerwendungenRohbytes) {
  struct Fall {
    const char* roh;
    const char* name;
    long long anzahl;
  };
  // The scan walks from string to string over the raw text. In the fourth case the string opened
  // before a, backslash and LF is broken, so counting resumes at the next quote and finds "x" a
  // second time. In the last case "a" counts once as a value and once as a key.
  const Fall faelle[] = {
      {R"({"a":"x\\","b":"x\\"})", "x\\", 2},            // an escaped backslash ends before the quote
      {R"({"a":"\"x\""})", "\"x\"", 1},
      {R"({"a":"x"} "x" "x)", "x", 2},                    // bytes after the value count, an open string not
      {"{\"a\":\"x\"} \"a\\\n\"x\"", "x", 2},            // backslash before LF breaks a string
      {R"({"a":"b","b":"a"})", "a", 2},
  };
  for (const auto& f : faelle) {
    Sammlung s = lade(f.roh);
    EXPECT_EQ(s.Verwendungen(f.name), f.anzahl) << f.roh;
  }
}

TEST(Sammlung, VerwendungenLinearAufZwanzigMegabyte) {
  // 20 MB of sources that all refer to each other, plus long runs of escapes.
  std::string roh = "{\"sources\":[";
  int i = 0;
  while (roh.size() < 20u * 1024 * 1024) {
    // The text value ends in an escaped quote and an escaped backslash before its real closing
    // quote, so a scan that misreads escapes loses its place in every source.
    roh += "{\"name\":\"Quelle " + std::to_string(i) + "\",\"settings\":{\"text\":\"" + std::string(200, 'x') +
           "\\\"\\\\\"},\"items\":[{\"name\":\"Quelle " + std::to_string(i / 2) + "\"}]},";
    ++i;
  }
  // The empty object takes up the comma left by the last source, which keeps the list valid JSON.
  roh += "{}]}";
  Sammlung s = lade(roh);
  auto start = std::chrono::steady_clock::now();
  long long summe = 0;
  // About 73,000 sources of some 286 bytes each make roughly 750 questions, enough for a scan per
  // question to break the limit below.
  for (int k = 0; k < i; k += 97) summe += s.Verwendungen("Quelle " + std::to_string(k));
  auto dauer = std::chrono::steady_clock::now() - start;
  EXPECT_GT(summe, 0);
  // Its own name plus the items of sources 20 and 21, since 20 / 2 and 21 / 2 both give 10.
  EXPECT_EQ(s.Verwendungen("Quelle 10"), 3);
  // One pass over 20 MB; a scan per question would take minutes here.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(dauer).count(), 10);
}

TEST(Sammlung, VerwendungenBoeswilligeEscapes) {
  // Many escaped quotes before a string that cannot close: restarting at
  // every quote would be quadratic.
  std::string roh = "{} \"";
  for (int k = 0; k < 2'000'000; ++k) roh += "\\\"";
  // The backslash before LF breaks the long string, and only then can "ende" be read as a string
  // of its own. All of this stands after the value {}, where the parser does not object to it.
  roh += "\\\n\"ende\"";
  Sammlung s = lade(roh);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Verwendungen("ende"), 1);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 5);
}

TEST(Sammlung, EntferneCam) {
  Englisch e;
  Sammlung s = lade(test::fixture("sammlung.json"));
  // One line is returned for each scene item removed, in the order of the sources. It gives the
  // item's own name, which is how "Alter Name" appears although only "Cam" was asked for.
  auto zeilen = s.Entferne({"Cam"});
  EXPECT_EQ(zeilen, (std::vector<std::string>{"“Cam” removed from “Szene 1”", "“Alter Name” removed from “Szene 1”",
                                              "“Cam” removed from “Szene 2”", "“Cam” removed from “Gruppe”"}));
  std::vector<std::string> namen;
  for (const Json* q : s.Quellen()) namen.push_back(text((*q)["name"]));
  // The remaining sources keep their order. The indices below refer to this shortened list: 2 is
  // "Szene 1", 3 is "Szene 2" and 5 is "Kaputt".
  EXPECT_EQ(namen, (std::vector<std::string>{"Mic \"Rode\"", "<Chat & Co>", "Szene 1", "Szene 2", "Leer", "Kaputt",
                                             "Gruppe"}));
  const Json& s1 = *s.Quellen()[2];
  ASSERT_EQ(liste(einstellungen(s1)["items"]).size(), 1u);
  EXPECT_EQ(text(liste(einstellungen(s1)["items"])[0]["name"]), "Mic \"Rode\"");
  const Json& s2 = *s.Quellen()[3];
  EXPECT_TRUE(einstellungen(s2)["items"].istListe());  // emptied, still a list
  EXPECT_EQ(einstellungen(s2)["items"].groesse(), 0u);
  EXPECT_EQ(text(einstellungen(*s.Quellen()[5])["items"]), "kein Array");  // left alone
  ASSERT_EQ(liste(s.Daten["saved_projectors"]).size(), 1u);
  EXPECT_EQ(text(liste(s.Daten["saved_projectors"])[0]["saved_source"]), "Szene 2");
  // The untouched parts keep their number forms.
  EXPECT_EQ(s.Daten["zahlen"]["eins"].zahlText(), "1.0");
  // The counter belongs to the file as read.
  EXPECT_EQ(s.Verwendungen("Cam"), 5);
}

TEST(Sammlung, EntferneGoldenNachSpeichern) {
  Englisch e;
  TempOrdner t;
  test::schreibe(t / "s.json", test::fixture("sammlung.json"));
  auto s = LeseSammlung(t / "s.json");
  ASSERT_TRUE(s);
  s->Entferne({"Cam", "<Chat & Co>"});
  ASSERT_TRUE(s->Speichern());
  EXPECT_EQ(test::lies(t / "s.json"), test::fixture("sammlung_ohne_cam_chat.json"));
}

// A missing or null saved_projectors stays as it is, and a list that loses its last entry stays as
// an empty list. Any other kind of value, like the numbers in the last case, becomes an empty
// list, and the same goes for sources.
TEST(Sammlung, EntferneProjektoren) {
  Sammlung ohne = lade(R"({"sources":[{"name":"A"}]})");
  ohne.Entferne({"A"});
  EXPECT_EQ(ohne.Daten.finde("saved_projectors"), nullptr);
  Sammlung mitNull = lade(R"({"sources":[],"saved_projectors":null})");
  mitNull.Entferne({"A"});
  EXPECT_TRUE(mitNull.Daten["saved_projectors"].istNull());
  EXPECT_NE(mitNull.Daten.finde("saved_projectors"), nullptr);
  Sammlung alle = lade(R"({"saved_projectors":[{"saved_source":"A"}]})");
  alle.Entferne({"A"});
  EXPECT_TRUE(alle.Daten["saved_projectors"].istListe());
  EXPECT_EQ(alle.Daten["saved_projectors"].groesse(), 0u);
  Sammlung kaputt = lade(R"({"sources":5,"saved_projectors":7})");
  kaputt.Entferne({"A"});
  EXPECT_EQ(sammlungText(kaputt.Daten), "{\n    \"saved_projectors\": [],\n    \"sources\": []\n}\n");
}

TEST(Sammlung, SchlechteEingaben) {
  Englisch e;
  // Nesting this deep has to end in an error; a parser that simply recursed could run out of
  // stack.
  std::string tief(10'000, '[');
  tief += std::string(10'000, ']');
  std::string tiefObj;
  for (int k = 0; k < 10'000; ++k) tiefObj += "{\"a\":";
  tiefObj += "1" + std::string(10'000, '}');
  // Besides broken text, valid JSON whose top level is a list, a string or a number is refused,
  // and so is a byte order mark with nothing after it.
  const std::string faelle[] = {"", "   ", "[1,2]", "\"text\"", "42", "{\"a\":", "{\"a\" 1}", "kein json", tief,
                                tiefObj, "\xEF\xBB\xBF"};
  for (const auto& f : faelle) {
    auto s = SammlungAusText("x.json", f);
    ASSERT_FALSE(s) << f.substr(0, 20);
    EXPECT_TRUE(s.error().text.starts_with("The scene collection is damaged or not valid JSON: ")) << s.error().text;
  }
  // null is the one value besides an object that loads, and it becomes an object.
  auto n = SammlungAusText("x.json", "null");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->Daten.istObjekt());
  // Reading stops after the first value. The second object and the stray text are ignored, which
  // leaves the single key "a".
  auto danach = SammlungAusText("x.json", "{\"a\":1}\n{\"b\":2} Müll");
  ASSERT_TRUE(danach);
  EXPECT_EQ(danach->Daten.groesse(), 1u);
}

TEST(Sammlung, KaputteDateiBleibtUnberuehrt) {
  TempOrdner t;
  // This is valid JSON but not an object, so loading fails, and the file must keep its bytes.
  test::schreibe(t / "s.json", "[1,2]");
  EXPECT_FALSE(LeseSammlung(t / "s.json"));
  EXPECT_EQ(test::lies(t / "s.json"), "[1,2]");
  EXPECT_FALSE(LeseSammlung(t / "fehlt.json"));
}

}  // namespace
}  // namespace quorva::obs
