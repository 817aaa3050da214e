/*
 * Pins down the JSON tree, its reader and its writers by comparing text byte for byte: leseJson or
 * leseJsonAnfang builds a Json, and schreibeJson turns it back into text in the style it is given.
 * Numbers keep the spelling they were read with, broken UTF-8 and lone surrogates become U+FFFD,
 * and plain objects keep their order unless the style sorts. Error texts depend on the language,
 * which the whole process shares, so tests that switch it go back to German. Further tests damage
 * documents at random, bound the time for a large one, and cover istUtf8 and the field reader
 * JsonLeser.
 */
#include "basis/json.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "basis/json_leser.h"
#include "basis/sprache.h"

namespace quorva {
namespace {

// Sets German again when the scope ends, also when a failed ASSERT leaves the test early. It does
// not remember the earlier language, so it fits tests that start out in German.
struct SpracheZurueck {
  ~SpracheZurueck() { setzeSpracheWert("de"); }
};

// For input that has to be valid. A failure is recorded with the text and a null value is
// returned, so the calling test goes on and its own comparisons fail too. ASSERT is not possible
// here because it returns without a value.
Json lies(std::string_view text) {
  auto r = leseJson(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text);
  return r ? *r : Json();
}

std::string kompakt(std::string_view text) { return schreibeJson(lies(text), jsonKompakt); }

// One tree in two styles: jsonSammlung sorts keys at every level, indents by four and leaves <&>
// alone, while jsonApi keeps the order, escapes <&> and ends with a line break. Both escape U+2028
// and both leave 1.0 and 1e3 as they were read.
TEST(Json, GoldeneSammlungUndApi) {
  const std::string ein = R"({"b":[],"a":{"x":1.0,"y":1e3,"s":"<&>\u2028"}})";
  Json j = lies(ein);
  EXPECT_EQ(schreibeJson(j, jsonSammlung),
            "{\n"
            "    \"a\": {\n"
            "        \"s\": \"<&>\\u2028\",\n"
            "        \"x\": 1.0,\n"
            "        \"y\": 1e3\n"
            "    },\n"
            "    \"b\": []\n"
            "}");
  EXPECT_EQ(schreibeJson(j, jsonApi), R"({"b":[],"a":{"x":1.0,"y":1e3,"s":"\u003c\u0026\u003e\u2028"}})"
                                      "\n");
  // The written collection reads back to the same tree.
  EXPECT_EQ(schreibeJson(lies(schreibeJson(j, jsonSammlung)), jsonKompakt),
            R"({"a":{"s":"\u003c\u0026\u003e\u2028","x":1.0,"y":1e3},"b":[]})");
}

// An empty list or object stays on one line even in an indented style, at any depth; a list with a
// single element is still broken up.
TEST(Json, EinzugUndLeereBehaelter) {
  Json j = lies(R"({"l":[1,[],{},[2]],"o":{}})");
  EXPECT_EQ(schreibeJson(j, jsonDatei),
            "{\n"
            "  \"l\": [\n"
            "    1,\n"
            "    [],\n"
            "    {},\n"
            "    [\n"
            "      2\n"
            "    ]\n"
            "  ],\n"
            "  \"o\": {}\n"
            "}");
  // At the top level as well, the closing line break belongs to jsonApi and not to jsonSammlung,
  // and a bare text is a complete document.
  EXPECT_EQ(schreibeJson(Json::liste(), jsonSammlung), "[]");
  EXPECT_EQ(schreibeJson(Json::objekt(), jsonApi), "{}\n");
  EXPECT_EQ(schreibeJson(Json("x"), jsonSammlung), "\"x\"");
}

// Here the sorting belongs to the value and not to the style: jsonKompakt does not sort, yet the
// map comes out in byte order, with "Mitte" first because M (0x4D) is below a (0x61).
TEST(Json, KarteIstImmerSortiert) {
  Json k = Json::karte({{"zeta", 1}, {"alpha", 2}, {"Mitte", 3}});
  EXPECT_TRUE(k.istKarte());
  EXPECT_EQ(schreibeJson(k, jsonKompakt), R"({"Mitte":3,"alpha":2,"zeta":1})");
  // Nested inside a plain object: the plain one keeps its order, the map is sorted.
  Json o = Json::objekt({{"z", Json::karte({{"b", 1}, {"a", 2}})}, {"y", true}});
  EXPECT_EQ(schreibeJson(o, jsonKompakt), R"({"z":{"a":2,"b":1},"y":true})");
  Json plain = Json::objekt({{"b", 1}, {"a", 2}});
  EXPECT_FALSE(plain.istKarte());
  EXPECT_EQ(schreibeJson(plain, jsonKompakt), R"({"b":1,"a":2})");
}

TEST(Json, SortierungNachBytes) {
  // "Z" (0x5A) < "a" (0x61) < "ä" (0xC3 0xA4): bytes, unsigned, not locale order.
  Json o = Json::objekt({{"\xC3\xA4", 1}, {"a", 2}, {"Z", 3}, {"ab", 4}, {"", 5}});
  // A key sorts before a longer one that starts with it, so "" comes first and "a" precedes "ab".
  // With signed bytes 0xC3 would be negative and "ä" would land ahead of "Z".
  EXPECT_EQ(schreibeJson(o, {.sortiert = true}), "{\"\":5,\"Z\":3,\"a\":2,\"ab\":4,\"\xC3\xA4\":1}");
}

TEST(Json, ZahlenBehaltenIhreForm) {
  // A trip through double would change nearly all of these: 1.0 would become 1,
  // 0.10000000000000001 would become 0.1, and 1e400 would be infinite. The reader therefore has to
  // keep the digits as text, whatever their size or length.
  for (const char* z : {"-0", "1E+2", "0.10000000000000001", "1.0", "1e3", "-1.5e-7", "123456789012345678901234567890",
                        "1e400", "-1e-400", "0", "1E-2", "1e308", "1.8e308", "9e308", "1e309", "1E+999",
                        "-0.0e-0", "1e-99999999999",
                        "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234"
                        "5678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"
                        "9012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012"
                        "34567890123456789012345678901234567890"}) {
    Json j = lies(z);
    EXPECT_TRUE(j.istZahl()) << z;
    EXPECT_EQ(j.zahlText(), z);
    EXPECT_EQ(schreibeJson(j), z);
    // Inside a list the number ends at a comma or a bracket instead of at the end of the input,
    // which is a separate way for its end to be found.
    std::string liste = std::string("[") + z + "," + z + "]";
    EXPECT_EQ(kompakt(liste), liste);
  }
  // Huge numbers next to a lone surrogate: both repairs in one document.
  EXPECT_EQ(kompakt(R"({"a":1e999,"b":"\ud800","c":[2,-3e500,4]})"),
            "{\"a\":1e999,\"b\":\"\xEF\xBF\xBD\",\"c\":[2,-3e500,4]}");
}

// Numbers built from C++ values get their text from the value: the integer limits come out
// exactly, a double takes its shortest form (1.0 gives "1", 1e21 gives "1e+21"), and NaN and
// infinity, which JSON cannot express, become 0.
TEST(Json, ZahlenAusWerten) {
  struct Fall {
    Json wert;
    const char* text;
  };
  for (const Fall& f : {Fall{Json(0), "0"}, Fall{Json(-42), "-42"},
                        Fall{Json(std::numeric_limits<long long>::min()), "-9223372036854775808"},
                        Fall{Json(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
                        Fall{Json(0.1), "0.1"}, Fall{Json(1.0), "1"}, Fall{Json(-0.0), "-0"},
                        Fall{Json(1e21), "1e+21"}, Fall{Json(5e-324), "5e-324"},
                        Fall{Json(std::nan("")), "0"},
                        Fall{Json(std::numeric_limits<double>::infinity()), "0"}}) {
    EXPECT_TRUE(f.wert.istZahl());
    EXPECT_EQ(f.wert.zahlText(), f.text);
  }
  // Shortest form that reads back exactly.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 123456.789, 2.2250738585072014e-308, 1.7976931348623157e308}) {
    // 0.1 + 0.2 needs all 17 digits, 0.30000000000000004, to read back as the same double. The
    // last two values are the smallest normal and the largest finite double.
    Json j(d);
    EXPECT_EQ(lies(j.zahlText()).alsDouble(), d) << j.zahlText();
  }
}

// alsInt cuts towards zero (-2.9 gives -2) and clamps to the limits of long long where the number
// is out of range. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the integer has to
// be taken from the digits and not by way of alsDouble.
TEST(Json, ZahlZugriff) {
  struct Fall {
    const char* text;
    double d;
    long long i;
  };
  for (const Fall& f : {Fall{"1e3", 1000, 1000}, Fall{"-2.9", -2.9, -2}, Fall{"-0", 0, 0},
                        Fall{"9007199254740993", 9007199254740992.0, 9007199254740993LL},
                        Fall{"1e400", HUGE_VAL, std::numeric_limits<long long>::max()},
                        Fall{"-1e400", -HUGE_VAL, std::numeric_limits<long long>::min()},
                        Fall{"1e-400", 0, 0},
                        Fall{"99999999999999999999", 1e20, std::numeric_limits<long long>::max()},
                        Fall{"-99999999999999999999", -1e20, std::numeric_limits<long long>::min()}}) {
    Json j = lies(f.text);
    EXPECT_EQ(j.alsDouble(), f.d) << f.text;
    EXPECT_EQ(j.alsInt(), f.i) << f.text;
  }
  // Other kinds are not converted: a text that looks like a number and a boolean both yield 0.
  EXPECT_EQ(Json("12").alsInt(), 0);
  EXPECT_EQ(Json(true).alsDouble(), 0);
}

TEST(Json, TexteSchreiben) {
  struct Fall {
    // A std::string and not a C string, because one case contains a NUL byte in its middle.
    std::string ein;
    const char* html;    // with HTML escaping
    const char* ohne;    // without
  };
  for (const Fall& f : {
           Fall{"a/b", R"("a/b")", R"("a/b")"},
           Fall{"\"\\", R"("\"\\")", R"("\"\\")"},
           Fall{"\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\b\f")"},
           Fall{std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), R"("\u0001\u001f)" "\x7f" R"(\u0000")",
                R"("\u0001\u001f)" "\x7f" R"(\u0000")"},
           Fall{"<a&b>", R"("\u003ca\u0026b\u003e")", R"("<a&b>")"},
           Fall{"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
           Fall{"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "\"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\"",
                "\"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\""},
           // Each invalid byte on its own: lone continuation, truncated sequence,
           // overlong form, encoded surrogate, beyond U+10FFFF, 0xFF.
           Fall{"a\x80z", R"("a\ufffdz")", R"("a\ufffdz")"},
           Fall{"\xE2\x82z", R"("\ufffd\ufffdz")", R"("\ufffd\ufffdz")"},
           Fall{"\xC0\xAF", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
           Fall{"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
           Fall{"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd\ufffd")"},
           Fall{"\xFF", R"("\ufffd")", R"("\ufffd")"},
           Fall{"\xF0\x9F\x98", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
       }) {
    EXPECT_EQ(schreibeJson(Json(f.ein), jsonKompakt), f.html) << f.ein;
    EXPECT_EQ(schreibeJson(Json(f.ein), jsonSammlung), f.ohne) << f.ein;
    // jsonText has to agree with the style that does not escape HTML, for every case in the table.
    EXPECT_EQ(jsonText(f.ein), f.ohne) << f.ein;
    // What the writer makes reads back as valid UTF-8 and then stays as it is.
    std::string einmal = schreibeJson(lies(f.ohne), jsonSammlung);
    EXPECT_EQ(schreibeJson(lies(einmal), jsonSammlung), einmal);
    EXPECT_EQ(einmal.find("\\ufffd"), std::string::npos);
  }
  // Keys are escaped the same way.
  EXPECT_EQ(schreibeJson(Json::objekt({{"<\x80", 1}}), jsonKompakt), R"({"\u003c\ufffd":1})");
}

TEST(Json, TexteLesen) {
  struct Fall {
    const char* ein;
    std::string text;
  };
  for (const Fall& f : {
           Fall{R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
           Fall{R"("\u00e4\u20AC\/\"\\\b\f\n\r\t")", "\xC3\xA4\xE2\x82\xAC/\"\\\b\f\n\r\t"},
           Fall{R"("\u0000x")", std::string("\0x", 2)},
           // Lone surrogates become one U+FFFD each; what follows stays.
           Fall{R"("a\ud83db")", "a\xEF\xBF\xBD" "b"},
           Fall{R"("\ud83d")", "\xEF\xBF\xBD"},
           Fall{R"("\ude00x")", "\xEF\xBF\xBDx"},
           Fall{R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
           Fall{R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
           Fall{R"("\\ud83d")", "\\ud83d"},
           // Raw invalid bytes in a string (a source name with one bad byte).
           Fall{"\"Kamera \xFF 1\"", "Kamera \xEF\xBF\xBD 1"},
           Fall{"\"\xC3\"", "\xEF\xBF\xBD"},
           Fall{"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
       }) {
    Json j = lies(f.ein);
    EXPECT_TRUE(j.istText()) << f.ein;
    EXPECT_EQ(j.text(), f.text) << f.ein;
  }
  // An invalid byte in a key and in a scene collection's source name.
  Json s = lies("{\"sources\":[{\"name\":\"Cam\x80\"}],\"k\xFE\":1}");
  EXPECT_EQ(s["sources"].elemente().at(0)["name"].text(), "Cam\xEF\xBF\xBD");
  // The key is repaired before it is stored, so a lookup has to use the repaired spelling.
  EXPECT_NE(s.finde("k\xEF\xBF\xBD"), nullptr);
  EXPECT_EQ(schreibeJson(s, jsonKompakt), "{\"sources\":[{\"name\":\"Cam\xEF\xBF\xBD\"}],\"k\xEF\xBF\xBD\":1}");
}

TEST(Json, FehlerhafteEingaben) {
  // The ASSERT in the loop below may leave the test while English is still set.
  SpracheZurueck z;
  setzeSpracheWert("en");
  for (std::string ein : {std::string(""), std::string("   "), std::string("{"), std::string("[1,]"),
                          std::string("{\"a\" 1}"), std::string("nul"), std::string("1 2"), std::string("\"\\x\""),
                          std::string("\xFF\xFE\x00", 3), std::string("\x89PNG\r\n"), std::string("{\"a\":1,}"),
                          std::string("[1 2]"), std::string("01"), std::string("1."), std::string("1e"),
                          std::string("-"), std::string("NaN"), std::string("Infinity"), std::string("'a'"),
                          std::string("[1]x"), std::string("{} {}"), std::string("\"a\nb\""), std::string("\"abc"),
                          std::string("\"\\u12\""), std::string("[1]\0", 4), std::string("[\"a\0\"]", 6),
                          std::string("// c\n1"), std::string("\xEF\xBB\xBF"), std::string("{\"a\":1}}"),
                          std::string("+1"), std::string(".5"), std::string("TRUE"), std::string("01e400"),
                          std::string("[1.e400]"), std::string("-e400"), std::string("[1e400x]"),
                          std::string("\"\\ud800\\u\""), std::string("[\"\\ud800\",01]")}) {
    auto r = leseJson(ein);
    ASSERT_FALSE(r.has_value()) << ein;
    EXPECT_TRUE(r.error().text.starts_with("Invalid JSON at offset ")) << r.error().text;
  }
  auto r = leseJson("[1,]");
  ASSERT_FALSE(r);
  // Offsets count from zero: [, 1 and the comma take 0 to 2, so the bracket where a value was due
  // is at 3.
  EXPECT_EQ(r.error().text, "Invalid JSON at offset 3: invalid value");
  r = leseJson("1 2");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Invalid JSON at offset 2: more characters after the end");
  setzeSpracheWert("de");
  r = leseJson("{");
  ASSERT_FALSE(r);
  // The offset can equal the length of the input: the brace is at 0 and the text ends at 1, where
  // the key is missing.
  EXPECT_EQ(r.error().text, "Ungültiges JSON an Stelle 1: Schlüssel erwartet");
  // The offset counts from the file's start, byte-order mark included.
  r = leseJson("\xEF\xBB\xBF[1,]");
  ASSERT_FALSE(r);
  // Three bytes of mark plus 3 within the text make 6.
  EXPECT_EQ(r.error().text, "Ungültiges JSON an Stelle 6: ungültiger Wert");
}

// White space may surround a value or fill an empty container, and an empty key is valid. A
// byte-order mark in front is skipped and does not return in the output.
TEST(Json, GueltigeRaender) {
  struct Fall {
    std::string ein;
    const char* aus;
  };
  for (const Fall& f : {Fall{"null", "null"}, Fall{" \t\r\n true \n", "true"}, Fall{"false", "false"},
                        Fall{"\"\"", "\"\""}, Fall{"\xEF\xBB\xBF{\"a\":1}", R"({"a":1})"},
                        Fall{"[ ]", "[]"}, Fall{"{ }", "{}"}, Fall{R"({"":null})", R"({"":null})"},
                        Fall{"\xEF\xBB\xBF 7 ", "7"}}) {
    EXPECT_EQ(kompakt(f.ein), f.aus) << f.ein;
  }
}

// Reads one value from the front and leaves what follows unread, however malformed. The value
// itself still has to be complete: an empty input and an object that breaks off are errors.
TEST(Json, AnfangIgnoriertRest) {
  auto r = leseJsonAnfang("{\"a\":1} nicht JSON");
  ASSERT_TRUE(r);
  EXPECT_EQ(schreibeJson(*r), R"({"a":1})");
  r = leseJsonAnfang("\xEF\xBB\xBF[1]{");
  ASSERT_TRUE(r);
  EXPECT_EQ(schreibeJson(*r), "[1]");
  EXPECT_FALSE(leseJsonAnfang(""));
  EXPECT_FALSE(leseJsonAnfang("{\"a\""));
}

TEST(Json, DoppelteSchluessel) {
  // The last value wins but takes the place of the first, so "a" stays ahead of "b". In the next
  // line the replacement is of another kind, a list in place of a number.
  EXPECT_EQ(kompakt(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})");
  EXPECT_EQ(kompakt(R"({"a":1,"a":2,"b":{"x":1,"x":[]},"a":3})"), R"({"a":3,"b":{"x":[]}})");
  // A large object takes the hashing path.
  std::string gross = "{";
  std::string erwartet = "{";
  for (int i = 0; i < 50; ++i) {
    gross += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Every seventh key, k0 to k49, is repeated later with 1000 added, and the expected text has
    // that value at the original position: k7 shows 1007 between k6 and k8.
    erwartet += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" +
                std::to_string(i % 7 == 0 ? 1000 + i : i);
  }
  for (int i = 0; i < 50; i += 7) gross += "\"k" + std::to_string(i) + "\":" + std::to_string(1000 + i) + ",";
  // Turns the trailing comma into the closing brace.
  gross.back() = '}';
  erwartet += "}";
  EXPECT_EQ(kompakt(gross), erwartet);
}

// Lists inside one another with nothing in the innermost: 3 gives [[[]]].
std::string verschachtelt(std::size_t tiefe) {
  return std::string(tiefe, '[') + std::string(tiefe, ']');
}

TEST(Json, Tiefe) {
  // The limit is inclusive: exactly jsonMaxTiefe levels are read and can be written again, compact
  // and indented.
  auto r = leseJson(verschachtelt(jsonMaxTiefe));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(schreibeJson(*r), verschachtelt(jsonMaxTiefe));
  std::string indent = schreibeJson(*r, jsonSammlung);
  EXPECT_EQ(lies(indent), *r);

  std::string objekte;
  // Objects count towards the depth like lists; the number in the innermost one does not add a
  // level.
  for (std::size_t i = 0; i < jsonMaxTiefe; ++i) objekte += "{\"a\":";
  objekte += "1" + std::string(jsonMaxTiefe, '}');
  EXPECT_TRUE(leseJson(objekte));

  SpracheZurueck z;
  setzeSpracheWert("en");
  r = leseJson(verschachtelt(jsonMaxTiefe + 1));
  ASSERT_FALSE(r);
  // The error points at the bracket that opens the level too many: the 257th, at offset 256.
  EXPECT_EQ(r.error().text, "Invalid JSON at offset 256: nested deeper than 256 levels");
  // Has to be refused at the limit. A reader that went one call deeper per bracket without a limit
  // would exhaust the stack here. In the last of these cases the object and the lists inside it
  // are counted together.
  EXPECT_FALSE(leseJson(std::string(100000, '[')));
  EXPECT_FALSE(leseJson(verschachtelt(100000)));
  EXPECT_FALSE(leseJson("{\"a\":" + std::string(300, '[')));
  setzeSpracheWert("de");
}

// Read access does not fail on the wrong kind: text and zahlText give "", wahr gives false,
// elemente and felder are empty, groesse is 0. Callers can therefore walk an unknown document
// without checking each step.
TEST(Json, Zugriffe) {
  Json o = lies(R"({"t":"x","n":5,"b":true,"l":[1,2],"o":{"k":null}})");
  EXPECT_EQ(o["t"].text(), "x");
  EXPECT_EQ(o["n"].text(), "");
  EXPECT_EQ(o["n"].zahlText(), "5");
  EXPECT_EQ(o["t"].zahlText(), "");
  EXPECT_TRUE(o["b"].wahr());
  EXPECT_FALSE(o["t"].wahr());
  EXPECT_EQ(o["l"].elemente().size(), 2u);
  EXPECT_TRUE(o["t"].elemente().empty());
  EXPECT_TRUE(o["l"].felder().empty());
  EXPECT_EQ(o["o"].groesse(), 1u);
  EXPECT_TRUE(o["o"]["k"].istNull());
  // A missing key gives null, which can be indexed again, so a path may break off anywhere. A list
  // indexed by a key behaves the same way.
  EXPECT_TRUE(o["fehlt"]["tiefer"].istNull());
  EXPECT_TRUE(o["l"]["x"].istNull());
  // operator[] yields null for a missing key and for a stored null alike; finde tells them apart
  // by returning nullptr for the missing one.
  EXPECT_EQ(o.finde("fehlt"), nullptr);
  EXPECT_EQ(o["t"].groesse(), 0u);

  // An existing key is replaced where it stands and a new one goes to the end, which keeps the
  // written order steady across edits.
  o.setze("n", 6);
  o.setze("neu", "w");
  EXPECT_EQ(schreibeJson(o), R"({"t":"x","n":6,"b":true,"l":[1,2],"o":{"k":null},"neu":"w"})");
  EXPECT_TRUE(o.entferne("b"));
  EXPECT_FALSE(o.entferne("b"));
  // finde points into the tree, so the change shows in o itself.
  o.finde("l")->anhaengen(Json::objekt());
  EXPECT_EQ(schreibeJson(o), R"({"t":"x","n":6,"l":[1,2,{}],"o":{"k":null},"neu":"w"})");

  Json t("text");
  // Changing a value as another kind replaces it: appending to a text drops the text and makes a
  // list, and setze then drops that list in favour of an object.
  t.anhaengen(1);
  EXPECT_EQ(schreibeJson(t), "[1]");
  t.setze("a", Json::liste({1, "zwei", nullptr, false}));
  EXPECT_EQ(schreibeJson(t), R"({"a":[1,"zwei",null,false]})");
  Json v(std::vector<std::string>{"a", "b"});
  EXPECT_EQ(schreibeJson(v), R"(["a","b"])");
  EXPECT_EQ(Json(std::string_view("sv")).text(), "sv");

  // Equality covers kind, spelling and order: 1.0 differs from 1 although the numbers are equal,
  // and two plain objects with the same fields in another order differ.
  EXPECT_EQ(lies("[1.0]"), lies("[1.0]"));
  EXPECT_NE(lies("1.0"), lies("1"));
  EXPECT_NE(lies(R"({"a":1,"b":2})"), lies(R"({"b":2,"a":1})"));
  EXPECT_NE(lies("null"), lies("false"));
  EXPECT_NE(lies("\"1\""), lies("1"));
}

TEST(Json, JsonTextOhneHtml) {
  EXPECT_EQ(jsonText("Cam \"1\" <a>"), R"("Cam \"1\" <a>")");
  EXPECT_EQ(jsonText(""), R"("")");
}

// Damaged variants of a few documents: the reader never crashes, and what it
// accepts the writers turn into JSON that reads back to the same text.
TEST(Json, VeraenderteEingaben) {
  // A fixed seed gives the same variants on each run, as the standard fixes the output of mt19937,
  // so a failure can be repeated.
  std::mt19937 zufall(4711);
  const std::vector<std::string> vorlagen = {
      R"({"b":[],"a":{"x":1.0,"y":1e3,"s":"<&>\u2028"}})",
      R"({"a":1e999,"b":"\ud800\udc00\ud83d\\u","c":[2,-3e500,{"k":"\\\"x\/"}]})",
      "[\"\xC3\xA4\xFF\xE2\x80\xA8\",null,true,false,-0.5e-3,{\"\":[[]],\"\":1}]",
  };
  // Characters that carry structure, since inserting these reaches more branches of the reader
  // than random letters would.
  constexpr char einfuegen[] = "[]{}\",:\\0e-u";
  int angenommen = 0;
  for (const auto& v : vorlagen) {
    ASSERT_TRUE(leseJson(v)) << v;
    for (int n = 0; n < 3000; ++n) {
      std::string m = v;
      // One to three edits per variant. The check for an empty text matters because the modulo
      // below would otherwise divide by zero.
      for (unsigned k = 0, anzahl = 1 + zufall() % 3; k < anzahl && !m.empty(); ++k) {
        std::size_t pos = zufall() % m.size();
        switch (zufall() % 3) {
          case 0: m[pos] = static_cast<char>(zufall()); break;
          case 1: m.erase(pos, 1); break;
          // The - 1 leaves out the NUL that ends the literal.
          default: m.insert(pos, 1, einfuegen[zufall() % (sizeof einfuegen - 1)]);
        }
      }
      auto r = leseJson(m);
      if (!r) {
        // Being refused is a fine outcome for a damaged text, as long as the error says something.
        EXPECT_FALSE(r.error().text.empty());
        continue;
      }
      ++angenommen;
      for (const SchreibArt& art : {jsonKompakt, jsonSammlung}) {
        std::string aus = schreibeJson(*r, art);
        auto zurueck = leseJson(aus);
        ASSERT_TRUE(zurueck) << m << " -> " << aus;
        // Text is compared and not the tree, because jsonSammlung sorts: the tree read back may
        // have its keys in another order than *r.
        EXPECT_EQ(schreibeJson(*zurueck, art), aus) << m;
      }
    }
  }
  EXPECT_GT(angenommen, 300);  // the round trip above really ran
}

// A scene collection of about 20 MB: many sources with settings, filters and
// scene items, the shape OBS writes.
std::string grosseSammlung(std::size_t zielBytes) {
  // The size is tested before each source is added, so the result is somewhat larger than asked
  // for. The escapes, backslashes, raw <&> and long decimals in each source put every text and
  // number path to work at scale.
  std::string s = "{\"current_scene\":\"Szene 0\",\"sources\":[";
  for (int i = 0; s.size() < zielBytes; ++i) {
    // A comma goes in front of each source but the first, so none is left over at the end.
    if (i) s += ',';
    std::string n = std::to_string(i);
    s += R"({"name":"Quelle )" + n + R"( \u00e4 <&>","uuid":"0b8e1c1e-)" + n +
         R"(","id":"ffmpeg_source","enabled":true,"volume":1.0,"mixers":255,"sync":0,"flags":0,)"
         R"("settings":{"local_file":"C:\\Videos\\clip)" + n +
         R"(.mp4","looping":false,"speed_percent":100,"items":[{"name":"Kamera","source_uuid":"abc","pos":{"x":0.0,"y":1080.5},"scale":{"x":1.0,"y":1.0},"rot":0.0,"bounds_type":0,"crop_left":0}]},)"
         R"("filters":[{"name":"Farbe","settings":{"gamma":-0.10000000000000001,"contrast":1e-3}}],)"
         R"("hotkeys":{"libobs.mute":[],"libobs.unmute":[]},"private_settings":{}})";
  }
  s += "],\"groups\":[],\"scene_order\":[{\"name\":\"Szene 0\"}]}";
  return s;
}

// CPU time of this thread: a busy test machine delays the test, but does not
// make it use more CPU.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Milliseconds with a fraction; a single value means little, the difference between two is the
  // time used.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

TEST(Json, GrosseSammlungSchnell) {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t groesse = 20u << 20;
  constexpr bool zeitPruefen = true;
#else
  // Unoptimised and instrumented builds only check correctness.
  constexpr std::size_t groesse = 2u << 20;
  constexpr bool zeitPruefen = false;
#endif
  std::string ein = grosseSammlung(groesse);
  // The document is built before the clock is read, so the time covers one read and one indented
  // write and nothing else.
  double start = cpuMs();
  auto r = leseJson(ein);
  ASSERT_TRUE(r) << r.error().text;
  std::string sammlung = schreibeJson(*r, jsonSammlung);
  double dauer = cpuMs() - start;
  // Goes into the test report, so the time can be looked up even when the bound holds or is not
  // checked.
  RecordProperty("cpu_ms", static_cast<int>(dauer));
  // About half a second on a desktop. On a shared virtual machine even the CPU
  // time of the thread varies threefold, so the bound only catches work that
  // grows faster than the document (that would take minutes here).
  if (zeitPruefen) {
    EXPECT_LT(dauer, 10000.0);
  }

  EXPECT_GT(sammlung.size(), ein.size());
  EXPECT_NE(sammlung.find("\"Quelle 1 \xC3\xA4 <&>\""), std::string::npos);
  // No comma before the line break, because sorting puts "gamma" after "contrast" and so last in
  // its object.
  EXPECT_NE(sammlung.find("\"gamma\": -0.10000000000000001\n"), std::string::npos);
  auto zurueck = leseJson(sammlung);
  ASSERT_TRUE(zurueck);
  // The tree read back already has sorted keys, as its source was sorted, so writing it unsorted
  // must match the first tree written sorted with the same escaping.
  EXPECT_EQ(schreibeJson(*zurueck, jsonKompakt), schreibeJson(*r, SchreibArt{.sortiert = true, .htmlEscape = true}));
}

// istUtf8 only judges and changes nothing, in contrast to the reader, which replaces bad bytes.
// Overlong forms, surrogates and values beyond the Unicode range count as malformed, as they do
// when texts are written.
TEST(Utf8, NurWohlgeformteFolgen) {
  struct Fall {
    std::string_view text;
    bool gut;
  } faelle[] = {
      {"", true},
      {"abc \xC3\xA4\xE2\x80\x9C\xF0\x9F\x8E\xA5", true},  // ä, “ and a four-byte emoji
      {"\xEF\xBB\xBF{}", true},                                   // the mark itself is UTF-8
      {"a\xFF", false},
      {"\xC3", false},                  // cut off
      {"\xC0\xAF", false},             // overlong "/"
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\xE2\x80", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(istUtf8(f.text), f.gut) << f.text;
}

TEST(JsonLeser, SchluesselGenauSonstOhneFall) {
  auto d = leseJson(R"({"Name":"genau","NAME":"gross","zahl":null,"Wert":3})");
  ASSERT_TRUE(d);
  // By default keys are compared exactly. The document has two keys that differ just in case, so
  // the order of preference can be tested further down.
  JsonLeser genau;
  std::string name;
  std::optional<long long> wert;
  // A key that is not found leaves the target as it was, so a caller can fill in defaults
  // beforehand.
  genau.text(*d, "name", name);
  genau.ganz(*d, "wert", wert);
  EXPECT_TRUE(name.empty());  // without the option only the exact key counts
  EXPECT_FALSE(wert);
  JsonLeser l{.ok = true, .ohneFall = true};
  l.text(*d, "NAME", name);
  EXPECT_EQ(name, "gross");  // the exact key wins over the first one in another case
  l.text(*d, "nAmE", name);
  EXPECT_EQ(name, "genau");  // otherwise the first key equal without regard to case
  l.ganz(*d, "WERT", wert);
  EXPECT_EQ(wert, 3);
  std::optional<long long> zahl = 7;
  l.ganz(*d, "Zahl", zahl);  // null is absent: the field keeps its value
  EXPECT_EQ(zahl, 7);
  // Neither the differently spelled keys nor the null clears ok, so a field that is absent does
  // not count as an error.
  EXPECT_TRUE(l.ok);
}

}  // namespace
}  // namespace quorva
