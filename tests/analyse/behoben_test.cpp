// Fixed markers, waiting findings and the ignore list.
#include "analyse/behoben.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test its own data folder, a fixed time zone and a test clock. The files under test
// lie in "Daten", beside the backup folder that the variable names. tmp must stay declared before
// sich, because members are initialised in that order and sich builds its path from tmp.
class Behoben : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::SetzeUmgebung tz{"TZ", "Europe/Berlin"};
  uhr::TestUhr uhr;
  // Setting TZ changes only the environment; tzset makes the C library take it up. SetUp runs
  // after the members are built, so the variable is already in place.
  void SetUp() override { tzset(); }
};

// Fills every field that waiting clears or rewrites, so that a test can see the change. By default
// it is a fixable yellow finding from the log, which a later stamp can make wait.
Befund logBefund(std::string id, std::string stufe = "gelb") {
  Befund b;
  b.ID = std::move(id);
  b.Stufe = std::move(stufe);
  b.Titel = "Ton hängt";
  b.Was = "alt";
  b.Loesung = "L";
  b.Warum = "W";
  b.Anleitung = {"a"};
  b.Eintraege = {{"e", "t", "", true}};
  b.Aenderungen = {{"profil"}};
  b.Behebbar = b.Vorgewaehlt = true;
  b.AusLog = true;
  return b;
}

TEST_F(Behoben, AuchBehobenEinZeitpunktUndSechzigTage) {
  fs::create_directories(tmp / "Daten");
  // One day past the sixty that a stamp is kept. Of the other two entries, "kaputt" is valid JSON
  // but no time, and "tonpuffer" is a day old and still counts.
  auto alt = uhr.jetzt() - 61 * 24h;
  tmp.schreibe("Daten/behoben.json", "{\"alt\":\"" + rfc3339(alt) + "\",\"kaputt\":\"gestern\",\"tonpuffer\":\"" +
                                         rfc3339(uhr.jetzt() - 24h) + "\"}");
  MerkeBehoben({"kamera_ton_aus"});
  auto s = leseBehoben();
  std::vector<std::string> keys;
  for (const auto& [k, t] : s) keys.push_back(k);
  // Marking the one ID also marks three related ones. The equal stamps checked below show that
  // "tonpuffer" lost its day-old time for the new one.
  EXPECT_EQ(keys, (std::vector<std::string>{"abtastrate", "kamera_ton_aus", "tonpuffer", "tonpuffer_begrenzen"}));
  EXPECT_EQ(s["abtastrate"], s["kamera_ton_aus"]);
  EXPECT_EQ(s["tonpuffer"], s["kamera_ton_aus"]);
  std::string datei = test::leseAlles(behobenPfad());
  EXPECT_EQ(datei.front(), '{');
  EXPECT_EQ(datei.find("kaputt"), std::string::npos);
  EXPECT_EQ(datei.find("\"alt\""), std::string::npos);
  EXPECT_EQ(datei.find('\n'), std::string::npos);
#ifndef _WIN32
  EXPECT_EQ(fs::status(zuPfad(behobenPfad())).permissions() & fs::perms::all, fs::perms(0644));  // POSIX modes
#endif
}

TEST_F(Behoben, LogStartZeitAusDemDateinamen) {
  auto t = logStartZeit("/x/logs/2025-03-01 20-15-07.txt");
  ASSERT_TRUE(t);
  // The name is the local time, in whatever zone the system has.
  EXPECT_TRUE(rfc3339(*t).starts_with("2025-03-01T20:15:07")) << rfc3339(*t);
#ifndef _WIN32
  // Berlin is still on winter time on 1 March, hence +01:00.
  EXPECT_EQ(rfc3339(*t), "2025-03-01T20:15:07+01:00");  // TZ by IANA name
#endif
  EXPECT_FALSE(logStartZeit("/x/logs/obs.txt"));
  // The shape fits but there is no month 13; it must be refused, not carried over into January of
  // the next year.
  EXPECT_FALSE(logStartZeit("/x/logs/2025-13-01 20-15-07.txt"));
  EXPECT_FALSE(logStartZeit("/x/2025-03-01 20-15-07/log.txt"));  // only the file name counts
}

TEST_F(Behoben, WartendNurBeiLogBefundMitSpaeteremStempel) {
  std::string logPfad = "/x/2025-03-01 20-15-07.txt";
  auto start = *logStartZeit(logPfad);
  fs::create_directories(tmp / "Daten");
  // Only "spaeter" meets every condition: stamped after the log's start, from the log and not
  // "gut". "gleich" has exactly the start time, "gut" has the good level, "ohnelog" loses its
  // AusLog below, and "ungestempelt" has no stamp here.
  tmp.schreibe("Daten/behoben.json", schreibeJson(Json::objekt({{"spaeter", rfc3339(start + 45min)},
                                                                {"gleich", rfc3339(start)},
                                                                {"gut", rfc3339(start + 1h)},
                                                                {"ohnelog", rfc3339(start + 1h)}})));
  std::vector<Befund> l{logBefund("spaeter"), logBefund("gleich"), logBefund("gut", "gut"), logBefund("ohnelog"),
                        logBefund("ungestempelt")};
  l[3].AusLog = false;
  markiereWartend(l, logPfad);
  const Befund& w = l[0];
  EXPECT_EQ(w.ID, "spaeter");
  EXPECT_EQ(w.Stufe, "info");
  EXPECT_EQ(w.Titel, "Wartet auf OBS-Neustart: Ton hängt");
  // The log starts at 20:15:07 and the stamp is 45 minutes later, 21:00:07; the text shows both
  // without seconds.
  EXPECT_EQ(w.Was,
            "Schon behoben um 21:00 Uhr. Das OBS-Protokoll stammt von vorher (Start 20:15 Uhr). Nach dem nächsten "
            "OBS-Start prüft der Quorva das neu.");
  EXPECT_FALSE(w.Behebbar);
  EXPECT_FALSE(w.Vorgewaehlt);
  EXPECT_TRUE(w.Eintraege.empty());
  EXPECT_TRUE(w.Aenderungen.empty());
  EXPECT_TRUE(w.Loesung.empty());
  EXPECT_TRUE(w.Anleitung.empty());
  EXPECT_EQ(w.Warum, "W");
  EXPECT_TRUE(w.AusLog);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(l[static_cast<std::size_t>(i)].Titel, "Ton hängt") << i;
  // Without a date in the log name nothing changes.
  std::vector<Befund> m{logBefund("spaeter")};
  markiereWartend(m, "/x/obs.txt");
  EXPECT_EQ(m[0].Stufe, "gelb");
}

// Several findings under one ID (one per device): the stamp of one of them
// makes only that one wait; the ID's own stamp makes all of them wait.
TEST_F(Behoben, WartendJeBefundEinerId) {
  std::string logPfad = "/x/2025-03-01 20-15-07.txt";
  auto start = *logStartZeit(logPfad);
  auto geraet = [](std::vector<std::string> ids) {
    Befund b = logBefund("geraet_doppelt");
    // Drops the ready-made entry "e", so that the key rests on the given IDs alone.
    b.Eintraege.clear();
    for (auto& id : ids) b.Eintraege.push_back({std::move(id), "t", "", true});
    return b;
  };
  // Both findings have the ID "geraet_doppelt" and differ only in their entries, so only the key
  // made from those can tell them apart.
  Befund a = geraet({"B::A", "C::A"}), d = geraet({"E::D"});
  // The key does not depend on the entries' order.
  EXPECT_EQ(behobenSchluessel(a), behobenSchluessel(geraet({"C::A", "B::A"})));
  EXPECT_NE(behobenSchluessel(a), behobenSchluessel(d));
  EXPECT_EQ(behobenSchluessel(logBefund("x")), "x::e");
  Befund ohne = logBefund("x");
  ohne.Eintraege.clear();
  // Without entries a finding has no key of its own.
  EXPECT_EQ(behobenSchluessel(ohne), "");

  fs::create_directories(tmp / "Daten");
  tmp.schreibe("Daten/behoben.json", schreibeJson(Json::objekt({{behobenSchluessel(a), rfc3339(start + 1h)}})));
  std::vector<Befund> l{a, d};
  markiereWartend(l, logPfad);
  EXPECT_EQ(l[0].Stufe, "info");
  EXPECT_EQ(l[0].Titel, "Wartet auf OBS-Neustart: Ton hängt");
  EXPECT_EQ(l[1].Stufe, "gelb");
  EXPECT_TRUE(l[1].Behebbar);

  tmp.schreibe("Daten/behoben.json", schreibeJson(Json::objekt({{"geraet_doppelt", rfc3339(start + 1h)}})));
  // Starts from the unmarked findings again, since the first call has already changed l[0].
  std::vector<Befund> m{a, d};
  markiereWartend(m, logPfad);
  EXPECT_EQ(m[0].Stufe, "info");
  EXPECT_EQ(m[1].Stufe, "info");
}

TEST_F(Behoben, IgnorierenUndTrennen) {
  EXPECT_TRUE(leseIgnoriert().empty());
  ASSERT_TRUE(SetzeIgnoriert("tonpuffer", true));
  ASSERT_TRUE(SetzeIgnoriert("admin", true));
  ASSERT_TRUE(SetzeIgnoriert("admin", false));
  // Taking off an ID that was never on the list succeeds and changes nothing.
  ASSERT_TRUE(SetzeIgnoriert("nie", false));
  EXPECT_EQ(test::leseAlles(ignoriertPfad()), "[\"tonpuffer\"]");
  // An ignored ID hides a finding only while it is a problem: the "gut" one under the same ID
  // stays visible, the yellow one goes.
  std::vector<Befund> l{logBefund("tonpuffer", "gut"), logBefund("tonpuffer", "gelb"), logBefund("x")};
  auto [gezeigt, versteckt] = TrenneIgnorierte(l);
  ASSERT_EQ(gezeigt.size(), 2u);
  EXPECT_EQ(gezeigt[0].Stufe, "gut");
  EXPECT_EQ(gezeigt[1].ID, "x");
  ASSERT_EQ(versteckt.size(), 1u);
  EXPECT_EQ(versteckt[0].ID, "tonpuffer");
  ASSERT_TRUE(SetzeIgnoriert("tonpuffer", false));
  // Taking off the last ID leaves an empty list in the file, not a missing file.
  EXPECT_EQ(test::leseAlles(ignoriertPfad()), "[]");
  tmp.schreibe("Daten/ignoriert.json", "kaputt");
  EXPECT_TRUE(leseIgnoriert().empty());
}

// Both files count as empty when they do not decode, yet what they hold is
// the user's: the next write keeps such a file aside, unchanged.
TEST_F(Behoben, UnlesbareDateiWirdBeiseitegelegtNichtUeberschrieben) {
  struct Fall {
    std::string datei, inhalt;
  };
  // Three kinds of damage for each file: broken JSON, the wrong outer type, and the right type
  // around a wrong value.
  const Fall faelle[] = {
      {"behoben.json", "{\"tonpuffer\": kaputt"},
      {"behoben.json", "[\"tonpuffer\"]"},
      {"behoben.json", "{\"tonpuffer\": 7}"},
      {"ignoriert.json", "[\"admin\", kaputt"},
      {"ignoriert.json", "{\"admin\": true}"},
      {"ignoriert.json", "[\"admin\", 7]"},
  };
  for (const auto& f : faelle) {
    // A fresh folder per case, so that a file set aside by an earlier case cannot shift the number
    // expected below.
    test::TempOrdner t;
    test::SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", t / "Daten/Sicherungen"};
    const std::string pfad = t.schreibe("Daten/" + f.datei, f.inhalt);
    // Takes the first name for the file set aside. The code must move on to "-unlesbar-2" and
    // leave this one as it is.
    t.schreibe("Daten/" + zuPfad(f.datei).stem().string() + "-unlesbar.json", "schon da");
    if (f.datei == "behoben.json") MerkeBehoben({"neu"});
    else ASSERT_TRUE(SetzeIgnoriert("neu", true)) << f.inhalt;
    const std::string stamm = t / ("Daten/" + zuPfad(f.datei).stem().string());
    EXPECT_EQ(test::leseAlles(stamm + "-unlesbar-2.json"), f.inhalt);
    EXPECT_EQ(test::leseAlles(stamm + "-unlesbar.json"), "schon da") << f.inhalt;
    // One entry means that only "neu" was written: nothing was rescued from the damaged content,
    // and this ID brings no related ones along.
    if (f.datei == "behoben.json") EXPECT_EQ(leseBehoben().size(), 1u) << f.inhalt;
    else EXPECT_EQ(test::leseAlles(pfad), "[\"neu\"]") << f.inhalt;
  }
}

TEST_F(Behoben, IgnorierenSchreibfehlerWirdGemeldet) {
  // "datei" is a regular file, so no folder can be made below it; the write has to fail, and the
  // caller must hear of it.
  test::SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", tmp.schreibe("datei", "x") + "/Sicherungen"};
  EXPECT_FALSE(SetzeIgnoriert("a", true));
}

}  // namespace
}  // namespace quorva::analyse
