// The Windows program, obs-quorva.exe, started under wine on an OBS set-up and
// a backup folder whose paths hold umlauts, an emoji and blanks, and spoken to
// from Linux over HTTP as the page would: status, examination (compared with
// this Linux build on the same set-up), backups, a repair with its backup zip,
// a restore, and the embedded page. Its start address reaches a stand-in
// browser opener: wine hands the address to the host's xdg-open.
#include <httplib.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "hilfe/roh.h"
#include "hilfe/umgebung.h"
#include "shell/app.h"

extern char** environ;

namespace quorva::test {
namespace {

namespace fs = std::filesystem;

// The same folder as wine's Windows side names it (drive Z: is "/").
std::string windowsPfad(const std::string& linux) {
  std::string p = "Z:" + linux;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

std::string leseDatei(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Zip {
  std::map<std::string, std::string> dateien;
  bool ok = false;
};

// Every entry read to its end, so that a broken CRC or a cut-off archive shows.
Zip leseZip(const std::string& pfad) {
  Zip z;
  int code = 0;
  zip_t* a = zip_open(pfad.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!a) return z;
  z.ok = true;
  for (zip_int64_t i = 0; i < zip_get_num_entries(a, 0); ++i) {
    zip_file_t* f = zip_fopen_index(a, static_cast<zip_uint64_t>(i), 0);
    if (!f) {
      z.ok = false;
      continue;
    }
    std::string inhalt;
    char puffer[8192];
    zip_int64_t n;
    while ((n = zip_fread(f, puffer, sizeof puffer)) > 0) inhalt.append(puffer, static_cast<std::size_t>(n));
    if (n < 0) z.ok = false;
    zip_fclose(f);
    z.dateien[zip_get_name(a, static_cast<zip_uint64_t>(i), 0)] = std::move(inhalt);
  }
  zip_discard(a);
  return z;
}

class WindowsProgramm : public ::testing::Test {
 protected:
  static inline TempOrdner* tmp = nullptr;
  static inline std::string ordner, sicherungen, geoeffnet, token;
  static inline int port = 0;
  static inline pid_t pid = -1;

  static void SetUpTestSuite() {
    tmp = new TempOrdner;
    std::string nutzer = *tmp / "Jürgen Müller 😀";
    // Well past the 260 characters of the old Windows limit, for the set-up and its backups alike.
    std::string tief;
    for (int i = 0; i < 8; ++i) tief += "/Ordner mit langem Namen Nummer " + std::to_string(i) + " für OBS";
    ordner = nutzer + tief + "/OBS Studio's Ordner";
    sicherungen = nutzer + tief + "/Sicherungen 2025";
    geoeffnet = *tmp / "geoeffnet";
    fs::create_directories(ordner);
    fs::copy(fixtur("seite/pflege"), ordner, fs::copy_options::recursive);
    ASSERT_GT(windowsPfad(ordner + "/basic/profiles/Stream/basic.ini").size(), 385u);
    // A browser opener that only notes the address it was given.
    tmp->schreibe("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + geoeffnet + "'\n");
    fs::permissions(*tmp / "bin/xdg-open", fs::perms::owner_all);

    std::vector<std::string> umgebung = {"PATH=" + (*tmp / "bin") + ":/usr/bin:/bin",
                                         "HOME=" + tmp->pfad(),
                                         "LANG=C.UTF-8",
                                         "RIREVEDUD_ORDNER=" + windowsPfad(ordner),
                                         "RIREVEDUD_SICHERUNGEN=" + windowsPfad(sicherungen),
                                         "RIREVEDUD_PROGRAMM=" + windowsPfad(*tmp / "programm")};
    std::vector<std::string> argumente = {QUORVA_UNTER_WINE, QUORVA_WINE, QUORVA_WINE_PREFIX,
                                          QUORVA_WINDOWS_PROGRAMM};
    std::vector<char*> a, e;
    for (auto& s : argumente) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : umgebung) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: wine's helpers end with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    ASSERT_EQ(posix_spawn(&pid, a[0], nullptr, &attr, a.data(), e.data()), 0);
    posix_spawnattr_destroy(&attr);

    // The first start of a prefix takes a while.
    std::string url;
    for (int i = 0; i < 1800 && url.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      url = leseDatei(geoeffnet);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(url, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/#([0-9a-f]{32})\n"))) << url;
    port = std::stoi(m[1]);
    token = m[2];
  }

  static void TearDownTestSuite() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    delete tmp;
    tmp = nullptr;
  }

  void SetUp() override {
    if (port == 0) GTEST_SKIP() << "the Windows program did not start";
  }

  static httplib::Result frage(const std::string& methode, const std::string& pfad, const std::string& koerper = "") {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    httplib::Headers kopf = {{"X-Quorva", token}, {"X-Sprache", "de"}};
    if (methode == "GET") return c.Get(pfad, kopf);
    return c.Post(pfad, kopf, koerper, "application/json");
  }
  static Json json(const httplib::Result& r) {
    EXPECT_TRUE(r);
    if (!r) return Json();
    EXPECT_EQ(r->status, 200) << r->body;
    auto j = leseJson(r->body);
    EXPECT_TRUE(j) << r->body;
    return j ? *j : Json();
  }
};

// The Linux process that runs the Windows program: of the processes in the
// group started, the largest that names the program (the others are timeout
// and wine's helpers); 0 when there is none.
int windowsProzess(pid_t gruppe) {
  int bester = 0;
  long groesse = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = leseDatei(e.path() / "stat");
    auto klammer = stat.rfind(')');
    if (klammer == std::string::npos) continue;
    std::istringstream rest(stat.substr(klammer + 2));
    std::string zustand;
    long eltern = 0, pgrp = 0;
    rest >> zustand >> eltern >> pgrp;
    if (pgrp != gruppe || leseDatei(e.path() / "cmdline").find("obs-quorva.exe") == std::string::npos) continue;
    int p = std::stoi(name);
    if (long r = residentBytes(p); r > groesse) {
      groesse = r;
      bester = p;
    }
  }
  return bester;
}

// Findings as (id, level) pairs, and the score: what must not depend on the system.
std::pair<std::vector<std::pair<std::string, std::string>>, std::string> kern(const Json& u) {
  std::vector<std::pair<std::string, std::string>> b;
  for (const Json& x : u["befunde"].elemente()) b.emplace_back(x["id"].text(), x["stufe"].text());
  return {b, schreibeJson(u["punkte"], jsonKompakt)};
}

TEST_F(WindowsProgramm, StatusUndTokenschutz) {
  httplib::Client c("127.0.0.1", port);
  auto ohne = c.Get("/api/status");
  ASSERT_TRUE(ohne);
  EXPECT_EQ(ohne->status, 403);
  Json s = json(frage("GET", "/api/status"));
  EXPECT_TRUE(s["gefunden"].wahr()) << schreibeJson(s, jsonKompakt);
  EXPECT_EQ(s["version"].text(), programmVersion);
  EXPECT_EQ(s["profil"].text(), "Stream");
}

TEST_F(WindowsProgramm, UntersuchungWieUnterLinux) {
  Json windows = json(frage("POST", "/api/untersuchen"));
  ASSERT_FALSE(windows["befunde"].elemente().empty()) << schreibeJson(windows, jsonKompakt);

  // The same set-up examined by this Linux build, in this process.
  TempOrdner linux;
  fs::copy(fixtur("seite/pflege"), linux / "obs-studio", fs::copy_options::recursive);
  SetzeUmgebung o{"RIREVEDUD_ORDNER", linux / "obs-studio"};
  SetzeUmgebung s{"RIREVEDUD_SICHERUNGEN", linux / "daten/Sicherungen"};
  SetzeUmgebung p{"RIREVEDUD_PROGRAMM", linux / "programm"};
  SetzeUmgebung h{"HOME", linux.pfad()};
  std::string altServer = bau().server;
  bau().server = QUORVA_TEST_SERVER;
  auto app = shell::NeueApp();
  ASSERT_TRUE(app);
  auto adresse = shell::Starte(**app, "0");
  ASSERT_TRUE(adresse) << adresse.error().text;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*adresse, m, std::regex(R"(:(\d+)/)")));
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  c.set_read_timeout(120, 0);
  auto r = c.Post("/api/untersuchen", {{"X-Quorva", (*app)->token}, {"X-Sprache", "de"}}, "", "application/json");
  Json hier = json(r);
  app->reset();
  bau().server = altServer;

  EXPECT_EQ(kern(windows), kern(hier)) << schreibeJson(windows, jsonKompakt) << "\n" << schreibeJson(hier, jsonKompakt);
}

TEST_F(WindowsProgramm, ReparaturMitSicherungUndWiederherstellen) {
  std::string profil = ordner + "/basic/profiles/Stream/basic.ini";
  std::string vorher = leseDatei(profil);
  ASSERT_FALSE(vorher.empty());

  Json u = json(frage("POST", "/api/untersuchen"));
  Json wahl = Json::liste();
  for (const Json& b : u["befunde"].elemente())
    if (b["vorgewaehlt"].wahr()) wahl.anhaengen(Json::objekt({{"id", b["id"]}}));
  ASSERT_FALSE(wahl.elemente().empty()) << schreibeJson(u, jsonKompakt);
  Json ergebnis = json(frage("POST", "/api/beheben", schreibeJson(wahl, jsonKompakt)));
  EXPECT_NE(leseDatei(profil), vorher) << schreibeJson(ergebnis, jsonKompakt);

  // The backup lies in the folder with the umlauts, and holds the set-up as it was.
  Json liste = json(frage("GET", "/api/sicherungen"));
  ASSERT_EQ(liste["liste"].elemente().size(), 1u) << schreibeJson(liste, jsonKompakt);
  std::string datei = liste["liste"].elemente()[0]["datei"].text();
  EXPECT_EQ(liste["ordner"].text(), windowsPfad(sicherungen));
  Zip z = leseZip(sicherungen + "/" + datei);
  ASSERT_TRUE(z.ok) << datei;
  EXPECT_EQ(z.dateien["basic/profiles/Stream/basic.ini"], vorher);
  EXPECT_EQ(z.dateien["global.ini"], leseDatei(ordner + "/global.ini"));
  for (const auto& [name, inhalt] : z.dateien) EXPECT_EQ(name.find('\\'), std::string::npos) << name;

  // Restoring brings the profile back and keeps a safety copy of the repaired state beside it.
  Json w = json(frage("POST", "/api/wiederherstellen", schreibeJson(Json::objekt({{"datei", datei}}), jsonKompakt)));
  EXPECT_EQ(leseDatei(profil), vorher) << schreibeJson(w, jsonKompakt);
  Json danach = json(frage("GET", "/api/sicherungen"));
  EXPECT_EQ(danach["liste"].elemente().size(), 2u) << schreibeJson(danach, jsonKompakt);
  EXPECT_TRUE(leseZip(sicherungen + "/" + datei).ok) << "the restored backup must survive its restore";
}

TEST_F(WindowsProgramm, NichtEndenderClientOhneTokenKostetKeinenSpeicher) {
  int prozess = windowsProzess(pid);
  ASSERT_GT(prozess, 0);
  constexpr std::size_t hoechstens = 256u << 20;
  for (const auto& [name, kopf] : flutAnfragen()) {
    SpeicherSpitze spitze(prozess);
    Flut f = flute(port, kopf, hoechstens, std::chrono::seconds(30));
    long zuwachs = spitze.zuwachs();
    EXPECT_TRUE(f.geschlossen) << name << ": still open after " << f.gesendet << " bytes";
    EXPECT_LT(f.gesendet, hoechstens) << name;
    EXPECT_LT(zuwachs, 32L << 20) << name << " after " << f.gesendet << " bytes";
  }
  json(frage("GET", "/api/status"));
}

TEST_F(WindowsProgramm, SeiteByteGleich) {
  httplib::Client c("127.0.0.1", port);
  for (const char* name : {"index.html", "logo.svg", "synctest.js", "fonts/jakarta-700.woff2"}) {
    auto r = c.Get(std::string("/") + name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 200) << name;
    EXPECT_TRUE(r->body == leseDatei(std::string(QUORVA_QUELLE) + "/ui/" + name)) << name;
  }
}

}  // namespace
}  // namespace quorva::test
