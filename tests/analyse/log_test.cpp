// Cutting the OBS log into settings blocks and the shared small routines.
#include "analyse/log.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>

#include "basis/sprache.h"

namespace quorva::analyse {
namespace {

// Sets the language for a scope and falls back to "de", not to the earlier value. The unnamed
// namespace keeps it apart from the type of the same name in other test files.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

TEST(LogBloecke, KopfZeilenUndUebersprungeneWarnung) {
  std::string log =
      "10:00:00.000: [DShow Device: 'Kamera'] settings updated: \r\n"
      "10:00:00.001: \tvideo device: Cam Link 4K\r\n"
      "10:00:00.002: \tfps: 60.00 (interval)\r\n"
      "10:00:00.003: warning: skipping unsupported chunk\r\n"
      "10:00:00.004: \tresolution: 1920x1080\r\n"
      "10:00:00.005: \tfps: 30\r\n"
      "10:00:00.006: \tnur schluessel\r\n"
      "10:00:00.007: something else\r\n"
      "10:00:00.008: \tlost: 1\r\n"
      "10:00:01.000: [DShow Device: 'Kamera'] update settings:   \n"
      "10:00:01.001: \tfps: 25\n"
      "10:00:02.000: [DShow Device: 'Zweite'] settings updated and more\n"
      "10:00:02.001: \tfps: 50\n";
  // Blocks are grouped by the label in the brackets and keep the order of the log. The third
  // header has text after "settings updated", so it opens no block: the label has two blocks, and
  // the fps of 50 appears in neither.
  auto b = leseLogBloecke(log);
  ASSERT_EQ(b.size(), 1u);
  const auto& kam = b["DShow Device"];
  ASSERT_EQ(kam.size(), 2u);
  EXPECT_EQ(kam[0].Name, "Kamera");
  EXPECT_EQ(kam[0].Zeilen.at("video device"), "Cam Link 4K");
  EXPECT_EQ(kam[0].Zeilen.at("fps"), "60.00 (interval)");  // the first value of a key stays
  EXPECT_EQ(kam[0].Zeilen.at("resolution"), "1920x1080");
  // A line without a colon is kept as a key with an empty value.
  EXPECT_EQ(kam[0].Zeilen.at("nur schluessel"), "");
  EXPECT_FALSE(kam[0].Zeilen.contains("lost"));  // the block ended at "something else"
  EXPECT_EQ(zahl(kam[0].Zeilen.at("fps")), 60);
  // Blocks of one name become one, with later values laid over earlier ones: fps 60 is replaced by
  // 25, while the resolution, missing from the second block, stays from the first.
  auto m = letzteBloecke(kam);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Zeilen.at("fps"), "25");
  EXPECT_EQ(m[0].Zeilen.at("resolution"), "1920x1080");
  EXPECT_EQ(kam[0].Zeilen.at("fps"), "60.00 (interval)");  // input unchanged
  EXPECT_TRUE(leseLogBloecke("").empty());
}

TEST(LogBloecke, KopfUndZeileWieDieMuster) {
  // The name runs to the last "']" that still leaves a valid ending, so "A'] B" stays whole. Label
  // and name must not be empty, the label may not contain "]", and just blanks may follow the
  // ending.
  struct Kopf {
    std::string_view zeile;
    bool passt;
    std::string_view label, name;
  } koepfe[] = {
      {"10:00:00.000: [DShow Device: 'Kamera'] settings updated", true, "DShow Device", "Kamera"},
      {"10:00:00.000: [DShow Device: 'A'] B'] update settings: \t", true, "DShow Device", "A'] B"},
      {"10:00:00.000: [x: ''] settings updated", false, "", ""},
      {"10:00:00.000: [x]: 'a'] settings updated", false, "", ""},
      {"10:00:00.000: [: 'a'] settings updated", false, "", ""},
      {"10:00:00.000: [x: 'a'] settings updated and more", false, "", ""},
      {"1:00:00.000: [x: 'a'] settings updated", false, "", ""},
  };
  for (const auto& k : koepfe) {
    std::string_view l, n;
    EXPECT_EQ(istBlockKopf(k.zeile, l, n), k.passt) << k.zeile;
    // The two views are compared on a match alone; after a refusal their content is not promised.
    if (k.passt) {
      EXPECT_EQ(l, k.label);
      EXPECT_EQ(n, k.name);
    }
  }
  // After the stamp and its one space come at least one blank and then a key of at least one
  // character. With a lone tab the blank uses it up and no key is left, so the line fails. With
  // space and tab the space is the blank and the tab becomes the key. The value keeps its leading
  // space.
  struct Zeile {
    std::string_view zeile;
    bool passt;
    std::string_view schluessel, wert;
  } zeilen[] = {
      {"10:00:00.000: \tfps: 60/1", true, "fps", " 60/1"},
      {"10:00:00.000:  \tnur", true, "nur", ""},
      {"10:00:00.000: \ta: b: c", true, "a", " b: c"},
      {"10:00:00.000: \t", false, "", ""},
      {"10:00:00.000:  \t", true, "\t", ""},
      {"10:00:00.000: \t: wert", false, "", ""},
      {"10:00:00.000:  \t: wert", true, "\t", " wert"},
      {"10:00:00.000: kein", false, "", ""},
  };
  for (const auto& z : zeilen) {
    std::string_view k, w;
    EXPECT_EQ(istBlockZeile(z.zeile, k, w), z.passt) << z.zeile;
    if (z.passt) {
      EXPECT_EQ(k, z.schluessel) << z.zeile;
      EXPECT_EQ(w, z.wert) << z.zeile;
    }
  }
}

TEST(LogBloecke, JedesByteDesZeitstempels) {
  // The time stamp is tested eight bytes at a time: every byte value at every
  // place of it must give what the stamp's form says, the high ones included.
  const std::string gut = "12:34:56.789: \tkey: v";
  const std::string_view form = "DD:DD:DD.DDD: ";
  for (std::size_t i = 0; i < form.size(); ++i)
    for (int b = 0; b < 256; ++b) {
      std::string z = gut;
      z[i] = static_cast<char>(b);
      // The marks in the form are ASCII, so bytes from 128 up must fail at each place. At the last
      // place a space is required, and a tab there is refused.
      const bool passt = form[i] == 'D' ? (b >= '0' && b <= '9') : b == form[i];
      std::string_view k, w;
      EXPECT_EQ(istBlockZeile(z, k, w), passt) << i << " " << b;
    }
  std::string_view k, w;
  // The full stamp with its space takes 14 characters. These 13 end at the colon and must be
  // refused without a look past the end.
  EXPECT_FALSE(istBlockZeile(std::string_view(gut).substr(0, 13), k, w));
}

TEST(LogTexte, OhneRandNimmtGenauDenLeerraum) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // The six ASCII blanks count, whatever the locale says. The zero byte and bytes such as 0xA0,
    // which is part of some UTF-8 characters, must stay.
    const bool weiss = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    const std::string z{c, 'x', c};
    EXPECT_EQ(ohneRand(z), weiss ? "x" : z) << b;
  }
  // Long runs of blanks, as settings blocks align their values.
  for (std::size_t n = 0; n < 20; ++n) {
    // Runs from 0 to 19 blanks, which covers lengths just below, at and above 8 and 16. The blank
    // inside "a b" must survive.
    EXPECT_EQ(ohneRand(std::string(n, ' ') + "a b" + std::string(n, ' ')), "a b") << n;
    EXPECT_EQ(ohneRand(std::string(n, ' ') + "\t" + std::string(n, ' ') + "x"), "x") << n;
    EXPECT_EQ(ohneRand(std::string(n, ' ')), "") << n;
  }
}

// All patterns matched in one pass say what each says on its own: across
// lines, at the text's ends, in any case, empty, broken and repeated ones,
// and a few hundred at once.
TEST(LogMuster, TrefferIrgendwoWieJedesMusterAllein) {
  const std::string text = "10:00:00.000: OBS 30.2.3\n10:00:01.000: Plugin foo failed\r\nCRASH at end";
  std::vector<std::string> muster = {"OBS 30", "^10:00", "^OBS", "end$", "failed$", "failed\\r$", "(?i)crash",
                                     "crash", "foo failed\\r\\n10", "(?s)OBS.*CRASH", "OBS.*CRASH", "(unclosed",
                                     "", "OBS 30", "\\Aab", "[[:digit:]]{2}:[[:digit:]]{2}:01", "\\bat\\b"};
  // A fixed seed, so a failure shows up again with the same patterns.
  std::mt19937 zufall(9);
  for (int i = 0; i < 300; ++i) {
    // Half of them pieces of the text, the others its bytes in any order (also unbalanced brackets).
    std::string wort;
    if (i % 2)
      for (int n = 2 + static_cast<int>(zufall() % 3); n > 0; --n) wort += text[zufall() % text.size()];
    else
      wort = "(?i)" + RE2::QuoteMeta(text.substr(zufall() % (text.size() - 4), 2 + zufall() % 3));
    muster.push_back(wort);
  }
  for (RE2::Options o : {RE2::Options(), logMuster()}) {
    // Broken patterns are part of the list on purpose; without this RE2 would write a message for
    // each.
    o.set_log_errors(false);
    // The views point into the strings of muster, so the list must not grow after this line.
    std::vector<std::string_view> sichten(muster.begin(), muster.end());
    const std::vector<bool> treffer = trefferIrgendwo(text, sichten, o);
    ASSERT_EQ(treffer.size(), muster.size());
    std::size_t ja = 0;
    for (std::size_t i = 0; i < muster.size(); ++i) {
      RE2 re(muster[i], o);
      // A pattern that does not compile counts as no match and must not move the places of the
      // others. The repeated "OBS 30" needs its answer at both places.
      EXPECT_EQ(treffer[i], re.ok() && RE2::PartialMatch(text, re)) << muster[i];
      ja += treffer[i];
    }
    // Guards against a comparison in which both sides say no throughout: the 150 quoted pieces do
    // occur in the text.
    EXPECT_GT(ja, 100u);  // the random ones are taken from the text
  }
  EXPECT_TRUE(trefferIrgendwo(text, {}, RE2::Options()).empty());

  // A log of megabytes: texts the patterns need only far in, one across the
  // border of two stretches the search reads, in other cases, outside ASCII.
  std::string lang(3u << 20, '.');
  const std::string spaet = "Encoder OVERLOADED at the end";
  lang.replace(lang.size() - 100, spaet.size(), spaet);
  // The text starts four bytes before the 1 MiB mark. The edits below lengthen what lies before it
  // by two bytes, as ä and Ü take two bytes each in UTF-8, and it still lies across the mark.
  lang.replace((1u << 20) - 4, 12, "device lost");
  lang.replace(1000, 14, "Gerät ÜBERLAST");
  lang.replace(2000, 5, "MA\xC5\xBFK");  // RE2 takes the long s for "s" in any case
  // Hits stand next to near misses: the same words without the case flag, a shared beginning with
  // another end, and a run of points that is broken at byte 1000 long before "Encoder".
  const std::vector<std::string_view> lange = {"(?i)encoder overloaded", "encoder overloaded", "device lost",
                                               "device found", "(?i)überlast", "Gerät Ü", "Gerät ä", "(?i)at the (end|start)",
                                               "^\\.+Encoder", "(?s)device.*Encoder", "(?i)mask"};
  const std::vector<bool> langTreffer = trefferIrgendwo(lang, lange, RE2::Options());
  for (std::size_t i = 0; i < lange.size(); ++i) {
    RE2 re(lange[i]);
    EXPECT_EQ(langTreffer[i], RE2::PartialMatch(lang, re)) << lange[i];
  }
  // The fixed list backs up the comparison with RE2, which would also agree if the texts had not
  // been put into the log as planned.
  EXPECT_EQ(langTreffer, (std::vector<bool>{true, false, true, false, true, true, false, true, false, true, true}));
}

TEST(LogZahlen, ZahlIstStreng) {
  // The first word must be a number as a whole: "60.00 (x)" gives 60, but "60fps" gives 0. Values
  // too large for a double give 0 and not infinity, and "nan" gives 0, so callers can calculate
  // with the result.
  struct Fall {
    std::string_view text;
    double wert;
  } faelle[] = {{"60.00 (x)", 60},  {"", 0},      {"abc", 0},          {"  12.5", 12.5},
                {"60fps", 0},       {"1e999", 0}, {"99999999999999999999", 1e20}, {"nan", 0},
                {"+5", 5},          {"-2", -2}};
  for (const auto& f : faelle) EXPECT_EQ(zahl(f.text), f.wert) << f.text;
  EXPECT_EQ(zahlWert(Json::zahl("1.5")), 1.5);
  EXPECT_EQ(zahlWert(Json(3)), 3);
  // A JSON string is not converted, even when its text is a number.
  EXPECT_EQ(zahlWert(Json("3")), 0);
  EXPECT_EQ(zahlWert(Json()), 0);
  EXPECT_EQ(zahlWert(Json::zahl("1e400")), 0);
}

TEST(LogZahlen, KurzeDezimalzahlenWieFromChars) {
  // Short plain decimals are read by hand: bit for bit what from_chars gives,
  // for every number of digits on each side of the point.
  std::mt19937_64 zufall(9);
  for (int i = 0; i < 200000; ++i) {
    std::string t = std::to_string(zufall() % 1000000000000000000u);
    // Between 1 and 17 digits. The longest go beyond 2^53, where a double no longer holds each
    // whole number, so the rounding is tested too.
    t = t.substr(0, 1 + zufall() % 17);
    // Three in four get a point, at any place including the very front and the very end.
    if (zufall() % 4) t.insert(zufall() % (t.size() + 1), ".");
    if (t == ".") continue;
    double erwartet = 0;
    std::from_chars(t.data(), t.data() + t.size(), erwartet);
    // Compared without tolerance, since a difference in the last bit already counts as wrong.
    EXPECT_EQ(zahl(t), erwartet) << t;
  }
  for (std::string_view t : {"1.", ".5", "0.1", "000000000000001.5", "1..2", "1.2.3"}) {
    double erwartet = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), erwartet);
    // from_chars stops at the first character that does not fit. It reads "1." of "1..2" and
    // leaves a rest, so zahl must give 0; "1." is used up completely and gives 1.
    EXPECT_EQ(zahl(t), p == t.data() + t.size() ? erwartet : 0) << t;
  }
}

TEST(LogVersion, VergleichUndLog) {
  // Parts are compared as numbers, so 2 is below 10. A missing part counts as 0, which makes 30.1
  // and 30.1.0 equal, and so does the "x" in 1.x. A part too long for an integer ranks below 1.
  struct Fall {
    std::string_view a, b;
    bool kleiner;
  } faelle[] = {{"30.2.3", "30.2.3", false}, {"", "0.0.1", true},       {"1.x", "1.0", false},
                {"v30.2", "30.10", true},     {"30.1", "30.1.0", false}, {"31", "31.0.1", true},
                {"99999999999999999999999", "1", true}, {"0.9.12", "0.9.13", true}};
  for (const auto& f : faelle) EXPECT_EQ(versionKleiner(f.a, f.b), f.kleiner) << f.a << " < " << f.b;
  // The first version in the log is taken, so the later 31.0.0 must not show.
  auto v = obsVersion("12:00:00.000: OBS 30.2.3 (64-bit, windows)\n12:00:00.000: OBS 31.0.0");
  EXPECT_EQ(v.major, 30);
  EXPECT_EQ(v.minor, 2);
  EXPECT_EQ(v.patch, 3);
  EXPECT_EQ(obsVersion("OBS 99999999999999999999.1.2").major, 0);
  EXPECT_EQ(obsVersion("keine").major, 0);
}

TEST(LogTexte, ProzentBildrateGrafikkarte) {
  EXPECT_EQ(prozent(12.34), "12,3 %");
  // At most two decimals, and zeros at the end are dropped: 30 has no comma, 25.5 has one decimal.
  EXPECT_EQ(bildrate(29.97), "29,97");
  EXPECT_EQ(bildrate(30), "30");
  EXPECT_EQ(bildrate(25.5), "25,5");
  // Without an adapter line a general wording is used that still fits into a sentence.
  EXPECT_EQ(grafikkarte("x"), "deine Grafikkarte");
  EXPECT_EQ(grafikkarte("10:00:00.000: \tAdapter 0: NVIDIA GeForce RTX 3070  \r\n"), "NVIDIA GeForce RTX 3070");
  Sprache en("en");
  EXPECT_EQ(prozent(12.34), "12.3%");
  EXPECT_EQ(bildrate(29.97), "29.97");
  EXPECT_EQ(grafikkarte(""), "your graphics card");
}

TEST(LogLag, GroessteWerteUndLeinwand) {
  std::string log =
      "a: lagged frames due to rendering lag/stalls: 5 (0.4%)\n"
      "b: lagged frames due to rendering lag/stalls: 50 (2.5%)\n"
      "c: skipped frames due to encoding lag: 3/1000 (0.3%)\n"
      "video settings reset:\n\tbase resolution:   1920x1080\n\tfps:              60/1\n"
      "video settings reset:\n\tbase resolution:   2560x1440\n\tfps:              30000/1001\n";
  auto [r, e] = hatLag(log);
  // The largest share wins, not the last or the sum: 0.4 and 2.5 give 2.5.
  EXPECT_EQ(r, 2.5);
  EXPECT_EQ(e, 0.3);
  EXPECT_EQ(hatLag("nichts"), std::make_pair(0.0, 0.0));
  // The one-pass reading agrees with the whole-text search, row by row.
  std::string mehr = log + "x: dropped frames due to insufficient bandwidth/connection stalls: 9 (0.2%) "
                           "dropped frames due to insufficient bandwidth/connection stalls: 9 (4.5%)\n"
                           "frames due to nothing (3%)";
  auto alle = alleVerluste(mehr);
  // Row i of the one-pass result belongs to entry i of bildVerluste, so the order of that table is
  // part of the contract.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(alle[i], groessterWert(mehr, bildVerluste[i].Muster)) << i;
  // Two matches stand on one line, and the larger is the second. A reader that stops after the
  // first match per line would give 0.2.
  EXPECT_EQ(alle[2].first, 4.5);
  // The last reset counts: 30000/1001 is about 29.97, while the first block would give 60.
  EXPECT_NEAR(leinwandFps(log), 29.97, 0.001);
  // A denominator of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(leinwandFps("video settings reset:\n fps: 60/0\n"), 0);
  // An fps line without the reset header before it is not the canvas rate.
  EXPECT_EQ(leinwandFps("fps: 60/1"), 0);
  double b = 0, h = 0;
  ASSERT_TRUE(basisAufloesung(log, b, h));
  EXPECT_EQ(b, 2560);
  EXPECT_EQ(h, 1440);
  EXPECT_FALSE(basisAufloesung("nichts", b, h));
}

}  // namespace
}  // namespace quorva::analyse
