#pragma once
// What the self-update tests share: a program file in a temporary folder, the
// maker's server on 127.0.0.1, and the start and end of the process recorded
// instead of done. The renames are the system's own unless a test replaces them.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/uhr.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "shell/app.h"
#include "shell/selbst_update.h"

namespace quorva::shell::test {

using quorva::test::TempOrdner;
namespace fs = std::filesystem;

// A program file as the maker serves it: "MZ" and then filler up to n bytes.
inline std::string programmDatei(std::size_t n, char fuell = 'x') {
  std::string d(n, fuell);
  if (n >= 2) d.replace(0, 2, "MZ");
  return d;
}

inline bool gibt(const std::string& pfad) { return fs::exists(zuPfad(pfad)); }

// Whether another thread can take the lock now (the holder may be the asking thread).
inline bool frei(std::mutex& mu) {
  return std::async(std::launch::async, [&mu] {
           if (!mu.try_lock()) return false;
           mu.unlock();
           return true;
         }).get();
}

class UpdateTest : public ::testing::Test {
 protected:
  TempOrdner tmp;
  std::string programm = tmp / "Programm/OBS-Quorva.exe";
  const std::string alteVersion = "alte Version";
  quorva::test::TestServer maker;
  std::string altServer = bau().server;
  Bau altBau = bau();

  // What the maker's server answers below "/uploads/", by path; other paths get 404.
  std::mutex serverMu;
  std::map<std::string, std::pair<int, std::string>> antworten;
  std::vector<std::string> pfade;  // asked paths, in order

  struct Start {
    plattform::Befehl befehl;
    bool muGehalten;
  };
  struct Ende {
    int code;
    uhr::Dauer nach;  // on the test clock, since the test began
    bool muGehalten;
  };
  std::mutex protokollMu;
  std::vector<Start> starts;
  std::vector<Ende> enden;
  uhr::TestUhr testUhr;
  uhr::Zeit beginn = testUhr.jetzt();

  std::unique_ptr<App> app = std::make_unique<App>();

  void SetUp() override {
    tmp.schreibe("Programm/OBS-Quorva.exe", alteVersion);
    bau().server = maker.url();
    // 100 MiB to a client that is slow under load (wine, shards side by side)
    // must not end in the server's default five-second write limit.
    maker.s.set_write_timeout(120, 0);
    maker.s.Get("/uploads/.*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(serverMu);
      pfade.push_back(req.path);
      auto it = antworten.find(req.path);
      res.status = it == antworten.end() ? 404 : it->second.first;
      if (it != antworten.end()) res.set_content(it->second.second, "application/octet-stream");
    });
    updateWege() = UpdateWege{
        .eigenesProgramm = [this] { return programm; },
        .umbenennen = {},
        .starte =
            [this](const plattform::Befehl& b) -> Ergebnis<> {
              bool gehalten = !frei(app->mu);
              std::lock_guard l(protokollMu);
              starts.push_back({b, gehalten});
              return {};
            },
        .beende =
            [this](int code) {
              bool gehalten = !frei(app->mu);
              std::lock_guard l(protokollMu);
              enden.push_back({code, std::chrono::duration_cast<uhr::Dauer>(testUhr.jetzt() - beginn), gehalten});
            },
    };
  }
  void TearDown() override {
    app.reset();  // waits for a pending end
    updateWege() = UpdateWege{};
    bau() = altBau;
  }

  // Waits (up to ten seconds) until the downloaded program lies beside the
  // old one, while the update waits to swap; whether it came.
  bool warteAufNeu() {
    for (int i = 0; i < 1000 && !gibt(programm + ".neu"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gibt(programm + ".neu");
  }
  // Waits until the end that a successful update set off has run.
  void warteAufEnde() {
    std::lock_guard l(app->updateMu);
    if (app->updateFaden.joinable()) app->updateFaden.join();
  }
  void bediene(const std::string& pfad, int s, std::string k) {
    std::lock_guard l(serverMu);
    antworten[pfad] = {s, std::move(k)};
  }
  // The paths asked so far; forgets them.
  std::vector<std::string> gefragt() {
    std::lock_guard l(serverMu);
    return std::exchange(pfade, {});
  }
  // The program folder holds only the program file, with the old version.
  void unveraendert(const std::string& fall) {
    EXPECT_EQ(quorva::test::leseAlles(programm), alteVersion) << fall;
    EXPECT_FALSE(gibt(programm + ".neu")) << fall;
    EXPECT_FALSE(gibt(programm + ".alt")) << fall;
    warteAufEnde();
    std::lock_guard l(protokollMu);
    EXPECT_TRUE(starts.empty()) << fall;
    EXPECT_TRUE(enden.empty()) << fall;
    EXPECT_TRUE(frei(app->mu)) << fall;
  }
};

}  // namespace quorva::shell::test
