// The browser-source checks and the master swap on small collections: the
// address rules (page key, hidden values, the maker's domain), the three
// findings in both languages with their sort orders, and broken input.
#include "analyse/pruefungen_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

std::string fixturText() { return test::leseAlles(test::fixtur("reparatur/browser.json")); }

Kontext kontext(const std::string& sammlung) {
  Kontext k;
  auto s = obs::SammlungAusText("s.json", sammlung);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. Unreadable text therefore yields a context without a
  // collection.
  EXPECT_TRUE(s) << s.error().text;
  if (s) k.Sammlung = std::move(*s);
  return k;
}

// A browser source as a JSON object text.
std::string browser(const std::string& name, const std::string& url, const std::string& extra = "",
                    const std::string& filter = "") {
  // extra is raw JSON placed behind the fixed settings, so it has to start with a comma. It may
  // repeat "width" or "height": the later value counts, and several tests change the size that
  // way. Name and address go through jsonText, so quotes in them stay valid.
  return R"({"id":"browser_source","name":)" + jsonText(name) + R"(,"settings":{"url":)" + jsonText(url) +
         R"(,"width":1920,"height":1080)" + extra + "}" + (filter.empty() ? "" : ",\"filters\":" + filter) + "}";
}
std::string szene(const std::string& name, const std::vector<std::string>& items, const char* art = "scene") {
  std::string l;
  // Items carry only a name and no source_uuid, so the checks have to find them by name.
  for (const auto& i : items) l += (l.empty() ? "" : ",") + std::string(R"({"name":)") + jsonText(i) + "}";
  // art allows the same content under another source type, for groups and for types that are no
  // scenes.
  return R"({"id":")" + std::string(art) + R"(","name":)" + jsonText(name) + R"(,"settings":{"items":[)" + l + "]}}";
}
std::string sammlung(const std::vector<std::string>& quellen) {
  std::string l;
  for (const auto& q : quellen) l += (l.empty() ? "" : ",") + q;
  return R"({"sources":[)" + l + "]}";
}

std::vector<std::string> ids(const Befund& b) {
  std::vector<std::string> aus;
  // Keeps the entry order, so comparing the result also checks the sorting.
  for (const auto& e : b.Eintraege) aus.push_back(e.ID);
  return aus;
}

class Browser : public ::testing::Test {
 protected:
  // The language and the build settings are global. Setting them before each test makes the result
  // independent of which test ran earlier.
  void SetUp() override {
    setzeSpracheWert("de");
    bau().webDomain = "zelvo.de";
    bau().overlayPfad = "master";
  }
  void TearDown() override {
    setzeSpracheWert("de");
    // Writes through the returned reference, which undoes the changes of SetUp and those a test
    // made itself.
    bau() = alt;
  }
  // Initialised when the fixture object is created, before SetUp runs, so it holds the untouched
  // settings.
  Bau alt = bau();
};

TEST_F(Browser, SeiteUndParameter) {
  struct Fall {
    std::string adresse, seite, parameter;
  } faelle[] = {
      {"  https://Overlay.Example.com/widget/?show=abc&Token=geheim&theme=dark \n", "overlay.example.com/widget (show=abc)",
       "Token=…&theme=dark"},
      {"https://h.de", "h.de", ""},
      {"https://h.de/", "h.de", ""},
      {"https://h.de/a//", "h.de/a/", ""},
      // The port is part of the page, user info is not.
      {"https://user:pw@H.de:8080/a/?x=1", "h.de:8080/a", "x=1"},
      {"http://[::1]:9000/o", "[::1]:9000/o", ""},
      // The raw query is split first, then each part decoded.
      {"https://h.de/p?c=d+e&a=%26b%3D", "h.de/p", "a=&b=&c=d e"},
      // The first value of a key counts; an empty first "show" names no show.
      {"https://h.de/?x=1&x=2&show=&show=s", "h.de", "x=1"},
      {"https://h.de/?show=s1&show=s2", "h.de (show=s1)", ""},
      // A part with a broken escape is left out, the rest stays.
      {"https://h.de/?a=%zz&b=1", "h.de", "b=1"},
      {"https://h.de/?=leer&&k", "h.de", "=leer&k="},
      {"https://h.de/%C3%BCber", "h.de/über", ""},
      // Not an address with a host.
      {"C:\\Overlays\\index.html", "", ""},
      {"file:///C:/Overlays/index.html", "", ""},
      {"C:/Overlays/index.html", "", ""},
      {"https:///h.de/", "", ""},
      {"http:/h.de/x", "", ""},
      {"1http://h.de/", "", ""},
      {"obs://Szene/x", "szene/x", ""},
      {"zelvo.de/overlay", "", ""},
      {"", "", ""},
      {"   ", "", ""},
      {"http://", "", ""},
      {"https://h.de:99999999/", "", ""},
      {"https://h .de/", "", ""},
      // Blanks in path and query are what OBS's browser loads; a blank and
      // its escape name one page.
      {"https://h.de/mein overlay/?name=Max Mustermann&show=Mein Stream", "h.de/mein overlay (show=Mein Stream)",
       "name=Max Mustermann"},
      {"https://h.de/mein%20overlay?name=Max+Mustermann", "h.de/mein overlay", "name=Max Mustermann"},
      {std::string("https://h.de/\0x", 15), "", ""},
  };
  for (const auto& f : faelle) {
    // The first row shows the steps: trim the blanks, lower-case the host, drop one slash at the
    // end of the path, move "show" into the page key, then list the other parameters by key with
    // the secret value hidden. "/a//" keeps one slash, since only one is dropped. An address
    // without a usable host gives two empty texts. The row with an explicit length of 15 is built
    // that way because a plain literal would end at the zero byte.
    auto [seite, parameter] = browserSeite(f.adresse);
    EXPECT_EQ(seite, f.seite) << f.adresse;
    EXPECT_EQ(parameter, f.parameter) << f.adresse;
  }
}

// A blank in the address keeps a source in all three checks.
TEST_F(Browser, LeerzeichenInDerAdresse) {
  const std::string seite = "https://h.de/mein overlay?name=Max Mustermann";
  // The extra "x=1" makes the addresses differ but not the page. That is enough for this check,
  // while the one for identical sources needs equal addresses and so gets its own pair below.
  auto mehrfach = pruefeBrowserMehrfach(kontext(sammlung({browser("A", seite), browser("B", seite + "&x=1")})));
  ASSERT_EQ(mehrfach.size(), 1u);
  EXPECT_EQ(ids(mehrfach[0]), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(mehrfach[0].Eintraege[0].Text, "h.de/mein overlay: „A“ (in keiner Szene)");

  auto gleich = pruefeBrowserGleich(kontext(sammlung({browser("A", seite), browser("B", seite)})));
  ASSERT_EQ(gleich.size(), 1u);
  EXPECT_EQ(ids(gleich[0]), (std::vector<std::string>{"B::A"}));

  auto master = pruefeBrowserStattMaster(kontext(sammlung(
      {browser("M", "https://zelvo.de/overlay/master"), browser("S", "https://zelvo.de/?view=overlay&show=Mein Quiz")})));
  ASSERT_EQ(master.size(), 1u);
  // The blank must survive into the show name as well, since the entry names the show to the user.
  EXPECT_EQ(master[0].Eintraege.at(0).Text, "„S“ (Show Mein Quiz) löschen, dort „M“ verwenden");
}

TEST_F(Browser, VerdeckteWerteInJederSchreibweise) {
  for (auto k : verdeckteParameter) {
    // Capitalises the first letter of each listed key by shifting it from a to A, which requires
    // every key to start with a letter from a to z. The shown parameter keeps the spelling of the
    // address.
    std::string gross = klein(k);
    gross[0] = static_cast<char>(gross[0] - 'a' + 'A');
    for (const std::string& schluessel : {std::string(k), gross}) {
      auto [seite, parameter] = browserSeite("https://h.de/?" + schluessel + "=GEHEIM%21");
      EXPECT_EQ(parameter, schluessel + "=…") << schluessel;
    }
  }
  // A key that holds one of the words, in any case, is hidden too; others show.
  struct Fall {
    std::string schluessel;
    bool verdeckt;
  } faelle[] = {
      {"access_token", true}, {"apiToken", true}, {"X-Api-Key", true},   {"tokens", true},
      {"clientSecret", true}, {"PASSWORD2", true}, {"refresh_TOKEN", true}, {"theme", false},
      {"show2", false},       {"width", false},    {"to_ken", false},
  };
  // The words are searched inside the key, ignoring case: "apiToken" and "PASSWORD2" are hidden.
  // "to_ken" contains none of them in one piece and so shows its value.
  for (const auto& f : faelle)
    EXPECT_EQ(browserSeite("https://h.de/?" + f.schluessel + "=GEHEIM").second,
              f.schluessel + (f.verdeckt ? "=…" : "=GEHEIM"))
        << f.schluessel;
}

TEST_F(Browser, ArtDerHerstellerSeiten) {
  struct Fall {
    std::string adresse, art, show;
  } faelle[] = {
      {"https://zelvo.de/overlay/master", "master", ""},
      {"https://www.ZELVO.de:443/Overlay/MASTER?show=x&view=overlay", "master", ""},
      {"https://user:pw@zelvo.de/master", "master", ""},
      {"https://zelvo.de/?show=quiz&view=overlay", "show", "quiz"},
      {"https://live.zelvo.de/s?view=overlay&show=Quiz%20Abend", "show", "Quiz Abend"},
      {"https://zelvo.de/?show=quiz&view=Overlay", "", ""},
      {"https://zelvo.de/?show=&view=overlay", "", ""},
      {"https://zelvo.de/?show=quiz", "", ""},
      // Only the domain itself and its subdomains.
      {"https://evilzelvo.de/master", "", ""},
      {"https://zelvo.de.evil.com/master", "", ""},
      {"https://evil.com/zelvo.de/master", "", ""},
      {"zelvo.de/master", "", ""},
      {"file:///zelvo.de/master", "", ""},
  };
  for (const auto& f : faelle) {
    // The host must be the set domain or end in a dot plus that domain; port and user info do not
    // count. "master" is recognised when the path contains the overlay path in any case, and it
    // wins over a show in the query. A show needs "view=overlay" in exactly this spelling and a
    // value that is not empty.
    auto [art, show] = browserArt(f.adresse);
    EXPECT_EQ(art, f.art) << f.adresse;
    EXPECT_EQ(show, f.show) << f.adresse;
  }
  // Both are build settings.
  bau().webDomain = "example.org";
  bau().overlayPfad = "alle";
  // The overlay path is searched as a part of the path, so "alle" also matches "alle-shows".
  EXPECT_EQ(browserArt("https://example.org/alle-shows").first, "master");
  EXPECT_EQ(browserArt("https://zelvo.de/overlay/master").first, "");
}

TEST_F(Browser, SzenenMitJedeSzeneEinmalSortiert) {
  // "b" holds X twice and must appear once. Groups count like scenes, while a browser source with
  // items does not. In "c" the number, the bare text and the numeric name are passed over and the
  // valid item after them is still found; "d" and "e" have no item list at all.
  auto k = kontext(sammlung({szene("b", {"X", "X", "Y"}), szene("a", {"X"}), szene("G", {"X"}, "group"),
                             szene("nicht", {"X"}, "browser_source"), R"({"id":"scene","name":"c","settings":{"items":[1,"X",{"name":7},{"name":"X"}]}})",
                             R"({"id":"scene","name":"d","settings":{"items":{"name":"X"}}})",
                             R"({"id":"scene","name":"e","settings":"X"})"}));
  // Sorted by bytes, so the capital "G" comes before "a".
  EXPECT_EQ(szenenMit(*k.Sammlung, "X"), (std::vector<std::string>{"G", "a", "b", "c"}));
  EXPECT_EQ(szenenMit(*k.Sammlung, "Y"), (std::vector<std::string>{"b"}));
  // Source names are compared exactly: a small "x" is another source.
  EXPECT_TRUE(szenenMit(*k.Sammlung, "x").empty());
}

TEST_F(Browser, MehrfachAufDerFixtur) {
  auto bs = pruefeBrowserMehrfach(kontext(fixturText()));
  ASSERT_EQ(bs.size(), 1u);
  const Befund& b = bs[0];
  EXPECT_EQ(b.ID, "browser_mehrfach");
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Bereich, "Bild & Leistung");
  EXPECT_FALSE(b.Behebbar);
  // This finding comes from the scene collection and not from the log, unlike the version
  // findings.
  EXPECT_FALSE(b.AusLog);
  EXPECT_TRUE(b.Aenderungen.empty());
  EXPECT_EQ(b.Titel, "3 Seiten werden von mehreren Browserquellen geladen");
  // Six of the seven rows below carry the background note. Only "Alerts Klein" lacks it, so the
  // number and the notes must be counted by the same rule.
  EXPECT_EQ(b.Was, "Diese Quellen öffnen jeweils dieselbe Seite, teils mit anderen Zusätzen. 6 davon laufen auch dann "
                   "weiter, wenn ihre Szene nicht zu sehen ist:");
  struct Zeile {
    std::string id, text, hinweis;
  } erwartet[] = {
      {"Chat", "chat.example.com/c: „Chat“ (in: Szene 1)", "400×800 · läuft im Hintergrund weiter"},
      {"Chat 2", "chat.example.com/c: „Chat 2“ (in: Szene Chat)", "400×800 · läuft im Hintergrund weiter"},
      {"Alerts", "widgets.example.com/alerts: „Alerts“ (in: Szene 1, Szene 2, Szene 3)",
       "800×600 · theme=dark&token=… · läuft im Hintergrund weiter"},
      {"Alerts Klein", "widgets.example.com/alerts: „Alerts Klein“ (in: Szene 3)", "400×300 · Token=…&theme=light"},
      {"Alerts Kopie", "widgets.example.com/alerts: „Alerts Kopie“ (in: Szene 2)",
       "800×600 · theme=dark&token=… · läuft im Hintergrund weiter"},
      {"Master", "zelvo.de/overlay/master: „Master“ (in: Szene 1, Szene 2)", "1920×1080 · läuft im Hintergrund weiter"},
      {"Master Hochkant", "zelvo.de/overlay/master: „Master Hochkant“ (in: Hochkant)",
       "1080×1920 · format=9x16 · läuft im Hintergrund weiter"},
  };
  // Must be an assertion: with more entries than expected rows the loop would read past the end of
  // the array.
  ASSERT_EQ(b.Eintraege.size(), std::size(erwartet));
  for (std::size_t i = 0; i < b.Eintraege.size(); ++i) {
    EXPECT_EQ(b.Eintraege[i].ID, erwartet[i].id);
    EXPECT_EQ(b.Eintraege[i].Text, erwartet[i].text);
    EXPECT_EQ(b.Eintraege[i].Hinweis, erwartet[i].hinweis);
    EXPECT_FALSE(b.Eintraege[i].Vorgewaehlt);
  }

  setzeSpracheWert("en");
  auto en = pruefeBrowserMehrfach(kontext(fixturText()));
  ASSERT_EQ(en.size(), 1u);
  EXPECT_EQ(en[0].Titel, "3 pages are loaded by several browser sources");
  EXPECT_EQ(en[0].Was, "These sources open the same page, partly with different parameters. 6 of them keep running even "
                       "when their scene is not visible:");
  EXPECT_EQ(en[0].Bereich, "Video & performance");
  EXPECT_EQ(en[0].Eintraege[1].Text, "chat.example.com/c: „Chat 2“ (in: Szene Chat)");
  EXPECT_EQ(en[0].Eintraege[1].Hinweis, "400×800 · keeps running in the background");
  EXPECT_NE(en[0].Loesung.find("“Identical browser sources”"), std::string::npos);
  EXPECT_NE(en[0].Loesung.find("“Shutdown source when not visible”"), std::string::npos);
}

TEST_F(Browser, MehrfachEinzelneSeiteOhneSzeneUndLokaleDatei) {
  // C counts as a local file and drops out. D writes the same flag as the text "true", which does
  // not count, so it stays. B differs from A by a slash and a parameter only, so both belong to
  // the same page.
  auto k = kontext(sammlung({browser("A", "https://h.de/x?b=2"), browser("B", "https://h.de/x/?a=1", R"(,"shutdown":true)"),
                             browser("C", "https://h.de/x", R"(,"is_local_file":true)"),
                             browser("D", "https://h.de/x", R"(,"is_local_file":"true","width":"breit","height":1e400)")}));
  auto bs = pruefeBrowserMehrfach(k);
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Titel, "1 Seiten werden von mehreren Browserquellen geladen");
  EXPECT_EQ(ids(bs[0]), (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(bs[0].Eintraege[0].Text, "h.de/x: „A“ (in keiner Szene)");
  EXPECT_EQ(bs[0].Eintraege[0].Hinweis, "1920×1080 · b=2 · läuft im Hintergrund weiter");
  // "shutdown" is set for B, so the note about running in the background is missing.
  EXPECT_EQ(bs[0].Eintraege[1].Hinweis, "1920×1080 · a=1");
  // A width that is no number is shown as "?". The height is printed as written, so a value too
  // large for a double does not turn into infinity.
  EXPECT_EQ(bs[0].Eintraege[2].Hinweis, "?×1e400 · läuft im Hintergrund weiter");
  setzeSpracheWert("en");
  EXPECT_EQ(pruefeBrowserMehrfach(k)[0].Eintraege[0].Text, "h.de/x: „A“ (in no scene)");
  EXPECT_EQ(pruefeBrowserMehrfach(k)[0].Titel, "1 pages are loaded by several browser sources");
  // One source per page, or no collection: nothing.
  EXPECT_TRUE(pruefeBrowserMehrfach(kontext(sammlung({browser("A", "https://h.de/x"), browser("B", "https://h.de/y")}))).empty());
  // A context without a collection has to be caught before anything in it is read.
  EXPECT_TRUE(pruefeBrowserMehrfach(Kontext{}).empty());
}

TEST_F(Browser, GleichAufDerFixtur) {
  auto bs = pruefeBrowserGleich(kontext(fixturText()));
  ASSERT_EQ(bs.size(), 1u);
  const Befund& b = bs[0];
  EXPECT_EQ(b.ID, "browser_gleich");
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_TRUE(b.Behebbar);
  EXPECT_TRUE(b.Vorgewaehlt);
  EXPECT_EQ(b.Titel, "2 Browserquellen gibt es doppelt");
  EXPECT_EQ(b.Was, "Diese Quellen sind genau gleich eingestellt wie eine andere (gleiche Adresse, gleiche Größe, gleiche "
                   "Filter), laufen aber als eigener Browser:");
  // The one in three scenes stays; on a tie the name that sorts first. The
  // local files ("Datei", "Datei 2") have no host and are never merged.
  EXPECT_EQ(ids(b), (std::vector<std::string>{"Chat 2::Chat", "Alerts Kopie::Alerts"}));
  EXPECT_EQ(b.Eintraege[0].Text, "„Chat 2“ löschen, überall „Chat“ verwenden");
  EXPECT_EQ(b.Eintraege[0].Hinweis, "chat.example.com/c · in: Szene Chat");
  EXPECT_EQ(b.Eintraege[1].Hinweis, "widgets.example.com/alerts · in: Szene 2");
  EXPECT_TRUE(b.Eintraege[1].Vorgewaehlt);
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "geraet_zusammenlegen");
  ASSERT_NE(b.Aenderungen[0].namenVon("Alerts Kopie::Alerts"), nullptr);
  // The change gives back both names for an ID, so the fix does not have to split it at "::",
  // which would go wrong for names that contain it.
  EXPECT_EQ(*b.Aenderungen[0].namenVon("Alerts Kopie::Alerts"), (std::vector<std::string>{"Alerts Kopie", "Alerts"}));

  setzeSpracheWert("en");
  auto en = pruefeBrowserGleich(kontext(fixturText()));
  EXPECT_EQ(en[0].Titel, "2 browser sources exist twice");
  EXPECT_EQ(en[0].Was, "These sources are set up exactly like another one (same address, same size, same filters) but run "
                       "as a separate browser:");
  EXPECT_EQ(en[0].Eintraege[0].Text, "Delete “Chat 2”, use “Chat” everywhere");
  EXPECT_EQ(en[0].Eintraege[0].Hinweis, "chat.example.com/c · in: Szene Chat");
}

TEST_F(Browser, GleichNurWennAllesGleich) {
  // Three versions of one filter: switched on, switched off, and switched on with other key order
  // and another name. Only the first and the last count as equal.
  const std::string an = R"([{"id":"f","enabled":true,"settings":{"a":1},"name":"X"}])";
  const std::string aus = R"([{"id":"f","enabled":false,"settings":{"a":1},"name":"X"}])";
  const std::string anderName = R"([{"settings":{"a":1},"enabled":true,"id":"f","name":"Y"}])";
  // Filters differing only in "enabled" are not identical; their names and
  // key order do not matter, nor does the order of settings keys.
  auto k = kontext(sammlung({browser("A", "https://h.de/", "", an), browser("B", "https://h.de/", "", aus),
                             R"({"id":"browser_source","name":"C","settings":{"height":1080,"width":1920,"url":"https://h.de/"},"filters":)" + anderName + "}",
                             browser("D", "https://h.de/", R"(,"css":"x")")}));
  auto bs = pruefeBrowserGleich(k);
  ASSERT_EQ(bs.size(), 1u);
  // A and C are a pair. B has its filter switched off and D an additional setting, so both stay
  // out. With no scenes on either side the name decides, and A is kept.
  EXPECT_EQ(ids(bs[0]), (std::vector<std::string>{"C::A"}));
  // Numbers compare in their written form: 1920 and 1920.0 differ.
  EXPECT_TRUE(pruefeBrowserGleich(kontext(sammlung({browser("A", "https://h.de/"),
                                                    browser("B", "https://h.de/", R"(,"width":1920.0)")})))
                  .empty());
  // A copy with the kept source's own name is never merged into it.
  auto gleich = pruefeBrowserGleich(kontext(sammlung({browser("A", "https://h.de/"), browser("A", "https://h.de/"),
                                                      browser("B", "https://h.de/")})));
  ASSERT_EQ(gleich.size(), 1u);
  EXPECT_EQ(ids(gleich[0]), (std::vector<std::string>{"B::A"}));
  EXPECT_TRUE(pruefeBrowserGleich(kontext(sammlung({browser("A", "https://h.de/"), browser("A", "https://h.de/")}))).empty());
  // Without a host (also a non-text address) nothing is merged.
  EXPECT_TRUE(pruefeBrowserGleich(kontext(sammlung({browser("A", "C:/x.html"), browser("B", "C:/x.html")}))).empty());
  // Both addresses are the number 5 and so equal, but they yield no host, and that alone rules out
  // the merge.
  EXPECT_TRUE(pruefeBrowserGleich(kontext(R"({"sources":[{"id":"browser_source","name":"A","settings":{"url":5}},)"
                                          R"({"id":"browser_source","name":"B","settings":{"url":5}}]})"))
                  .empty());
}

TEST_F(Browser, GleichBehaeltDieMeistenSzenenSortiertNachHinweis) {
  auto k = kontext(sammlung({browser("Z1", "https://b.de/"), browser("Z2", "https://b.de/"), browser("A2", "https://a.de/"),
                             browser("A1", "https://a.de/"), browser("A3", "https://a.de/"), szene("S1", {"Z2", "A3"}),
                             szene("S2", {"Z2", "A3"}), szene("S3", {"Z2", "Z1"})}));
  auto bs = pruefeBrowserGleich(k);
  ASSERT_EQ(bs.size(), 1u);
  // a.de: A3 (two scenes) stays; b.de: Z2 (three) stays. Sorted by hint, then ID.
  EXPECT_EQ(ids(bs[0]), (std::vector<std::string>{"A1::A3", "A2::A3", "Z1::Z2"}));
  // The hint starts with the page, so sorting by it groups the copies of one page. A1 and A2 have
  // the same hint, and the ID decides between them.
  EXPECT_EQ(bs[0].Eintraege[0].Hinweis, "a.de · in keiner Szene");
  EXPECT_EQ(bs[0].Eintraege[2].Hinweis, "b.de · in: S3");
  EXPECT_EQ(bs[0].Titel, "3 Browserquellen gibt es doppelt");
}

// Names holding "::" can build one entry ID from two different pairs: the
// ID then stands for no names at all, and the fix refuses it.
TEST_F(Browser, DoppeldeutigeEintragsIdOhneNamen) {
  // On the first page "c" stands in two scenes and is kept, which gives "a::b" + "::" + "c". On
  // the second "b::c" stands in two and is kept, which gives "a" + "::" + "b::c". Both read
  // "a::b::c". Without the scenes the names would decide and the IDs would differ.
  auto k = kontext(sammlung({browser("c", "https://u1.de/"), browser("a::b", "https://u1.de/"),
                             browser("b::c", "https://u2.de/"), browser("a", "https://u2.de/"), szene("S", {"c", "b::c"}),
                             szene("T", {"c", "b::c"})}));
  auto bs = pruefeBrowserGleich(k);
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(ids(bs[0]), (std::vector<std::string>{"a::b::c", "a::b::c"}));
  // A null pointer is the answer for an ID that fits two pairs; choosing one of them could delete
  // the wrong source.
  EXPECT_EQ(bs[0].Aenderungen[0].namenVon("a::b::c"), nullptr);
}

TEST_F(Browser, StattMasterAufDerFixtur) {
  auto bs = pruefeBrowserStattMaster(kontext(fixturText()));
  ASSERT_EQ(bs.size(), 1u);
  const Befund& b = bs[0];
  EXPECT_EQ(b.ID, "browser_statt_master");
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_TRUE(b.Behebbar);
  EXPECT_TRUE(b.Vorgewaehlt);
  EXPECT_EQ(b.Titel, "2 Show-Overlays laufen einzeln neben der Master-Quelle");
  EXPECT_EQ(b.Was, "Deine Master-Quelle zeigt immer die Show, die gerade läuft. Diese Quellen laden zusätzlich je eine "
                   "einzelne Show:");
  // Each show is paired with the master of the same orientation, which is why Show Talk goes to
  // the portrait one.
  EXPECT_EQ(ids(b), (std::vector<std::string>{"Show Quiz::Master", "Show Talk::Master Hochkant"}));
  EXPECT_EQ(b.Eintraege[0].Text, "„Show Quiz“ (Show quiz) löschen, dort „Master“ verwenden");
  EXPECT_EQ(b.Eintraege[0].Hinweis, "in: Szene 1, Szene 3");
  // Groups appear in the list next to scenes, since the swap changes their items too.
  EXPECT_EQ(b.Eintraege[1].Hinweis, "in: Gruppe, Hochkant");
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "browser_auf_master");
  setzeSpracheWert("en");
  auto en = pruefeBrowserStattMaster(kontext(fixturText()));
  EXPECT_EQ(en[0].Titel, "2 show overlays run separately next to the master source");
  EXPECT_EQ(en[0].Was, "Your master source always shows the show that is currently running. These sources additionally "
                       "load one single show each:");
  EXPECT_EQ(en[0].Eintraege[1].Text, "Delete “Show Talk” (show talk), use “Master Hochkant” there");
}

TEST_F(Browser, StattMasterWaehltNachAusrichtungUndSzenen) {
  // The show address ends in "show=", so each test only appends the name.
  const std::string m = "https://zelvo.de/overlay/master", s = "https://zelvo.de/?view=overlay&show=";
  // Repeats width and height behind the defaults of browser() and so turns a source to portrait.
  const std::string hoch = R"(,"width":1080,"height":1920)";
  // A portrait show beside only a landscape master: no entry, no finding.
  EXPECT_TRUE(pruefeBrowserStattMaster(kontext(sammlung({browser("M", m), browser("S", s + "a", hoch)}))).empty());
  // A show without a master, and in the next line a master without a show: either one alone is no
  // reason for a finding.
  EXPECT_TRUE(pruefeBrowserStattMaster(kontext(sammlung({browser("S", s + "a")}))).empty());
  EXPECT_TRUE(pruefeBrowserStattMaster(kontext(sammlung({browser("M", m)}))).empty());
  // Two landscape masters in two and five scenes: the one in five.
  std::vector<std::string> q{browser("M2", m), browser("M5", m), browser("S", s + "a")};
  // The first two scenes hold both masters, the other three only M5. That gives two against five.
  for (int i = 0; i < 5; ++i) q.push_back(szene("Sz" + std::to_string(i), i < 2 ? std::vector<std::string>{"M2", "M5"}
                                                                               : std::vector<std::string>{"M5"}));
  EXPECT_EQ(ids(pruefeBrowserStattMaster(kontext(sammlung(q)))[0]), (std::vector<std::string>{"S::M5"}));
  // A tie: the earliest master in collection order.
  EXPECT_EQ(ids(pruefeBrowserStattMaster(kontext(sammlung({browser("Mb", m), browser("Ma", m), browser("S", s + "a")})))[0]),
            (std::vector<std::string>{"S::Mb"}));
  // Sizes as text read as numbers; 1e400 and other types count as 0 (so 0
  // above -5 is portrait, 0 beside 0 is not).
  EXPECT_EQ(ids(pruefeBrowserStattMaster(kontext(sammlung(
                {browser("M", m, R"(,"width":"1080","height":"1920")"), browser("S", s + "a", R"(,"width":-5,"height":1e400)"),
                 browser("T", s + "b", R"(,"width":null,"height":[1])"), browser("U", s + "c", hoch)})))[0]),
            (std::vector<std::string>{"S::M", "U::M"}));
  // A show under the master's own name is never swapped.
  EXPECT_TRUE(pruefeBrowserStattMaster(kontext(sammlung({browser("M", m), browser("M", s + "a")}))).empty());
}

TEST_F(Browser, VerdeckteWerteNieInDerAntwort) {
  auto k = kontext(fixturText());
  std::vector<Befund> alle;
  // The three checks have the same signature, so the loop can go over plain function pointers. On
  // the fixture each gives one finding, which the count below relies on.
  for (auto p : {pruefeBrowserMehrfach, pruefeBrowserGleich, pruefeBrowserStattMaster})
    for (auto& b : p(k)) alle.push_back(std::move(b));
  ASSERT_EQ(alle.size(), 3u);
  // Searches the complete JSON answer, so a value that slips into any field is noticed, not only
  // one in a hint.
  std::string antwort = schreibeJson(zuJson(alle), jsonApi);
  EXPECT_EQ(antwort.find("geheim123"), std::string::npos);
  // Proves that the search above was not empty by chance: the token parameter is in the answer,
  // with its value hidden.
  EXPECT_NE(antwort.find("token=…"), std::string::npos);

  // Keys that only hold one of the words.
  const std::string seite = "https://h.de/w?access_token=geheimA&apiToken=geheimB";
  auto mehrfach = pruefeBrowserMehrfach(kontext(sammlung({browser("A", seite), browser("B", seite + "&x=1")})));
  ASSERT_EQ(mehrfach.size(), 1u);
  antwort = schreibeJson(zuJson(mehrfach), jsonApi);
  // "geheim" is the common beginning of both secret values, so one search covers the two keys.
  EXPECT_EQ(antwort.find("geheim"), std::string::npos) << antwort;
  EXPECT_EQ(mehrfach[0].Eintraege.at(0).Hinweis, "1920×1080 · access_token=…&apiToken=… · läuft im Hintergrund weiter");
}

// Wrong types anywhere and odd names: a normal answer, no crash.
TEST_F(Browser, KaputteSammlungen) {
  // Neighbouring literals without a comma join into one collection, so the long third case mixes
  // many broken sources at once. The last case has two scenes that contain each other, which would
  // never end in a search that follows items without limit.
  const char* faelle[] = {
      R"({})",
      R"({"sources":5,"groups":"x"})",
      R"({"sources":[1,"a",null,[],{"id":"browser_source"},{"id":"browser_source","settings":[]},)"
      R"({"id":"browser_source","name":7,"settings":{"url":"https://h.de/"}},)"
      R"({"id":"browser_source","name":"n","settings":{"url":"https://h.de/"},"filters":{"a":1}},)"
      R"({"id":"browser_source","name":"m","settings":{"url":"https://h.de/"},"filters":[1,null,{"id":5}]},)"
      R"({"id":["scene"],"name":"s","settings":{"items":[{"name":"n"}]}}]})",
      (R"({"sources":[{"id":"scene","name":"Z","settings":{"items":[{"name":"Z"},{"name":"Y"}]}},)"
       R"({"id":"scene","name":"Y","settings":{"items":[{"name":"Z"}]}}]})"),
  };
  for (const char* f : faelle) {
    auto k = kontext(f);
    for (auto p : {pruefeBrowserMehrfach, pruefeBrowserGleich, pruefeBrowserStattMaster}) {
      auto bs = p(k);
      // Whether a finding comes is left open. If one comes, it must have entries, since a title
      // without any would tell the user nothing.
      for (const auto& b : bs) EXPECT_FALSE(b.Eintraege.empty()) << f;
    }
  }
  // Holds quotes, angle brackets, the ID separator and a percent sign. The show's name decodes
  // from "%25s" to "%s" and must appear literally in the text, so neither may be used as a format
  // string.
  const std::string seltsam = "Quiz \"<&>\" :: 100%";
  auto k = kontext(sammlung({browser("M", "https://zelvo.de/master"), browser(seltsam, "https://zelvo.de/?view=overlay&show=%25s")}));
  auto bs = pruefeBrowserStattMaster(k);
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Eintraege[0].ID, seltsam + "::M");
  EXPECT_EQ(bs[0].Eintraege[0].Text, "„" + seltsam + "“ (Show %s) löschen, dort „M“ verwenden");
}

TEST_F(Browser, MasterTauschFixtur) {
  auto k = kontext(fixturText());
  auto& s = *k.Sammlung;
  auto z = browserAufMaster(s, "Show Quiz", "Master");
  EXPECT_TRUE(z.ok);
  // Szene 1 held the master already: the show item only disappears there.
  EXPECT_EQ(z.text, "„Show Quiz“ gelöscht, in 1 Szenen steht jetzt „Master“");
  EXPECT_EQ(szenenMit(s, "Show Quiz"), std::vector<std::string>{});
  EXPECT_EQ(szenenMit(s, "Master"), (std::vector<std::string>{"Szene 1", "Szene 2", "Szene 3"}));
  // The swapped item keeps its place, size and id and points at the master.
  const Json* szene3 = nullptr;
  // The pointers lead into the collection itself, so they show its state after the swap.
  for (const Json* q : s.Quellen())
    if (obs::text((*q)["name"]) == "Szene 3") szene3 = q;
  ASSERT_NE(szene3, nullptr);
  const auto& items = obs::liste(obs::einstellungen(*szene3)["items"]);
  // Asserts the length first, because the next checks access index 1.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(obs::text(items[1]["name"]), "Master");
  // The uuid has to change along with the name; otherwise the item would name the master but still
  // refer to the deleted source.
  EXPECT_EQ(obs::text(items[1]["source_uuid"]), "00000000-0000-4000-8000-000000000110");
  // Compares the number as written, so a rewrite such as 0.50 would be noticed as well.
  EXPECT_EQ(items[1]["scale"]["x"].zahlText(), "0.5");
  EXPECT_EQ(items[1]["id"].zahlText(), "2");
  for (const Json* q : s.Quellen()) EXPECT_NE(obs::text((*q)["name"]), "Show Quiz");

  setzeSpracheWert("en");
  // Works on the collection already changed by the first swap. "Hochkant" held this master before,
  // so only "Gruppe" is counted, and groups count as scenes here.
  auto t = browserAufMaster(s, "Show Talk", "Master Hochkant");
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.text, "“Show Talk” deleted, “Master Hochkant” now in 1 scenes");
  EXPECT_EQ(szenenMit(s, "Master Hochkant"), (std::vector<std::string>{"Gruppe", "Hochkant"}));
}

TEST_F(Browser, MasterTauschVerweigert) {
  auto text = fixturText();
  auto k = kontext(text);
  auto& s = *k.Sammlung;
  // The collection as text, taken before the first attempt. Comparing with it at the end shows
  // that the refusals changed nothing, not even part of an item.
  std::string vorher = obs::sammlungText(s.Daten);
  // The master was renamed since the examination; or both names are equal.
  auto z = browserAufMaster(s, "Show Quiz", "Master alt");
  EXPECT_FALSE(z.ok);
  EXPECT_EQ(z.text, "✗ „Master alt“ nicht gefunden");
  // With equal names the swap would delete the very source it is meant to put in place.
  EXPECT_FALSE(browserAufMaster(s, "Master", "Master").ok);
  // The show overlay was renamed or deleted since the examination: nothing
  // was deleted, so the swap must not report that it was.
  auto weg = browserAufMaster(s, "Show alt", "Master");
  EXPECT_FALSE(weg.ok);
  EXPECT_EQ(weg.text, "✗ „Show alt“ nicht gefunden");
  EXPECT_EQ(obs::sammlungText(s.Daten), vorher);
  setzeSpracheWert("en");
  EXPECT_EQ(browserAufMaster(s, "Show Quiz", "Master alt").text, "✗ “Master alt” not found");
  EXPECT_EQ(browserAufMaster(s, "Show alt", "Master").text, "✗ “Show alt” not found");
  EXPECT_EQ(obs::sammlungText(s.Daten), vorher);
}

TEST_F(Browser, MasterTauschOhneUuidUndMitZyklus) {
  // A master without "uuid" gives the items null; scenes that hold each
  // other end like any other scene.
  auto k = kontext(R"({"sources":[{"id":"browser_source","name":"M","settings":{}},)"
                   R"({"id":"browser_source","name":"S","uuid":"u-s","settings":{}},)"
                   R"({"id":"scene","name":"A","settings":{"items":[{"name":"B"},{"name":"S","source_uuid":"u-s"},{"name":"S"}]}},)"
                   R"({"id":"scene","name":"B","settings":{"items":[{"name":"A"},{"name":"S"}]}}]})");
  auto z = browserAufMaster(*k.Sammlung, "S", "M");
  EXPECT_TRUE(z.ok);
  // A holds the show twice, once with a uuid and once by name only. The number counts scenes, not
  // items, so it is 2.
  EXPECT_EQ(z.text, "„S“ gelöscht, in 2 Szenen steht jetzt „M“");
  std::string text = obs::sammlungText(k.Sammlung->Daten);
  // The search includes the quotes, so it finds the name as a source or as an item but not the "s"
  // in another text. Nothing may refer to the deleted source any more.
  EXPECT_EQ(text.find("\"S\""), std::string::npos) << text;
  EXPECT_EQ(szenenMit(*k.Sammlung, "M"), (std::vector<std::string>{"A", "B"}));
  for (const Json* q : k.Sammlung->Quellen())
    for (const auto& i : obs::liste(obs::einstellungen(*q)["items"]))
      if (obs::text(i["name"]) == "M") {
        EXPECT_TRUE(i["source_uuid"].istNull());
      }
}

}  // namespace
}  // namespace quorva::analyse
