// The scene-collection repair routines: golden collections after each edit,
// the naming and numbering rules, and the deciders the checks use.
#include "reparatur/reparaturen.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <set>

#include "basis/sprache.h"
#include "reparatur/reparatur_hilfe.h"

namespace quorva::reparatur {
namespace {

using namespace quorva::reparatur::test;

// Runs the collection repairs on scene collections loaded from fixtures or from inline JSON, then
// checks the result flag, the reported sentence and the changed JSON. The golden tests compare the
// whole saved text after new UUIDs are replaced by a placeholder, so a stray edit in another
// source shows too. Reported sentences depend on a process-wide language; the guard object below
// sets one and leaves German behind. The numbering test has no guard yet expects German quotation
// marks, so German must be in force when it starts.
struct Sprache {
  explicit Sprache(const char* s) { setzeSpracheWert(s); }
  ~Sprache() { setzeSpracheWert("de"); }
};

// The loop runs on after a hit, so of two sources with one name the later one is returned. Without
// a hit the result is null, which the merge test uses to show that a source is gone.
const Json* quelleNamens(const obs::Sammlung& s, std::string_view name) {
  const Json* treffer = nullptr;
  for (const Json* q : s.Quellen())
    if (obs::text((*q)["name"]) == name) treffer = q;
  return treffer;
}

// The scene must exist, because the lookup's null is not caught here. The result is a reference
// into existing JSON, not a copy.
const Json& szenenItems(const obs::Sammlung& s, std::string_view szene) {
  return obs::einstellungen(*quelleNamens(s, szene))["items"];
}

TEST(Reparaturen, NeueUuidIstVersionVier) {
  // The fixed 4 is the version digit. The fourth group starts with 8, 9, a or b, the four hex
  // digits whose top two bits are 10, the standard variant. FullMatch also rejects extra
  // characters at either end.
  RE2 form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> gesehen;
  for (int i = 0; i < 200; ++i) {
    std::string u = neueUUID();
    EXPECT_TRUE(RE2::FullMatch(u, form)) << u;
    gesehen.insert(u);
  }
  // A repeated UUID would not enlarge the set, so 200 entries mean 200 different values.
  EXPECT_EQ(gesehen.size(), 200u);
}

TEST(Reparaturen, TiefeKopieHaeltZahlenUndIstUnabhaengig) {
  // These spellings would not survive a trip through a double: 1.0 could come back as 1, 1e3 as
  // 1000 and 0.10000000000000001 as 0.1. The copy has to keep the number text itself.
  auto j = leseJson(R"({"a":1.0,"b":[1e3,-0],"c":{"d":0.10000000000000001}})");
  ASSERT_TRUE(j);
  Json k = tiefeKopie(*j);
  EXPECT_EQ(schreibeJson(k), schreibeJson(*j));
  // Changing the copy must leave the original's "1.0" alone, which fails if both share a node.
  k.setze("a", 2);
  EXPECT_EQ((*j)["a"].zahlText(), "1.0");
}

TEST(Reparaturen, GeraetZusammenlegenGolden) {
  Sprache de("de");
  auto s = ladeSammlung();
  auto z = geraetZusammenlegen(s, "Cam 2", "Cam");
  EXPECT_TRUE(z.ok);
  EXPECT_EQ(z.text, "„Cam 2“ gelöscht, in 2 Szenen jetzt „Cam“");
  EXPECT_EQ(quelleNamens(s, "Cam 2"), nullptr);
  vergleicheGolden(s, "nach_zusammenlegen.json");
}

TEST(Reparaturen, GeraetZusammenlegenNimmtDieSpaetereQuelleUndMeldetFehlendes) {
  Sprache en("en");
  auto s = ladeSammlung();
  // A second source named Cam after the first: its uuid is the one used.
  Json zweite = tiefeKopie(*quelleNamens(s, "Cam"));
  zweite.setze("uuid", "spaeter");
  // Appended at the end, so two sources are now called Cam and the merge has to settle on one of
  // them.
  s.Daten.finde("sources")->anhaengen(zweite);
  auto z = geraetZusammenlegen(s, "Cam 2", "Cam");
  EXPECT_EQ(z.text, "“Cam 2” deleted, now “Cam” in 2 scenes");
  for (const auto& e : szenenItems(s, "Szene 2").elemente()) {
    if (obs::text(e["name"]) == "Cam") {
      EXPECT_EQ(obs::text(e["source_uuid"]), "spaeter");
    }
  }

  // The source to delete exists here and only the target is missing. The equal text afterwards
  // proves that nothing is removed before both names have been found.
  auto vorher = obs::sammlungText(s.Daten);
  auto fehlt = geraetZusammenlegen(s, "Cam", "Gibt es nicht");
  EXPECT_FALSE(fehlt.ok);
  EXPECT_EQ(fehlt.text, "✗ “Gibt es nicht” not found");
  EXPECT_EQ(obs::sammlungText(s.Daten), vorher);
}

TEST(Reparaturen, NetzquelleAusGolden) {
  Sprache de("de");
  auto s = ladeSammlung();
  auto z = netzquelleAus(s, "srt://127.0.0.1:9000?mode=listener");
  EXPECT_TRUE(z.ok);
  // Szene 2 shows it hidden already: only Szene 1 counts.
  EXPECT_EQ(z.text, "„Handy“ in 1 Szenen ausgeblendet, verbindet sich nur noch, wenn sie zu sehen ist");
  vergleicheGolden(s, "nach_netzquelle.json");

  // A second run finds nothing left to hide but still succeeds, with a count of 0, so repeating
  // the repair is harmless to the result.
  auto nochmal = netzquelleAus(s, "srt://127.0.0.1:9000?mode=listener");
  EXPECT_TRUE(nochmal.ok);
  EXPECT_NE(nochmal.text.find(" 0 Szenen"), std::string::npos);

  auto vorher = obs::sammlungText(s.Daten);
  auto fehlt = netzquelleAus(s, "srt://anders");
  EXPECT_FALSE(fehlt.ok);
  EXPECT_EQ(fehlt.text, "");
  EXPECT_EQ(obs::sammlungText(s.Daten), vorher);
}

TEST(Reparaturen, TonUeberWindowsGolden) {
  Sprache de("de");
  auto s = ladeSammlung();
  auto z = tonUeberWindows(s, "Cam", "{0.0.1.00000000}.{abc}", "Digitale Audioschnittstelle (Cam Link 4K)");
  EXPECT_TRUE(z.ok);
  // "Cam Ton" exists already, so the new source is "Cam Ton 2".
  EXPECT_EQ(z.text,
            "Ton von „Cam“ läuft jetzt über „Cam Ton 2“ (Digitale Audioschnittstelle (Cam Link 4K), in 2 Szenen)");
  vergleicheGolden(s, "nach_ton.json");
}

TEST(Reparaturen, TonUeberWindowsNummeriertUndHebtDenZaehler) {
  auto s = ladeSammlung();
  // Items 1, 7 and 4 in Szene 1: the copy gets 8 and sits last; the scene's
  // counter follows, so OBS's next item cannot get 8 again.
  tonUeberWindows(s, "Cam", "id", "x");
  // "Cam Ton" and "Cam Ton 2" are both taken by now, so the search for a free name goes on to 3.
  auto z = tonUeberWindows(s, "Cam", "id", "x");
  EXPECT_NE(z.text.find("„Cam Ton 3“"), std::string::npos) << z.text;
  const auto& items = szenenItems(s, "Szene 1").elemente();
  // Three items to begin with plus one copy from each of the two calls.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(obs::text(items[3]["name"]), "Cam Ton 2");
  EXPECT_EQ(items[3]["id"].zahlText(), "8");
  EXPECT_EQ(obs::text(items[4]["name"]), "Cam Ton 3");
  EXPECT_EQ(items[4]["id"].zahlText(), "9");
  // The counter holds the last id handed out, 9, and not the next free one.
  EXPECT_EQ(obs::einstellungen(*quelleNamens(s, "Szene 1"))["id_counter"].zahlText(), "9");
  // The copy keeps the video item's place: position 12.5 / 1e3 as written.
  EXPECT_EQ(items[4]["pos"]["y"].zahlText(), "1e3");
}

TEST(Reparaturen, TonUeberWindowsOhneMixerUndEinstellungen) {
  // V has neither settings nor mixers, and its item in the scene carries a text where a number
  // belongs, so each fallback is needed once.
  auto s = obs::SammlungAusText("x.json", R"({"sources":[{"name":"V","id":"dshow_input"},
      {"name":"S","id":"scene","settings":{"items":[{"name":"V","id":"a"}]}}]})");
  ASSERT_TRUE(s);
  auto z = tonUeberWindows(*s, "V", "dev", "Label");
  EXPECT_TRUE(z.ok);
  const Json* v = quelleNamens(*s, "V");
  // V had no settings object, so the repair has to create one before it can set this switch.
  EXPECT_TRUE(obs::einstellungen(*v)["use_custom_audio_device"].wahr());
  EXPECT_EQ(obs::einstellungen(*v)["audio_device_id"].text(), "");
  const Json* neu = quelleNamens(*s, "V Ton");
  ASSERT_NE(neu, nullptr);
  // With no mixers on V to take over, the new source gets 255.
  EXPECT_EQ((*neu)["mixers"].zahlText(), "255");
  EXPECT_TRUE((*neu)["prev_ver"].istNull());
  // Pins the number of members, so one added to or dropped from the new source is noticed here.
  EXPECT_EQ(neu->groesse(), 22u);
  // An id that is no number counts as 0: the copy gets 1.
  EXPECT_EQ(szenenItems(*s, "S").elemente().back()["id"].zahlText(), "1");

  auto fehlt = tonUeberWindows(*s, "Gibt es nicht", "d", "l");
  EXPECT_FALSE(fehlt.ok);
  EXPECT_EQ(fehlt.text, "");
}

analyse::Kontext kontextMitLog(std::string log) {
  analyse::Kontext k;
  k.Log = std::move(log);
  return k;
}

TEST(Reparaturen, BehalteGeraet) {
  // C is left out of this map on purpose; the last two cases need a device with no known rate.
  std::map<std::string, std::string> fps{{"A", "30"}, {"B", "60"}};
  EXPECT_EQ(behalteGeraet(kontextMitLog("10:00:00.000: \tfps:\t60/1\n"), {"A", "B"}, fps), "B");
  // 60000/1001 is about 59.94, which still has to choose the device with 60, so comparing for
  // equality would fail.
  EXPECT_EQ(behalteGeraet(kontextMitLog("10:00:00.000: \tfps:\t60000/1001\n"), {"A", "B"}, fps), "B");
  // 25 matches neither device; it is 5 away from A and 35 away from B.
  EXPECT_EQ(behalteGeraet(kontextMitLog("10:00:00.000: \tfps:\t25/1\n"), {"A", "B"}, fps), "A");
  EXPECT_EQ(behalteGeraet(kontextMitLog(""), {"A", "B"}, fps), "A");
  // With no rate in the log, C, the device without an entry, is kept. Without C in the list the
  // same log gives A.
  EXPECT_EQ(behalteGeraet(kontextMitLog(""), {"A", "B", "C"}, fps), "C");
  // A denominator of 0 must not be divided by; the outcome is the one for a log without a rate.
  EXPECT_EQ(behalteGeraet(kontextMitLog("10:00:00.000: fps: 60/0\n"), {"A", "B", "C"}, fps), "C");
}

TEST(Reparaturen, PassendesAudiogeraet) {
  analyse::Kontext k;
  EXPECT_EQ(passendesAudiogeraet(k, "Cam Link 4K"), (std::pair<std::string, std::string>{}));
  windows::SystemInfo si;
  si.Aufnahmegeraete = {{"aus", "Cam Link 4K", "Cam Link 4K", false},
                        {"usb", "Digitale Audioschnittstelle", "USB", true},
                        {"mic", " Mikrofon", "Cam Link 4K ", true}};
  k.System = si;
  // The inactive device fits by name but is skipped; "USB" fits by being in the name.
  EXPECT_EQ(passendesAudiogeraet(k, "Game Capture USB").first, "usb");
  // Upper and lower case do not matter for the match. The label is joined from both names and
  // trimmed only at its outer ends: the space before Mikrofon goes, the one before the closing
  // bracket stays.
  EXPECT_EQ(passendesAudiogeraet(k, "cam link 4k"), (std::pair<std::string, std::string>{"mic", "Mikrofon (Cam Link 4K )"}));
  EXPECT_EQ(passendesAudiogeraet(k, ""), (std::pair<std::string, std::string>{}));
}

TEST(Reparaturen, IstKameraName) {
  EXPECT_TRUE(istKameraName("Sony ZV-E10"));
  // Having "Cam" in the name is enough here, while the capture device in the last line is not
  // taken for a camera.
  EXPECT_TRUE(istKameraName("Elgato Cam Link 4K"));
  EXPECT_TRUE(istKameraName("Meine WEBCAM"));
  EXPECT_FALSE(istKameraName("Game Capture HD60"));
}

}  // namespace
}  // namespace quorva::reparatur
