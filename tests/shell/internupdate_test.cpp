// The internal-build update channel: the signed manifest, the comparison of
// stamps, the two routes, the status announcement and the update itself.
#include "shell/internupdate.h"

#include <regex>

#include "basis/krypto.h"
#include "basis/sprache.h"
#include "hilfe/signatur.h"
#include "hilfe/umgebung.h"
#include "shell/handler.h"
#include "shell/update_hilfe.h"

namespace quorva::shell {
namespace {

using quorva::test::leseAlles;
using test::gibt;
using test::programmDatei;

// The tests put a signed envelope and two program files on the fixture's server, call the channel
// functions directly or over HTTP, and then look at three traces: the bytes on disk, the recorded
// ends of the process and the list of paths asked for. What a test sees depends on the settings in
// bau(), which SetUp fills and several tests change midway, and on the state in app. gefragt()
// empties the list it returns, so a request check covers only what happened since the previous
// call.
constexpr const char* standPfad = "/uploads/obs-quorva/beta/stand.json";

// Builds the inner, still unsigned document. The values go in unchecked, so a test can sign a
// manifest with an empty stamp, file name or checksum and reach the checks that come after the
// signature.
std::string manifestDoc(const std::string& stempel, const std::string& winDatei, const std::string& winSha,
                        const std::string& obsDatei, const std::string& obsSha) {
  Json d = Json::objekt({{"bau", stempel},
                         {"windows", Json::objekt({{"datei", winDatei}, {"sha256", winSha}})},
                         {"obs", Json::objekt({{"datei", obsDatei}, {"sha256", obsSha}})}});
  return schreibeJson(d, {});
}

// Starts each test as an internal build on channel "beta" with stamp 2026-03-01.1200 and both
// editions' files on the server. A test then only publishes a manifest: a later stamp such as
// 2026-04-01.0900 offers an update, the same stamp offers none.
class InternKanal : public test::UpdateTest {
 protected:
  quorva::test::TestSchluessel schluessel;
  // The filler differs between the two files, so the bytes found on disk afterwards tell which
  // edition's entry was installed. The size is the smallest one the download accepts.
  const std::string neuWin = programmDatei(1048576, 'w');
  const std::string neuObs = programmDatei(1048576, 'o');

  void SetUp() override {
    // The base set-up goes first, so the channel settings below are made last and stand.
    UpdateTest::SetUp();
    bau().internSchalter = "1";
    bau().internKanal = "beta";
    bau().bauStempel = "2026-03-01.1200";
    bediene("/uploads/obs-quorva/beta/win.exe", 200, neuWin);
    bediene("/uploads/obs-quorva/beta/obs.exe", 200, neuObs);
  }
  // The checksums are taken from the very bytes SetUp serves, so an update from this manifest
  // passes its checksum test unless a test serves another file.
  std::string doc(const std::string& stempel) {
    return manifestDoc(stempel, "win.exe", sha256Hex(neuWin), "obs.exe", sha256Hex(neuObs));
  }
  void manifest(const std::string& stempel) { bediene(standPfad, 200, schluessel.umschlag(doc(stempel))); }
};

TEST_F(InternKanal, GueltigesManifestWirdGelesen) {
  auto s = pruefeInternStand(schluessel.umschlag(doc("2026-04-01.0900")));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Bau, "2026-04-01.0900");
  EXPECT_EQ(s->Windows.Datei, "win.exe");
  EXPECT_EQ(s->Windows.Sha256, sha256Hex(neuWin));
  EXPECT_EQ(s->Obs.Datei, "obs.exe");
  EXPECT_EQ(s->Obs.Sha256, sha256Hex(neuObs));
  // Comparing addresses shows that meine() hands out the entry inside the manifest, not a copy,
  // and that the choice follows produktArt at the time of the call.
  EXPECT_EQ(&s->meine(), &s->Obs);
  bau().produktArt = "windows";
  EXPECT_EQ(&s->meine(), &s->Windows);
}

TEST_F(InternKanal, UngueltigesManifestFehlt) {
  const std::string gut = doc("2026-04-01.0900");
  const std::string sig = base64(schluessel.signiere(gut));
  auto umschlag = [](const std::string& daten, const std::string& signatur) {
    return schreibeJson(Json::objekt({{"daten", daten}, {"signatur", signatur}}), {});
  };
  struct Fall {
    const char* name;
    std::string bytes;
  };
  // The cases go from the outside in: first the envelope and its two Base64 fields, then the
  // signature, then the signed content. From "leerer Stempel" on the signature is good, so only
  // the content can be the reason for the refusal.
  const Fall faelle[] = {
      {"kein JSON", "stand"},
      {"Liste statt Umschlag", "[]"},
      {"daten kein Base64", umschlag("@@@@", sig)},
      {"daten mit Leerzeichen", umschlag(" " + base64(gut), sig)},
      {"signatur kein Base64", umschlag(base64(gut), "@@@@")},
      {"signatur über andere Bytes", umschlag(base64(gut), base64(schluessel.signiere(doc("2026-04-01.0901"))))},
      {"signatur fehlt", schreibeJson(Json::objekt({{"daten", base64(gut)}}), {})},
      {"daten keine Zeichenkette", schreibeJson(Json::objekt({{"daten", 5}, {"signatur", sig}}), {})},
      {"leerer Stempel", schluessel.umschlag(manifestDoc("", "w", "1", "o", "2"))},
      {"ohne Stempel", schluessel.umschlag(R"({"obs":{"datei":"o","sha256":"2"}})")},
      {"Stempel als Zahl", schluessel.umschlag(R"({"bau":20260401})")},
      {"Eintrag kein Objekt", schluessel.umschlag(R"({"bau":"2026-04-01.0900","obs":"obs.exe"})")},
      {"Dateiname als Zahl", schluessel.umschlag(R"({"bau":"2026-04-01.0900","obs":{"datei":1}})")},
      {"Daten kein JSON", schluessel.umschlag("bau=2026")},
      {"Daten eine Liste", schluessel.umschlag(R"(["2026-04-01.0900"])")},
  };
  for (const Fall& f : faelle) EXPECT_FALSE(pruefeInternStand(f.bytes)) << f.name;

  // The built-in key itself must be 32 bytes of strict Base64.
  const std::string echt = schluessel.umschlag(gut);
  // The same envelope is accepted before the key is changed, so each refusal in the loop below
  // comes from the key alone.
  ASSERT_TRUE(pruefeInternStand(echt));
  for (std::string kaputt : {std::string("###"), base64(std::string(31, 'k')), base64(std::string(33, 'k')), std::string()}) {
    bau().regelnSchluessel = kaputt;
    EXPECT_FALSE(pruefeInternStand(echt)) << kaputt;
  }
}

TEST_F(InternKanal, StempelWerdenAlsBytesVerglichen) {
  struct Fall {
    std::string eigener, manifest;
    bool neuer;
  };
  // The first differing byte decides: in 2026-02-28.2359 the month digit '2' is below '3', so the
  // late time no longer counts. For "10" against "9", '1' is below '9', and the manifest is taken
  // as newer. Equal stamps are not newer, and a build without a stamp finds nothing newer.
  const Fall faelle[] = {
      {"2026-03-01.1200", "2026-03-01.1201", true},
      {"2026-03-01.1200", "2026-03-01.1200", false},
      {"2026-03-01.1200", "2026-02-28.2359", false},
      {"2025-09", "2025-10", true},
      {"10", "9", true},  // bytes, not numbers: hence one fixed width for all stamps
      {"", "2099-01-01.0000", false},
  };
  for (const Fall& f : faelle) {
    bau().bauStempel = f.eigener;
    EXPECT_EQ(internNeuer(internStand{.Bau = f.manifest}), f.neuer) << f.eigener << " / " << f.manifest;
  }
  // An absent manifest can be passed straight in and counts as nothing newer.
  EXPECT_FALSE(internNeuer(std::nullopt));
}

TEST_F(InternKanal, ManifestKommtAusDemKanalOrdner) {
  manifest("2026-04-01.0900");
  EXPECT_EQ(internBasis(), maker.url("/uploads/obs-quorva/beta/"));
  auto s = ladeInternStand();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Bau, "2026-04-01.0900");
  EXPECT_EQ(gefragt(), std::vector<std::string>{standPfad});

  // Any other status: absent.
  bediene(standPfad, 500, schluessel.umschlag(doc("2026-04-01.0900")));
  // The body is a valid envelope, so only the status 500 can make it absent.
  EXPECT_FALSE(ladeInternStand());
  // Only the first 1 MiB is read: a manifest that ends beyond it is absent, a
  // valid one within it counts whatever follows.
  const std::string umschlag = schluessel.umschlag(doc("2026-04-01.0900"));
  // The padding makes the envelope end at byte 1048577, one past the limit, so its closing byte is
  // cut off.
  bediene(standPfad, 200, std::string(1048576 - umschlag.size() + 1, ' ') + umschlag);
  EXPECT_FALSE(ladeInternStand());
  std::string lang = manifestDoc("2026-04-01.0900", "w", "1", "o", "2");
  // Inserted right after the opening brace, so the document stays valid JSON. Its 819200 filler
  // bytes are below 1 MiB, but Base64 turns three bytes into four, which gives over 1092000 bytes
  // in the envelope.
  lang.insert(1, "\"x\":\"" + std::string(800 * 1024, 'x') + "\",");  // signed, but its envelope passes 1 MiB
  bediene(standPfad, 200, schluessel.umschlag(lang));
  EXPECT_FALSE(ladeInternStand());
  // Here the envelope ends exactly at byte 1048576, and the further 1 MiB of spaces is never
  // looked at.
  bediene(standPfad, 200, std::string(1048576 - umschlag.size(), ' ') + umschlag + std::string(1048576, ' '));
  EXPECT_TRUE(ladeInternStand());
  // Drops the requests made so far, so the check for an empty list at the end covers only the two
  // calls below.
  gefragt();

  // Without a channel, or outside internal builds, nothing is asked.
  bau().internKanal = "";
  EXPECT_FALSE(ladeInternStand());
  bau().internKanal = "beta";
  bau().internSchalter = "";
  EXPECT_FALSE(ladeInternStand());
  EXPECT_TRUE(gefragt().empty());
}

TEST_F(InternKanal, UpdateStandNenntDenNeuerenStempel) {
  manifest("2026-04-01.0900");
  EXPECT_EQ(schreibeJson(*internUpdateStand(*app, Anfrage{}), jsonApi),
            "{\"bau\":\"2026-03-01.1200\",\"neu\":\"2026-04-01.0900\"}\n");
  // With the build's own stamp in the manifest the answer keeps the field "neu" but leaves it
  // empty.
  manifest("2026-03-01.1200");
  EXPECT_EQ(schreibeJson(*internUpdateStand(*app, Anfrage{}), jsonApi), "{\"bau\":\"2026-03-01.1200\",\"neu\":\"\"}\n");
  // A manifest signed with another key counts as absent.
  quorva::test::TestSchluessel fremd;
  std::string gefaelscht = fremd.umschlag(doc("2026-04-01.0900"));
  // Set after the second key pair exists, so the check surely runs with the fixture's key while
  // the envelope carries the other key's signature.
  bau().regelnSchluessel = schluessel.oeffentlichBase64();
  bediene(standPfad, 200, gefaelscht);
  EXPECT_EQ(schreibeJson(*internUpdateStand(*app, Anfrage{}), jsonApi), "{\"bau\":\"2026-03-01.1200\",\"neu\":\"\"}\n");
  // Without an own stamp even a valid, later manifest is not announced.
  bau().bauStempel = "";
  manifest("2026-04-01.0900");
  EXPECT_EQ(schreibeJson(*internUpdateStand(*app, Anfrage{}), jsonApi), "{\"bau\":\"\",\"neu\":\"\"}\n");
}

TEST_F(InternKanal, UpdateHoltDieDateiDieserAusgabe) {
  // The published stamp equals the build's own, so the update must stop before it touches the
  // program.
  manifest("2026-03-01.1200");
  auto r = internUpdate(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Du hast schon den neuesten Stand.");
  setzeSpracheWert("en");
  EXPECT_EQ(internUpdate(*app, Anfrage{}).error().text, "You already have the latest build.");
  setzeSpracheWert("de");
  unveraendert("gleicher Stand");

  manifest("2026-04-01.0900");
  r = internUpdate(*app, Anfrage{});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(schreibeJson(*r, jsonApi), "{\"ok\":true}\n");
  // Program and end records are read only after this wait, because the end comes after
  // internUpdate has already returned its answer.
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neuObs);
  EXPECT_EQ(leseAlles(programm + ".alt"), alteVersion);
  // The fixture records the end instead of ending the test process: one end, 700 ms after the
  // answer, with the lock held so that no other operation gets in between.
  ASSERT_EQ(enden.size(), 1u);
  EXPECT_EQ(enden[0].nach, std::chrono::milliseconds(700));
  EXPECT_TRUE(enden[0].muGehalten);
  // Clears the first update's requests; the exact list at the end of the test is for the second
  // update only.
  gefragt();

  // The Windows edition takes its own entry.
  tmp.schreibe("Programm/OBS-Quorva.exe", alteVersion);
  bau().produktArt = "windows";
  r = internUpdate(*app, Anfrage{});
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neuWin);
  // The manifest is asked first, and its bare file name is then resolved against the channel
  // folder.
  EXPECT_EQ(gefragt(), (std::vector<std::string>{standPfad, "/uploads/obs-quorva/beta/win.exe"}));
}

TEST_F(InternKanal, OhneDateiOderMitSchlechterDateiWirdNichtsErsetzt) {
  bau().produktArt = "windows";
  // The OBS entry is complete while the Windows one is empty. A Windows build must refuse here and
  // not fall back to the other edition's file.
  bediene(standPfad, 200, schluessel.umschlag(manifestDoc("2026-04-01.0900", "", "", "obs.exe", sha256Hex(neuObs))));
  auto r = internUpdate(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Für dieses Programm liegt kein Update bereit.");
  // A file name without a checksum is refused just like a missing entry, since the download could
  // not be checked.
  bediene(standPfad, 200,
          schluessel.umschlag(manifestDoc("2026-04-01.0900", "win.exe", "", "obs.exe", sha256Hex(neuObs))));
  EXPECT_EQ(internUpdate(*app, Anfrage{}).error().text, "Für dieses Programm liegt kein Update bereit.");
  unveraendert("kein Eintrag");

  struct Fall {
    const char* name;
    std::string datei;
    std::string text;
  };
  // The manifest keeps the checksum of the good file, so none of the three downloads matches it.
  // The first two still report an incomplete download, which shows that size and "MZ" are checked
  // before the checksum. The third has 1048577 bytes and a proper start, so only the checksum
  // stops it.
  const Fall faelle[] = {
      {"zu kurz", programmDatei(1048575, 'w'), "Download unvollständig"},
      {"nicht MZ", "PK" + neuWin.substr(2), "Download unvollständig"},
      {"andere Prüfsumme", programmDatei(1048577, 'w'),
       "Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt."},
  };
  manifest("2026-04-01.0900");
  for (const Fall& f : faelle) {
    bediene("/uploads/obs-quorva/beta/win.exe", 200, f.datei);
    r = internUpdate(*app, Anfrage{});
    ASSERT_FALSE(r) << f.name;
    EXPECT_EQ(r.error().text, f.text) << f.name;
    unveraendert(f.name);
  }
}

TEST_F(InternKanal, SelbstUpdateNimmtImInternenBauDenKanal) {
  // The rules name a newer public version too; the newer internal build wins.
  const std::string oeffentlich = programmDatei(1048576, 'p');
  bediene("/uploads/obs-quorva/OBS-Quorva.exe", 200, oeffentlich);
  auto regeln = std::make_shared<analyse::RemoteRegeln>();
  regeln->NeuesteApp = "0.9.13";
  regeln->AppSha256 = sha256Hex(oeffentlich);
  {
    // The rules are shared state guarded by regelnMu. The inner block releases the lock before
    // selbstUpdate reads them on this same thread.
    std::lock_guard l(app->regelnMu);
    app->regelnGeladen = true;
    app->remote = regeln;
  }
  manifest("2026-04-01.0900");
  auto r = selbstUpdate(*app, Anfrage{});
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neuObs);
  // The public file is missing from this list: once the channel has something newer, the public
  // download is not even tried.
  EXPECT_EQ(gefragt(), (std::vector<std::string>{standPfad, "/uploads/obs-quorva/beta/obs.exe"}));

  // Nothing newer in the channel: the public version follows the rules.
  tmp.schreibe("Programm/OBS-Quorva.exe", alteVersion);
  // Falling back still costs one manifest request, which is why standPfad comes first in the list
  // expected below.
  manifest("2026-03-01.1200");
  r = selbstUpdate(*app, Anfrage{});
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), oeffentlich);
  EXPECT_EQ(gefragt(), (std::vector<std::string>{standPfad, "/uploads/obs-quorva/OBS-Quorva.exe"}));
}

// "/api/status" announces a newer internal build when OBS is found and rules are in force.
TEST_F(InternKanal, StatusNenntDenNeuerenInternenBau) {
  // These variables point home, configuration, backups and program into the temporary folder and
  // the OBS folder at the samples, so "gefunden" does not depend on what is installed on the
  // machine.
  quorva::test::SetzeUmgebung heim{quorva::test::heimVariable, tmp.pfad()};
  quorva::test::SetzeUmgebung xdg{"XDG_CONFIG_HOME", tmp / "config"};
  quorva::test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  quorva::test::SetzeUmgebung ordner{"RIREVEDUD_ORDNER", std::string(QUORVA_QUELLE) + "/samples/obs-studio"};
  quorva::test::SetzeUmgebung prog{"RIREVEDUD_PROGRAMM", tmp / "programm"};
  auto regeln = std::make_shared<analyse::RemoteRegeln>();
  regeln->NeuesteApp = "0.9.13";
  {
    std::lock_guard l(app->regelnMu);
    app->regelnGeladen = true;
    app->remote = regeln;
  }
  auto neueApp = [&] {
    Json s = *status(*app, Anfrage{});
    EXPECT_TRUE(s["gefunden"].wahr());
    // The pointer refers into s, so the text is copied out before s goes away. "-" marks a missing
    // field, which an empty text could not be told from.
    const Json* n = s.finde("neueApp");
    return n ? n->text() : std::string("-");
  };
  manifest("2026-04-01.0900");
  EXPECT_EQ(neueApp(), "intern 2026-04-01.0900");
  manifest("2026-03-01.1200");
  EXPECT_EQ(neueApp(), "0.9.13");
  // An unreadable manifest must not spoil the status: the answer falls back to the public version
  // from the rules.
  bediene(standPfad, 200, "kaputt");
  EXPECT_EQ(neueApp(), "0.9.13");
  gefragt();
  // Outside internal builds the manifest is never asked for.
  manifest("2026-04-01.0900");
  bau().internSchalter = "";
  EXPECT_EQ(neueApp(), "0.9.13");
  EXPECT_TRUE(gefragt().empty());
}

// The routes over HTTP: "/api/win/…" exist only in internal builds.
TEST_F(InternKanal, WinRoutenNurImInternenBau) {
  manifest("2026-04-01.0900");
  app->token = std::string(32, 'a');
  // Port "0" lets the system choose a free one, so the real number has to be taken from the
  // returned address.
  auto adresse = Starte(*app, "0");
  ASSERT_TRUE(adresse) << adresse.error().text;
  // Waits for the rules thread, so nothing it does can fall between the emptied request list and
  // the checks below, or run while bau() is changed.
  if (app->regelnFaden.joinable()) app->regelnFaden.join();
  std::smatch m;
  // The colon after "http" is followed by a slash, not a digit, so the first match is the port.
  ASSERT_TRUE(std::regex_search(*adresse, m, std::regex(R"(:(\d+)/)")));
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  c.set_read_timeout(30, 0);
  httplib::Headers kopf{{"X-Quorva", app->token}};
  auto stand = c.Get("/api/win/update-stand", kopf);
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand->status, 200);
  EXPECT_EQ(stand->body, "{\"bau\":\"2026-03-01.1200\",\"neu\":\"2026-04-01.0900\"}\n");
  gefragt();

  // The server is already running when the switch is turned off, so the 404 must be decided for
  // each request and not once when the routes are set up.
  bau().internSchalter = "";
  for (const char* pfad : {"/api/win/update-stand", "/api/win/update"}) {
    auto a = c.Post(pfad, kopf, "", "text/plain");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 404) << pfad;
  }
  EXPECT_TRUE(gefragt().empty());
  Stoppe(*app);
}

}  // namespace
}  // namespace quorva::shell
