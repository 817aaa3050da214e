// Signed rules: verification, download with cache, overrides and pattern rules.
#include "analyse/remote.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/bau.h"
#include "basis/krypto.h"
#include "basis/sprache.h"
#include "hilfe/signatur.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;

// Runs signed rules from download to finding. The fixture tests serve an envelope over a local
// HTTP server and check what LadeRegeln returns and what it leaves in the cache file;
// SignaturPruefung feeds hand-built envelopes to pruefeSignatur. The plain tests skip signing:
// they parse JSON with leseRegeln and apply it through Ueberschreibe and LogRegeln. Server
// address, rules key and language are process-wide, so whoever changes one has to put it back for
// the tests that follow.
const std::string regelnDoc = R"({"stand":"7","hinweis":"Hallo","texte":{"tonpuffer":{"titel":"Neu"}},"unbekannt":[1]})";

// Members are built in the order written: tmp has to come before sich, whose value is a path
// inside it, and altServer takes the old address before SetUp overwrites it.
class Regeln : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::TestSchluessel schluessel;
  test::TestServer server;
  std::string altServer = bau().server;
  int status = 200;
  std::string koerper;

  void SetUp() override {
    bau().server = server.url();
    // The handler reads status and koerper through this on each request, so a test changes the
    // next answer just by assigning to them.
    server.s.Get("/uploads/obs-quorva/regeln.json", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(koerper, "application/json");
    });
  }
  void TearDown() override { bau().server = altServer; }
};

TEST_F(Regeln, GueltigerUmschlagVomServerWirdGecachtUndAusDemCacheGelesen) {
  koerper = schluessel.umschlag(regelnDoc);
  auto r = LadeRegeln();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Stand, "7");
  EXPECT_EQ(r->Hinweis, "Hallo");
  // The cache keeps the envelope byte for byte, signature included, which lets a later read verify
  // it again.
  EXPECT_EQ(test::leseAlles(cachePfad()), koerper);
  // The cache path follows the backup folder from the environment: Daten/Sicherungen gives
  // Daten/regeln-cache.json, one level up.
  EXPECT_EQ(cachePfad(), tmp / "Daten/regeln-cache.json");
  // The server now fails: the cache serves.
  status = 500;
  auto c = LadeRegeln();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Stand, "7");
  ASSERT_TRUE(LadeRegelnCache());
}

TEST_F(Regeln, FalscheAntwortenWerdenNichtGecacht) {
  std::string gut = schluessel.umschlag(regelnDoc);
  // Both envelopes are validly signed and differ in stand, so the value that comes back tells
  // which one was used: "7" from the server, "alt" from the cache.
  std::string anders = schluessel.umschlag(R"({"stand":"alt"})");
  fs::create_directories(tmp / "Daten");
  tmp.schreibe("Daten/regeln-cache.json", anders);
  // Each answer would verify by its content alone, so the refusal has to come from the status or
  // the size. The padding is 2 * 1024 * 1024 = 2097152 spaces, which JSON allows after the closing
  // brace; the envelope itself pushes the body over the limit.
  struct Fall {
    int status;
    std::string koerper;
  } faelle[] = {
      {304, gut},
      {500, gut},
      {200, gut + std::string(2 * 1024 * 1024, ' ')},  // over 2 MiB, even though it would verify
  };
  for (const auto& f : faelle) {
    status = f.status;
    koerper = f.koerper;
    auto r = LadeRegeln();
    ASSERT_TRUE(r) << f.status;
    EXPECT_EQ(r->Stand, "alt") << f.status;
    EXPECT_EQ(test::leseAlles(cachePfad()), anders) << f.status;
  }
}

TEST_F(Regeln, OhneServerUndOhneCacheKeineRegeln) {
  // Replaces the address of the fixture's server, and the new temporary folder holds no cache
  // file, so neither source can deliver rules.
  bau().server = "http://127.0.0.1:" + std::to_string(test::freierPort());
  EXPECT_FALSE(LadeRegeln());
  EXPECT_FALSE(LadeRegelnCache());
}

TEST_F(Regeln, SignaturPruefung) {
  std::string daten = base64(regelnDoc);
  // The signature covers the raw document, not its base64 text inside the envelope.
  std::string sig = schluessel.signiere(regelnDoc);
  auto umschlag = [](const std::string& d, const std::string& s) {
    return "{\"daten\":\"" + d + "\",\"signatur\":\"" + s + "\"}";
  };
  std::string gekippt = regelnDoc;
  // Index 3 is the "t" of "stand"; flipping its lowest bit makes it "u". The text stays valid
  // JSON, so only the signature can give the change away.
  gekippt[3] ^= 1;
  EXPECT_TRUE(pruefeSignatur(umschlag(daten, base64(sig))));
  EXPECT_FALSE(pruefeSignatur(umschlag(base64(gekippt), base64(sig))));
  EXPECT_FALSE(pruefeSignatur(umschlag(daten, base64(sig.substr(0, 63)))));
  // The base64 has to match strictly: a decoder that ignored the trailing space would get the
  // signed bytes back and accept them.
  EXPECT_FALSE(pruefeSignatur(umschlag(daten + " ", base64(sig))));
  EXPECT_FALSE(pruefeSignatur("kein json"));
  // Signed, but not a rules document of the right shape.
  EXPECT_FALSE(pruefeSignatur(schluessel.umschlag("[1,2]")));
  // The switch aus has to be a boolean; a string in its place rejects the whole document, even
  // with a valid signature.
  EXPECT_FALSE(pruefeSignatur(schluessel.umschlag(R"({"texte":{"x":{"aus":"ja"}}})")));
  // Verified by a key that is not 32 bytes: nothing.
  std::string alt = bau().regelnSchluessel;
  bau().regelnSchluessel = base64(std::string(31, 'k'));
  EXPECT_FALSE(pruefeSignatur(umschlag(daten, base64(sig))));
  // The key has to be back before the cache check below, or that check would fail because of the
  // key and prove nothing about the flipped byte.
  bau().regelnSchluessel = alt;
  // A flipped byte in the cache file is no rules either.
  fs::create_directories(tmp / "Daten");
  tmp.schreibe("Daten/regeln-cache.json", umschlag(base64(gekippt), base64(sig)));
  EXPECT_FALSE(LadeRegelnCache());
}

// Fills the texts with fixed values, so a field still reading "Alt", "Was" or "Ton" afterwards was
// left alone by the rule.
Befund befund(std::string id, std::string stufe) {
  Befund b;
  b.ID = std::move(id);
  b.Stufe = std::move(stufe);
  b.Titel = "Alt";
  b.Was = "Was";
  b.Bereich = "Ton";
  return b;
}

TEST(Ueberschreibe, SpracheStufeUndLink) {
  auto r = leseRegeln(R"({"texte":{
    "a":{"titelEn":"New"},
    "b":{"stufe":"gut","titel":"B"},
    "c":{"stufe":"rot","link":"https://x","was":"W"},
    "d":{"aus":true}}})");
  ASSERT_TRUE(r);
  setzeSpracheWert("de");
  Befund a = befund("a", "gelb");
  Ueberschreibe(*r, a);
  // Rule a has only an English title, so in German the check's own title stays.
  EXPECT_EQ(a.Titel, "Alt");
  Befund b = befund("b", "gelb");
  Ueberschreibe(*r, b);
  // A rule cannot turn a yellow finding into "gut", yet its title still applies. Rule c shows the
  // other direction: "gut" is raised to "rot".
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "B");
  Befund c = befund("c", "gut");
  Ueberschreibe(*r, c);
  EXPECT_EQ(c.Stufe, "rot");
  EXPECT_EQ(c.Link, "https://x");
  EXPECT_EQ(c.Was, "W");
  EXPECT_EQ(c.Bereich, "Ton");
  Befund x = befund("x", "info");
  Ueberschreibe(*r, x);
  EXPECT_EQ(x.Titel, "Alt");
  // Switching a check off is a separate question to the rules, not something these Ueberschreibe
  // calls show.
  EXPECT_TRUE(r->IstAus("d"));
  EXPECT_FALSE(r->IstAus("a"));
  setzeSpracheWert("en");
  Befund a2 = befund("a", "gelb");
  Ueberschreibe(*r, a2);
  EXPECT_EQ(a2.Titel, "New");
  Befund c2 = befund("c", "gut");
  Ueberschreibe(*r, c2);
  EXPECT_EQ(c2.Was, "Was");  // no English text in the rule: the check's own stays
  setzeSpracheWert("de");
}

TEST(LogRegelnTest, MusterStufeSpracheUndKaputteMuster) {
  auto r = leseRegeln(R"({"logRegeln":[
    {"id":"kaputt","muster":"(unclosed","titel":"K"},
    {"id":"","muster":"OBS","titel":"ohne id"},
    {"id":"w","stufe":"warnung","muster":"Plugin \\w+ failed","bereich":"Plugins","titel":"T","titelEn":"TE",
     "anleitung":["a"],"anleitungEn":["e1","e2"]},
    {"id":"r","stufe":"rot","muster":"^nie$","titel":"R"},
    {"id":"g","stufe":"gelb","muster":"(?i)crash","titel":"G","link":"https://l"}]})");
  ASSERT_TRUE(r);
  setzeSpracheWert("de");
  // The first line fits rule w. The second fits rule g only because its (?i) ignores case: the
  // pattern says "crash", the log "CRASH".
  std::string log = "10:00:00.000: Plugin foo failed\n10:00:01.000: CRASH\n";
  auto b = LogRegeln(*r, log);
  // "(unclosed" is no valid regular expression and is passed over without costing the rules after
  // it; "^nie$" matches no line. That leaves w and g, in the order of the rules.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].ID, "w");
  // "warnung" is not a known severity and falls back to "info".
  EXPECT_EQ(b[0].Stufe, "info");
  EXPECT_EQ(b[0].Titel, "T");
  EXPECT_TRUE(b[0].AusLog);
  EXPECT_FALSE(b[0].Behebbar);
  EXPECT_EQ(b[0].Anleitung, std::vector<std::string>{"a"});
  EXPECT_EQ(b[1].ID, "g");
  EXPECT_EQ(b[1].Stufe, "gelb");
  EXPECT_EQ(b[1].Link, "https://l");
  setzeSpracheWert("en");
  auto e = LogRegeln(*r, log);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].Titel, "TE");
  EXPECT_EQ(e[0].Bereich, "Plugins");
  EXPECT_EQ(e[0].Anleitung, (std::vector<std::string>{"e1", "e2"}));
  // Rule g has no English title, so the German one is used: a pattern finding has no text of its
  // own to fall back on.
  EXPECT_EQ(e[1].Titel, "G");
  setzeSpracheWert("de");
}

TEST(RegelnLesen, ObsEmpfohlenUndBanner) {
  auto r = leseRegeln(R"({"obsVersion":"30.1.2","obs":{"empfohlen":""},
    "banner":[{"titel":{"de":"T"},"link":"https://x","punkte":[{"de":"p"}]}],
    "stoerer":[{"name":"X","prozesse":["x"],"warum":{"de":"w"}}]})");
  ASSERT_TRUE(r);
  // An empty empfohlen counts as not set, so obsVersion answers; the second document shows that a
  // filled one wins.
  EXPECT_EQ(r->obsEmpfohlen(), "30.1.2");
  ASSERT_EQ(r->Banner.size(), 1u);
  EXPECT_EQ(r->Banner[0].Titel.at("de"), "T");
  EXPECT_EQ(r->Banner[0].Punkte.size(), 1u);
  EXPECT_EQ(r->Stoerer[0].Prozesse, std::vector<std::string>{"x"});
  auto r2 = leseRegeln(R"({"obsVersion":"30.1.2","obs":{"empfohlen":"31.0.0"}})");
  EXPECT_EQ(r2->obsEmpfohlen(), "31.0.0");
}

}  // namespace
}  // namespace quorva::analyse
