// The upload check inside the examination and its fix through the repair
// engine: only internal builds measure (against a loopback endpoint), the
// fix of the advanced mode rewrites streamEncoder.json, and a value out of
// range or an unreadable file leaves it as it is.
#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "analyse/uploadcheck.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "obs/ini.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;
using quorva::test::leseAlles;

// Takes a bitrate from the upload check to the file on disk, inside a temporary copy of an OBS
// folder. The fixture prepares an advanced-mode profile with this encoder text; the tests then
// examine it or let Behebe apply a finding chosen by its id, and read back the files, the step
// lines and the list of fixed findings. The hooks for examining, closing OBS and measuring are
// process-wide, so they are replaced for a test and restored after it. The text is compared byte
// for byte, so member order and spacing count.
const std::string encoderVorher = R"({"rate_control":"CBR","bitrate":6000,"keyint_sec":2,"preset":"veryfast"})";

class StreamBitrateBeheben : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    // The tests rewrite profile files, so they work on a copy and the fixture stays as it is for
    // the others.
    fs::copy(test::fixturePfad("ordner"), zuPfad(ordner()), fs::copy_options::recursive);
    auto ini = obs::LeseIni(profil() + "/basic.ini");
    ASSERT_TRUE(ini);
    // In advanced mode the stream bitrate is taken from streamEncoder.json, written just below,
    // and not from the INI.
    ini->Setze("Output", "Mode", "Advanced");
    ASSERT_TRUE(ini->Speichern());
    t.schreibe("obs/basic/profiles/Reparatur/streamEncoder.json", encoderVorher);
    auto o = obs::FindeOBSIn(ordner());
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    // The engine must neither ask about nor close an OBS that happens to run on the test machine.
    obsLaeuft = [] { return false; };
    obsSchliessen = []() -> Ergebnis<bool> { return false; };
    // A measurement is kept between examinations; without this call a result of an earlier test
    // could stand in for a new one.
    analyse::vergissUploadMessung();
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so the hooks are restored on
  // that path too. The switch and the measuring function go back to the values saved when the
  // fixture was constructed.
  void TearDown() override {
    bau().internSchalter = intern;
    untersuchung = analyse::Untersuche;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    analyse::uploadMesser = messer;
    analyse::vergissUploadMessung();
  }
  std::string ordner() const { return t / "obs"; }
  std::string profil() const { return ordner() + "/basic/profiles/Reparatur"; }
  std::string encoder() const { return leseAlles(profil() + "/streamEncoder.json"); }
  // The examination with one more finding that carries this change order.
  void mitAenderung(const std::string& wert) {
    // The value is captured by copy because the hook outlives this call. It calls
    // analyse::Untersuche directly and not the previous hook, so calling this again in a loop
    // replaces the added finding instead of piling up several.
    untersuchung = [wert](obs::OBS o, analyse::RegelnZeiger r) {
      auto u = analyse::Untersuche(o, r);
      analyse::Befund b;
      b.ID = "bitrate_test";
      b.Titel = "Test";
      b.Behebbar = true;
      b.Aenderungen.push_back({.Art = "stream_bitrate_json", .Wert = wert});
      // A failed examination has no list to add to and is passed on as it is.
      if (u) u->first.push_back(b);
      return u;
    };
  }

  // Must stay the first member: the environment settings below build their paths from it.
  // Destruction runs in reverse, so they are undone before the folder goes.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  obs::OBS rec;
  // Initialised during construction, before SetUp or a test body can change the switch, so this is
  // the value to go back to.
  std::string intern = bau().internSchalter;
  std::function<Ergebnis<long long>()> messer = analyse::uploadMesser;
};

TEST_F(StreamBitrateBeheben, WertImBereichWirdGeschrieben) {
  struct Fall {
    std::string wert, zeile, datei;
  };
  // With 6000 in the file, both ends of the range are accepted: 1000 and 6000 are written, 999 and
  // 6001 are refused. "5000 " would be in range as a number but is refused for its trailing space,
  // so the whole text has to be a plain number. Writing 6000 over 6000 still counts as a change
  // made.
  const std::vector<Fall> faelle = {
      {"1000", "Stream-Bitrate (streamEncoder.json): 6000 → 1000 kbit/s",
       R"({"rate_control":"CBR","bitrate":1000,"keyint_sec":2,"preset":"veryfast"})"},
      {"6000", "Stream-Bitrate (streamEncoder.json): 6000 → 6000 kbit/s", encoderVorher},
      {"999", "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.", encoderVorher},
      {"6001", "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.", encoderVorher},
      {"5000 ", "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.", encoderVorher},
      {"-5000", "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.", encoderVorher},
      {"", "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.", encoderVorher},
  };
  for (const auto& f : faelle) {
    // Each case starts from 6000 again. Otherwise the second would report 1000 → 6000 after the
    // first had written its value.
    t.schreibe("obs/basic/profiles/Reparatur/streamEncoder.json", encoderVorher);
    mitAenderung(f.wert);
    auto a = Behebe(rec, nullptr, {{"bitrate_test", {}}}, nullptr);
    ASSERT_FALSE(a.fehler) << a.fehler->text;
    const auto& z = a.ergebnis->Schritte;
    // Searched for anywhere in the list, since the repair may report other steps around it.
    EXPECT_NE(std::find(z.begin(), z.end(), f.zeile), z.end()) << f.wert << ": " << ::testing::PrintToString(z);
    EXPECT_EQ(encoder(), f.datei) << f.wert;
    // The kind touches OBS's files: a backup first.
    EXPECT_FALSE(a.ergebnis->Sicherung.empty());
    EXPECT_EQ(analyse::leseBehoben().contains("bitrate_test"), !f.zeile.starts_with("✗")) << f.wert;
    // The list of fixed findings is a file that outlasts the case. Left in place, the entry from
    // 6000 would still be there when 999 is expected to add none.
    fs::remove(zuPfad(analyse::behobenPfad()));
  }
}

TEST_F(StreamBitrateBeheben, UnlesbareDateiBleibtUnveraendert) {
  // The first text is no JSON at all; the second parses, but is an array and so has no bitrate
  // member to change.
  for (const std::string inhalt : {"kaputt", "[6000]"}) {
    t.schreibe("obs/basic/profiles/Reparatur/streamEncoder.json", inhalt);
    mitAenderung("5000");
    auto a = Behebe(rec, nullptr, {{"bitrate_test", {}}}, nullptr);
    // An unreadable encoder file fails only its own step, and the repair as a whole still returns
    // a result.
    ASSERT_FALSE(a.fehler) << a.fehler->text;
    const auto& z = a.ergebnis->Schritte;
    // Only the start of the line is compared, because the reason that follows depends on the
    // content.
    auto it = std::find_if(z.begin(), z.end(), [](const std::string& s) { return s.starts_with("✗ streamEncoder.json"); });
    ASSERT_NE(it, z.end()) << ::testing::PrintToString(z);
    EXPECT_EQ(encoder(), inhalt);
    EXPECT_FALSE(analyse::leseBehoben().contains("bitrate_test"));
  }
}

// Counts what the upload endpoint receives.
struct Endpunkt {
  Endpunkt() {
    // The handler keeps a pointer to this object, so an Endpunkt must stay where it was
    // constructed.
    srv.s.Post("/api/uploadtest", [this](const httplib::Request&, httplib::Response& res) {
      ++anfragen;
      res.set_content("ok", "text/plain");
    });
  }
  quorva::test::TestServer srv;
  // Atomic because the server answers on its own thread while the test reads the count.
  std::atomic<int> anfragen{0};
};

// The pointer leads into the given vector, so the examination result has to outlive it. Null means
// the check reported nothing.
const analyse::Befund* upload(const std::vector<analyse::Befund>& befunde) {
  for (const auto& b : befunde)
    if (b.ID == "upload_bitrate") return &b;
  return nullptr;
}

TEST_F(StreamBitrateBeheben, NurInternMisstUndAlsLetztes) {
  Endpunkt e;
  SetzeUmgebung url{"RIREVEDUD_UPLOAD_URL", e.srv.url("/api/uploadtest")};
  bau().internSchalter = "";
  auto normal = analyse::Untersuche(rec, nullptr);
  ASSERT_TRUE(normal);
  EXPECT_EQ(upload(normal->first), nullptr);
  // No finding alone would not be enough: the endpoint must not have been contacted either.
  EXPECT_EQ(e.anfragen.load(), 0);

  bau().internSchalter = "1";
  // This local hides the fixture member of the same name; TearDown still uses the saved switch.
  auto intern = analyse::Untersuche(rec, nullptr);
  ASSERT_TRUE(intern);
  const auto* b = upload(intern->first);
  ASSERT_NE(b, nullptr);
  // One measurement may take several requests, so only their presence is checked.
  EXPECT_GT(e.anfragen.load(), 0);
  // Loopback carries far more than any stream: the profile's 6000 fits.
  EXPECT_EQ(b->Stufe, "gut") << b->Titel << " / " << b->Was;
  EXPECT_TRUE(b->Was.starts_with("Dein Upload: ")) << b->Was;

  // A handed-in log and a viewed backup are never measured.
  int vorher = e.anfragen.load();
  // Forgetting the result gives the unchanged count below its meaning: with a remembered value no
  // request would be sent in any case.
  analyse::vergissUploadMessung();
  obs::OBS fremd = rec;
  fremd.LogInhalt = rec.LeseLog();
  auto f = analyse::Untersuche(fremd, nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(upload(f->first), nullptr);
  obs::OBS ansicht = rec;
  ansicht.Ansicht = true;
  auto v = analyse::Untersuche(ansicht, nullptr);
  ASSERT_TRUE(v);
  EXPECT_EQ(upload(v->first), nullptr);
  EXPECT_EQ(e.anfragen.load(), vorher);
}

TEST_F(StreamBitrateBeheben, ZuOftGemessen) {
  quorva::test::TestServer srv;
  std::atomic<int> anfragen{0};
  srv.s.Post("/api/uploadtest", [&](const httplib::Request&, httplib::Response& res) {
    ++anfragen;
    // 429 is the HTTP status for too many requests. It must lead to a finding that says "not
    // checked", not to a failed examination or a verdict on the upload.
    res.status = 429;
  });
  SetzeUmgebung url{"RIREVEDUD_UPLOAD_URL", srv.url("/api/uploadtest")};
  bau().internSchalter = "1";
  auto u = analyse::Untersuche(rec, nullptr);
  ASSERT_TRUE(u);
  const auto* b = upload(u->first);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Titel, "Upload für Stream + Show-Kamera: nicht geprüft");
  EXPECT_EQ(b->Was, "Gerade wurde zu oft gemessen. In einer Minute nochmal untersuchen.");
  EXPECT_FALSE(b->Behebbar);
  // Bounds the requests, so a refusal does not set off a long run of retries.
  EXPECT_LE(anfragen.load(), 4);
}

TEST_F(StreamBitrateBeheben, ZuHochWirdUmgestellt) {
  bau().internSchalter = "1";
  // Stands in for the network, so the numbers are fixed: a measured 8000 with 6000 in the profile
  // leads to the proposed 5000.
  analyse::uploadMesser = []() -> Ergebnis<long long> { return 8000LL; };
  auto u = analyse::Untersuche(rec, nullptr);
  ASSERT_TRUE(u);
  const auto* b = upload(u->first);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Titel, "Stream-Bitrate zu hoch für Stream + Show-Kamera: 6.000 kbit/s");
  EXPECT_EQ(b->Loesung, "Stellt die Stream-Bitrate im OBS-Profil von 6.000 auf 5.000 kbit/s (Erweitert-Modus, "
                        "streamEncoder.json). OBS wird dafür geschlossen, vorher wird alles gesichert; unter "
                        "„Sicherungen“ machst du es rückgängig.");
  // Only the id is handed over. Behebe examines again and takes the new value from its own
  // finding, not from the one read above.
  auto a = Behebe(rec, nullptr, {{"upload_bitrate", {}}}, nullptr);
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  EXPECT_EQ(encoder(), R"({"rate_control":"CBR","bitrate":5000,"keyint_sec":2,"preset":"veryfast"})");
  EXPECT_TRUE(analyse::leseBehoben().contains("upload_bitrate"));

  // The simple mode: an INI change of the profile.
  auto ini = obs::LeseIni(profil() + "/basic.ini");
  ASSERT_TRUE(ini);
  ini->Setze("Output", "Mode", "Simple");
  ini->Setze("SimpleOutput", "VBitrate", "7000");
  // Has to be on disk before the next repair, which is given the same rec and reads the profile
  // anew.
  ASSERT_TRUE(ini->Speichern());
  auto s = Behebe(rec, nullptr, {{"upload_bitrate", {}}}, nullptr);
  ASSERT_FALSE(s.fehler) << s.fehler->text;
  // Read again from disk, because the object above still holds the 7000 it was saved with.
  auto nachher = obs::LeseIni(profil() + "/basic.ini");
  ASSERT_TRUE(nachher);
  EXPECT_EQ(nachher->Wert("SimpleOutput", "VBitrate"), "5000");
}

}  // namespace
}  // namespace quorva::reparatur
