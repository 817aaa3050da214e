/*
 * Pins down the JSON form of a finding, the reading of the user's choices and the score worked out
 * from the findings' levels. The JSON tests compare whole strings, so the order of the fields and
 * the leaving out of empty ones are part of what they fix. The score test sends a table of level
 * counts through Punktzahl.
 */
#include "analyse/befund.h"

#include <gtest/gtest.h>

#include "analyse/punkte.h"

namespace quorva::analyse {
namespace {

TEST(Befund, LeereOptionaleFelderFehlenImJson) {
  Befund b{.ID = "tonpuffer", .Bereich = "Ton", .Stufe = "gelb", .Titel = "T", .Was = "W"};
  // The change order is there to show that it stays out of the JSON, while the two false flags are
  // written.
  b.Aenderungen.push_back({.Art = "profil", .Abschnitt = "Audio", .Schluessel = "SampleRate", .Wert = "48000"});
  EXPECT_EQ(schreibeJson(zuJson(b)),
            R"({"id":"tonpuffer","bereich":"Ton","stufe":"gelb","titel":"T","was":"W","behebbar":false,"vorgewaehlt":false})");
}

TEST(Befund, VolleFelderInFeldReihenfolge) {
  Befund b{.ID = "x", .Bereich = "B", .Stufe = "rot", .Titel = "T", .Was = "W", .Warum = "Wa", .Loesung = "L",
           .Anleitung = {"1", "2"}, .Link = "https://a", .Eintraege = {{.ID = "e", .Text = "t", .Hinweis = "h"}},
           .Behebbar = true, .Knopf = "K", .Vorgewaehlt = true, .AusLog = true};
  EXPECT_EQ(schreibeJson(zuJson(b)),
            R"({"id":"x","bereich":"B","stufe":"rot","titel":"T","was":"W","warum":"Wa","loesung":"L",)"
            R"("anleitung":["1","2"],"link":"https://a","eintraege":[{"id":"e","text":"t","hinweis":"h",)"
            R"("vorgewaehlt":false}],"behebbar":true,"knopf":"K","vorgewaehlt":true,"ausLog":true})");
}

TEST(Befund, AenderungNurMitArt) { EXPECT_EQ(schreibeJson(zuJson(Aenderung{.Art = "stoerer"})), R"({"art":"stoerer"})"); }

TEST(Befund, WahlenLesen) {
  auto w = leseWahlen(R"([{"id":"a","eintraege":["x","y"]},{"id":"b"},{"id":"c","eintraege":null}])");
  ASSERT_TRUE(w) << w.error().text;
  ASSERT_EQ(w->size(), 3u);
  EXPECT_EQ((*w)[0].Eintraege, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE((*w)[1].Eintraege.empty());
  // In turn: no list, an element that is no object, a missing id, an entry that is no text, and no
  // JSON.
  for (const char* kaputt : {"{}", "[1]", "[{\"eintraege\":[]}]", "[{\"id\":\"a\",\"eintraege\":[1]}]", "nicht json"})
    EXPECT_FALSE(leseWahlen(kaputt)) << kaputt;
}

TEST(Punktzahl, Tabelle) {
  struct Fall {
    int rot, gelb, info, gut, erwartet;
  };
  // The loss per finding shrinks: one red costs 16 points, yet 16 reds still leave 6, and 17 and
  // 20 both end at 5.
  for (Fall f : {Fall{0, 0, 0, 0, 100}, Fall{0, 0, 0, 3, 100}, Fall{1, 0, 0, 0, 84}, Fall{0, 1, 0, 0, 93},
                 Fall{0, 0, 1, 0, 99}, Fall{2, 3, 4, 0, 53}, Fall{16, 0, 0, 0, 6}, Fall{17, 0, 0, 0, 5},
                 Fall{20, 0, 0, 0, 5}, Fall{0, 0, 100, 0, 22}}) {
    std::vector<Befund> befunde;
    auto add = [&](int n, const char* stufe) {
      for (int i = 0; i < n; ++i) befunde.push_back({.Stufe = stufe});
    };
    add(f.rot, "rot");
    add(f.gelb, "gelb");
    add(f.info, "info");
    add(f.gut, "gut");
    befunde.push_back({.Stufe = "unbekannt"});  // counts nowhere
    EXPECT_EQ(Punktzahl(befunde), f.erwartet) << f.rot << "/" << f.gelb << "/" << f.info;
  }
}

}  // namespace
}  // namespace quorva::analyse
