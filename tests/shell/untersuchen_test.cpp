// The examination, view, installation, ignore, link and log-upload routes,
// spoken to over HTTP on 127.0.0.1 with the sample set-up as the chosen OBS.
#include <httplib.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "analyse/behoben.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "hilfe/roh.h"
#include "hilfe/signatur.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "obs/obs.h"
#include "obs/sicherung.h"
#include "plattform/oberflaeche.h"
#include "shell/app.h"
#include "shell/handler.h"

namespace quorva::shell {
namespace {

namespace fs = std::filesystem;

// Runs the whole app against a copy of the sample set-up, so that a test may change or delete
// files in it. Member order counts: tmp comes first because the paths below it are built from it,
// and the environment is set by the members' constructors, before SetUp starts the server.
// Destruction runs in reverse after TearDown, so the folder goes last.
class Ansichten : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  std::string ordner = tmp / "obs-studio";
  test::SetzeUmgebung heim{test::heimVariable, tmp.pfad()};
  test::SetzeUmgebung xdg{"XDG_CONFIG_HOME", tmp / "config"};
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::SetzeUmgebung env{"RIREVEDUD_ORDNER", ordner};
  test::SetzeUmgebung prog{"RIREVEDUD_PROGRAMM", tmp / "programm"};
  test::SetzeUmgebung sys{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  test::SetzeUmgebung temp{"TMPDIR", tmp / "temp"};
  test::TestServer maker;
  // bau() hands out one object for the whole process. Its address is kept here before SetUp points
  // it at the local maker server, and TearDown puts it back so that later tests do not inherit a
  // dead address.
  std::string altServer = bau().server;
  std::unique_ptr<App> app;
  int port = 0;

  void SetUp() override {
    setzeSpracheWert("de");
    // TMPDIR already names this folder, but nothing has created it yet; reste() walks it and would
    // throw if it were missing.
    fs::create_directories(tmp / "temp");
    fs::copy(std::string(QUORVA_QUELLE) + "/samples/obs-studio", ordner, fs::copy_options::recursive);
    // Must come before the start, which fetches the rules on a thread of its own and would
    // otherwise ask the address built into the program.
    bau().server = maker.url();
    app = std::move(*NeueApp());
    auto adresse = Starte(*app, "0");
    ASSERT_TRUE(adresse) << adresse.error().text;
    std::smatch m;
    std::string a = *adresse;
    ASSERT_TRUE(std::regex_search(a, m, std::regex(R"(:(\d+)/)")));
    port = std::stoi(m[1]);
  }
  void TearDown() override {
    // The app goes first, while the maker server and the changed environment still exist; those
    // are members and end only after TearDown.
    app.reset();
    bau().server = altServer;
    setzeSpracheWert("de");
  }

  // Makes a new client for each call and reads port and token at that moment, so it still works
  // after a test has replaced the app. The language header goes with each request and sets the
  // language of the whole process, not just of this answer.
  httplib::Result post(const std::string& pfad, const std::string& koerper = "", std::string sprache = "de") {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    return c.Post(pfad, {{"X-Quorva", app->token}, {"X-Sprache", sprache}}, koerper, "application/octet-stream");
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A body that does not
  // parse marks the test as failed and yields a default Json, so the caller's remaining checks
  // still run.
  Json json(const httplib::Result& r) {
    EXPECT_TRUE(r);
    auto j = leseJson(r->body);
    EXPECT_TRUE(j) << r->body;
    return j ? *j : Json();
  }
  // Temporary folders of views left behind in TMPDIR.
  int reste() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(tmp / "temp")) n += e.path().filename().string().starts_with("rirevedud") ? 1 : 0;
    return n;
  }
};

std::vector<std::string> schluessel(const Json& o) {
  std::vector<std::string> aus;
  for (const auto& [k, v] : o.felder()) aus.push_back(k);
  return aus;
}

TEST_F(Ansichten, UntersuchenAntwortetVollstaendigUndSortiert) {
  // Hidden before the examination, so "reconnect" has to turn up under "ausgeblendet" and be
  // missing from "befunde".
  ASSERT_EQ(post("/api/ignorieren", R"({"id":"reconnect","an":true})")->status, 200);
  auto r = post("/api/untersuchen");
  ASSERT_EQ(r->status, 200) << r->body;
  // Keys in sorted order, as the answers are built as maps.
  EXPECT_TRUE(r->body.starts_with("{\"ausgeblendet\":[{\"id\":\"reconnect\""));
  Json a = json(r);
  std::vector<std::string> k = schluessel(a);
  // Sorted here so that the comparison is about which keys exist; their order in the answer is
  // checked on the raw body above.
  std::sort(k.begin(), k.end());
  EXPECT_EQ(k, (std::vector<std::string>{"ausgeblendet", "befunde", "obsLaeuft", "punkte", "setup", "verlauf"}));
  int rang = 0;
  for (const Json& b : a["befunde"].elemente()) {
    std::string s = b["stufe"].text();
    // Any level other than the three named ranks 0 and so has to stand at the front. Ranks may
    // repeat but not fall: 0, 0, 1, 3 passes, while 1 followed by 0 fails.
    int r2 = s == "gelb" ? 1 : s == "info" ? 2 : s == "gut" ? 3 : 0;
    EXPECT_GE(r2, rang) << b["id"].text();
    rang = r2;
    EXPECT_NE(b["id"].text(), "reconnect");
  }
  EXPECT_EQ(a["befunde"].elemente()[0]["id"].text(), "frames_render");
  EXPECT_TRUE(a["obsLaeuft"].istBool());  // whatever runs on this machine
  // The folder is new for this test, so the history holds just the examination made above.
  EXPECT_EQ(a["verlauf"].groesse(), 1u);
  EXPECT_GT(a["punkte"].alsInt(), 4);
  EXPECT_EQ(a["setup"]["obs"].elemente()[0]["wert"].text(), "30.2.3");
  EXPECT_EQ(a["ausgeblendet"].elemente()[0]["titel"].text(), "Stream verbindet sich nach einem Abbruch nicht neu");
}

TEST_F(Ansichten, OhneObsAntwortetUntersuchenMitFehlerUndStatusOhneRegeln) {
  // The rules download runs on a thread of its own and curl reads the
  // environment: let it end before the environment changes.
  if (app->regelnFaden.joinable()) app->regelnFaden.join();
  test::SetzeUmgebung weg{"RIREVEDUD_ORDNER", tmp / "gibtsnicht"};
  auto u = post("/api/untersuchen");
  EXPECT_EQ(u->status, 400);
  Json s = json(post("/api/status"));
  EXPECT_FALSE(s["gefunden"].wahr());
  // The same cause is reported in two ways: the examination fails with 400, while the status
  // answers with "gefunden" false and carries the identical error text.
  EXPECT_EQ(s["fehler"].text(), json(u)["fehler"].text());
  EXPECT_FALSE(s.finde("hinweis"));
}

TEST_F(Ansichten, StatusMitRegelnBannerUndNeuerVersion) {
  test::TestSchluessel schluessel;
  std::string regeln = schluessel.umschlag(R"({"hinweis":"H","hinweisEn":"HE","neuesteApp":"0.9.13",
    "banner":[{"link":"http://x"},{"titel":{"de":"T"}},{"link":"https://ok","titel":{"de":"Gut"}}]})");
  // The maker serves the same envelope that is written to the cache below, so the expected values
  // hold whichever of the two the new app ends up using.
  maker.s.Get("/uploads/obs-quorva/regeln.json",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(regeln, "application/json"); });
  fs::create_directories(tmp / "Daten");
  tmp.schreibe("Daten/regeln-cache.json", regeln);
  // A fresh App reads the cache at its first request. The old server is
  // asked once first, so it surely listens before it is stopped.
  ASSERT_TRUE(post("/api/beheben-stand"));
  Stoppe(*app);
  app = std::move(*NeueApp());
  auto adresse = Starte(*app, "0");
  ASSERT_TRUE(adresse);
  // Cuts after the last colon, which leaves "54321/#…"; stoi stops at the slash. This works
  // because the token behind it is hexadecimal and holds no colon.
  std::string rest = adresse->substr(adresse->rfind(':') + 1);
  port = std::stoi(rest);
  Json s = json(post("/api/status"));
  EXPECT_TRUE(s["gefunden"].wahr());
  EXPECT_EQ(s["sammlung"].text(), "Stream");
  EXPECT_EQ(s["profil"].text(), "Stream");
  EXPECT_EQ(s["hinweis"].text(), "H");
  EXPECT_EQ(s["neueApp"].text(), "0.9.13");
  // Of the three banners the first has no title and a plain http link, the second has no link;
  // only the third, with an https link and a title, is passed on.
  ASSERT_EQ(s["banner"].groesse(), 1u);
  EXPECT_EQ(s["banner"].elemente()[0]["link"].text(), "https://ok");
}

TEST_F(Ansichten, FremderLogZeigtNurLogBefunde) {
  std::string log = test::leseAlles(ordner + "/logs/2025-03-01 20-15-07.txt");
  // The name decodes to a full Windows path with backslashes. Only its last part may appear as the
  // title of the view, on whichever system the test runs.
  auto r = post("/api/ansehen-datei?name=C%3A%5CUsers%5CLea%5Cobs.txt", log);
  ASSERT_EQ(r->status, 200) << r->body;
  Json a = json(r);
  EXPECT_EQ(a["ansicht"].text(), "obs.txt");
  EXPECT_EQ(a["logStart"].text(), "20:15 Uhr");
  EXPECT_EQ(a["sammlung"].text(), "Stream");
  EXPECT_FALSE(a.finde("obsLaeuft"));
  ASSERT_GT(a["befunde"].groesse(), 0u);
  // A foreign log says nothing about this machine's settings, so each finding must come from the
  // log and none may be offered or preselected for fixing.
  for (const Json& b : a["befunde"].elemente()) {
    EXPECT_TRUE(b["ausLog"].wahr()) << b["id"].text();
    EXPECT_FALSE(b["behebbar"].wahr());
    EXPECT_FALSE(b["vorgewaehlt"].wahr());
  }
  EXPECT_TRUE(a["setup"]["aufnahme"].istNull());
  EXPECT_EQ(json(post("/api/ansehen-datei?name=x.txt", log, "en"))["logStart"].text(), "20:15");
  // Views add no history entry.
  EXPECT_FALSE(fs::exists(tmp / "Daten/verlauf.json"));
}

// A log of several megabytes is received into a buffer that is backed while
// it fills: the answer is the one the examination of the whole log gives,
// whether the log comes at once or in pieces with pauses between them. A
// large body that is no log, and one whose sender stops halfway, leave the
// server answering.
TEST_F(Ansichten, GrosserLogWieImProgrammSelbst) {
  const std::string basis = test::leseAlles(ordner + "/logs/2025-03-01 20-15-07.txt");
  std::string log;
  while (log.size() < (6u << 20)) log += basis;
  obs::OBS rec = *obs::FindeOBS();
  // Builds the expected answer without HTTP: the local OBS record gets the large log as its
  // content and goes through the same view function with the app's current rules. The route has to
  // return exactly these bytes.
  rec.LogInhalt = log;
  auto erwartet = ansehen(std::move(rec), "gross.txt", app->regeln());
  ASSERT_TRUE(erwartet) << erwartet.error().text;
  const std::string soll = schreibeJson(*erwartet, jsonApi);

  auto r = post("/api/ansehen-datei?name=gross.txt", log);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_TRUE(r->body == soll);

  // The length is a parameter so that a sender can announce more than it delivers. "Connection:
  // close" makes the server end the connection after its answer.
  auto kopf = [&](std::size_t laenge) {
    return "POST /api/ansehen-datei?name=gross.txt HTTP/1.1\r\nHost: x\r\nX-Quorva: " + app->token +
           "\r\nX-Sprache: de\r\nConnection: close\r\nContent-Length: " + std::to_string(laenge) + "\r\n\r\n";
  };
  {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.sende(kopf(log.size())));
    // The log has at least 6,291,456 bytes, so this sends nine pieces or more; substr shortens the
    // last one to what is left.
    for (std::size_t i = 0; i < log.size(); i += 700000) {
      ASSERT_TRUE(s.sende(std::string_view(log).substr(i, 700000)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string antwort = s.lies(std::chrono::seconds(60));
    ASSERT_TRUE(antwort.starts_with("HTTP/1.1 200")) << antwort.substr(0, 200);
    EXPECT_TRUE(antwort.ends_with("\r\n\r\n" + soll));
  }
  {
    test::RohVerbindung s(port);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.sende(kopf(log.size())));
    // Half of the announced body is sent, then the connection leaves its scope. The pause gives
    // the server time to be in the middle of reading; the last post of this test shows that it
    // still answers.
    ASSERT_TRUE(s.sende(std::string_view(log).substr(0, log.size() / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string muell = log;
  // Only the beginning is overwritten and intact copies of the log follow it. The refusal
  // therefore shows that the start of a file decides whether it counts as a log.
  muell.replace(0, 30000, std::string(30000, '-'));
  auto m = post("/api/ansehen-datei?name=gross.txt", muell);
  EXPECT_EQ(m->status, 400) << m->body;
  EXPECT_EQ(post("/api/ansehen-datei?name=gross.txt", log)->body, soll);
}

TEST_F(Ansichten, SchlechteDateienGebenKlareFehler) {
  // A fixed seed gives the same bytes on each run. They are all lower-case letters, so "OBS "
  // cannot appear in them by chance.
  std::mt19937 zufall(3);
  std::string muell(300000, '\0');
  for (char& c : muell) c = static_cast<char>('a' + zufall() % 26);
  struct Fall {
    std::string name, koerper, fehler;
  } faelle[] = {
      {"x.txt", "", "Datei konnte nicht gelesen werden."},
      {"x.txt", muell, "Das sieht nicht nach einem OBS-Protokoll aus. In OBS: Hilfe → Protokolldateien → Protokolldateien anzeigen."},
      {"x.txt", std::string(20000, 'x') + "OBS 30.0.0", "Das sieht nicht nach einem OBS-Protokoll aus. In OBS: Hilfe → Protokolldateien → Protokolldateien anzeigen."},
      {"x.ZIP", muell, "ZIP nicht lesbar: "},
  };
  for (const auto& f : faelle) {
    auto r = post("/api/ansehen-datei?name=" + f.name, f.koerper);
    EXPECT_EQ(r->status, 400) << f.name;
    // Compared as a prefix, because the ZIP message goes on with details after the colon. The
    // upper-case "x.ZIP" also shows that the ending is recognised regardless of case.
    EXPECT_TRUE(json(r)["fehler"].text().starts_with(f.fehler)) << r->body;
  }
  // Random bytes with "OBS " at the start are examined as a log without error.
  auto r = post("/api/ansehen-datei?name=x.txt", "OBS " + muell);
  EXPECT_EQ(r->status, 200) << r->body;
  auto k = post("/api/ansehen-datei?name=x.txt",
                test::leseAlles(std::string(QUORVA_FIXTURES) + "/analyse/kaputte_zahlen.txt"));
  EXPECT_EQ(k->status, 200) << k->body;
  // Neither the refused files nor the accepted ones may leave a view's temporary folder behind.
  EXPECT_EQ(reste(), 0);
}

TEST_F(Ansichten, SicherungAlsZipUndAusDerListe) {
  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec);
  auto zip = obs::ErstelleSicherung(*rec, "Test");
  ASSERT_TRUE(zip) << zip.error().text;
  auto r = post("/api/ansehen-datei?name=Sicherung.ZIP", test::leseAlles(*zip));
  ASSERT_EQ(r->status, 200) << r->body;
  Json a = json(r);
  EXPECT_EQ(a["ansicht"].text(), "Sicherung.ZIP");
  bool profil = false;
  for (const Json& b : a["befunde"].elemente()) profil |= b["id"].text() == "reconnect";
  EXPECT_TRUE(profil);  // a backup keeps all findings
  EXPECT_FALSE(a["setup"]["aufnahme"].istNull());
  EXPECT_EQ(reste(), 0);

  std::string name = fs::path(*zip).filename().string();
  // Sends the bare file name, not the path; the route finds it in the backup folder itself.
  auto s = post("/api/ansehen-sicherung", schreibeJson(Json::objekt({{"datei", name}})));
  ASSERT_EQ(s->status, 200) << s->body;
  EXPECT_EQ(json(s)["ansicht"].text(), name);
  auto fehlt = post("/api/ansehen-sicherung", R"({"datei":"gibtsnicht.zip"})");
  EXPECT_EQ(fehlt->status, 400);
  EXPECT_EQ(post("/api/ansehen-sicherung", "kein json")->status, 400);
  EXPECT_EQ(reste(), 0);
  Json liste = json(post("/api/sicherungen"));
  // Still one: looking at a backup, whether uploaded or from the list, adds none.
  EXPECT_EQ(liste["liste"].groesse(), 1u);
  EXPECT_EQ(liste["ordner"].text(), tmp / "Daten/Sicherungen");
}

TEST_F(Ansichten, ZipBombeWirdAbgelehntUndRaeumtAuf) {
  std::string pfad = tmp / "bombe.zip";
  int fehler = 0;
  zip_t* z = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  ASSERT_TRUE(z);
  static std::string nullen(64 << 20, '\0');
  // The last argument 0 leaves the buffer with the caller. libzip does not copy it and reads it
  // only in zip_close, so it has to live until then.
  zip_source_t* q = zip_source_buffer(z, nullen.data(), nullen.size(), 0);
  ASSERT_GE(zip_file_add(z, "global.ini", q, ZIP_FL_OVERWRITE), 0);
  // Writes the archive to disk, so it must come before the file is read for the upload. The 64 MiB
  // of zeros shrink to a small file, so the refusal cannot come from the size of the upload.
  ASSERT_EQ(zip_close(z), 0);
  auto r = post("/api/ansehen-datei?name=b.zip", test::leseAlles(pfad));
  EXPECT_EQ(r->status, 400) << r->body;
  EXPECT_EQ(reste(), 0);
}

TEST_F(Ansichten, IgnorierenLinkUndInstallationen) {
  EXPECT_EQ(json(post("/api/ignorieren", R"({"id":"","an":true})"))["fehler"].text(), "?");
  EXPECT_EQ(json(post("/api/ignorieren", "kein json"))["fehler"].text(), "?");
  EXPECT_EQ(post("/api/ignorieren", R"({"id":"admin","an":true})")->body, "{\"ok\":true}\n");
  EXPECT_EQ(analyse::leseIgnoriert(), std::set<std::string>{"admin"});
  EXPECT_EQ(post("/api/ignorieren", R"({"id":"admin","an":false})")->status, 200);
  EXPECT_TRUE(analyse::leseIgnoriert().empty());

  std::vector<std::string> geoeffnet;
  auto alt = plattform::linkOeffner;
  // Replaces the process-wide opener so that no browser starts. It holds a reference to the local
  // list, so the old one has to be back before this test ends.
  plattform::linkOeffner = [&](const std::string& u) -> Ergebnis<> {
    geoeffnet.push_back(u);
    return {};
  };
  EXPECT_EQ(post("/api/link", R"({"url":"http://x"})")->body, "{\"ok\":true}\n");
  EXPECT_EQ(post("/api/link", "kaputt")->body, "{\"ok\":true}\n");
  EXPECT_EQ(post("/api/link", R"({"url":"https://obsproject.com"})")->body, "{\"ok\":true}\n");
  plattform::linkOeffner = alt;
  // All three requests were answered with ok, yet only the https address reached the opener: the
  // http link and the unreadable body are dropped silently.
  EXPECT_EQ(geoeffnet, std::vector<std::string>{"https://obsproject.com"});

  Json w = json(post("/api/installation", "{}"));
  EXPECT_TRUE(w.finde("gewaehlt")) << schreibeJson(w);
  EXPECT_TRUE(w["liste"].istListe());
  EXPECT_TRUE(json(post("/api/installationen?suchen=true"))["liste"].istListe());
}

TEST_F(Ansichten, ProtokollSenden) {
  std::string erhalten, typ;
  int status = 200;
  std::string antwort = R"({"code":"AB12","error":""})";
  // The handler holds references to the locals above, so changing "status" or "antwort" between
  // two posts changes what the maker replies next.
  maker.s.Post("/api/rirevedud/protokoll", [&](const httplib::Request& req, httplib::Response& res) {
    erhalten = req.body;
    typ = req.get_header_value("Content-Type");
    res.status = status;
    res.set_content(antwort, "application/json");
  });
  Json a = json(post("/api/protokoll-senden"));
  EXPECT_EQ(a["code"].text(), "AB12");
  EXPECT_EQ(a["datei"].text(), "2025-03-01 20-15-07.txt");
  EXPECT_EQ(erhalten, test::leseAlles(ordner + "/logs/2025-03-01 20-15-07.txt"));
  EXPECT_EQ(typ, "text/plain; charset=utf-8");

  antwort = R"({"code":"","error":"zu groß"})";
  EXPECT_EQ(json(post("/api/protokoll-senden"))["fehler"].text(), "Senden fehlgeschlagen: zu groß");
  status = 500;
  antwort = R"({"code":"X1","error":""})";
  // The 500 alone makes this a failure, although the body carries a code. Its error text is empty,
  // so nothing follows the colon.
  EXPECT_EQ(json(post("/api/protokoll-senden"))["fehler"].text(), "Senden fehlgeschlagen: ");
  status = 200;
  antwort = "kein json";
  EXPECT_EQ(json(post("/api/protokoll-senden"))["fehler"].text(), "Senden fehlgeschlagen: ");

  // A port nobody listens on: a maker that cannot be reached gets its own message, unlike one that
  // answers with an error.
  bau().server = "http://127.0.0.1:" + std::to_string(test::freierPort());
  EXPECT_EQ(json(post("/api/protokoll-senden"))["fehler"].text(), "Zelvo ist gerade nicht erreichbar.");
  // The maker is still unreachable here, so getting the message about the missing log shows that
  // the log is looked for before anything is sent.
  fs::remove_all(ordner + "/logs");
  EXPECT_EQ(json(post("/api/protokoll-senden"))["fehler"].text(), "Kein OBS-Protokoll gefunden.");
}

}  // namespace
}  // namespace quorva::shell
