#pragma once
// A real OBS Studio (Debian's obs-studio with obs-websocket) for tests, on a
// private Xvfb display, with a private HOME and configuration folder.
//
// Usage:
//   test::EchtesObs obs({.sammlung = test::fixtur("live/Live.json")});
//   if (!test::echtesObsDa()) GTEST_SKIP();
//   ASSERT_TRUE(obs.starte()) ;            // waits until the websocket greets
//   obs.konfigOrdner();                     // ~/.config/obs-studio of the private HOME
//   obs.port(); obs.passwort(); obs.logPfad();
//   obs.stoppe();                           // SIGINT (OBS saves and exits), then SIGKILL
// Before starte() the configuration folder can be changed freely (the
// collection is copied to basic/scenes/<name>.json, the profile "Test" to
// basic/profiles/Test/basic.ini, global.ini and plugin_config/obs-websocket/
// config.json are written). The object removes its folders when destroyed.
// The fixture's media sources can name files in the media folder through the
// placeholder "@MEDIEN@" in the collection text; the harness creates there
// ton_-6db.wav and ton_0db.wav (1 s sine, 440 Hz, 48 kHz, looped by OBS) and
// bild.png (64 × 36, mid grey). "@FIXTURES@" stands for tests/fixtures, so a
// collection can play a fixture file such as seite/sync-aufnahme.mp4.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "basis/fehler.h"
#include "hilfe/falsches_obs.h"
#include "hilfe/umgebung.h"

namespace quorva::test {

struct EchtesObsOptionen {
  std::string sammlung{};          // path of a scene-collection fixture; empty: OBS makes its default
  std::string sammlungName{"Live"};
  std::string passwort{"quorva-test-pw"};
  bool websocket = true;           // server enabled in global.ini and config.json
  int basisBreite = 320, basisHoehe = 180, fps = 30;
};

// obs and Xvfb are installed.
bool echtesObsDa();

class EchtesObs {
 public:
  EchtesObs() : EchtesObs(EchtesObsOptionen{}) {}
  explicit EchtesObs(EchtesObsOptionen o);
  ~EchtesObs();
  EchtesObs(const EchtesObs&) = delete;
  EchtesObs& operator=(const EchtesObs&) = delete;

  // Starts Xvfb (when not running) and OBS, and waits until the websocket
  // completes a login (or, without websocket, until the log says start-up is
  // complete). Fails with what went wrong and the tail of OBS's output.
  Ergebnis<> starte(std::chrono::seconds frist = std::chrono::seconds(90));
  // SIGINT (OBS saves its files and exits), after `frist` SIGKILL. Xvfb stays
  // for the next start.
  void stoppe(std::chrono::seconds frist = std::chrono::seconds(20));
  bool laeuft() const;
  long pid() const { return obsPid_; }

  std::filesystem::path heim() const { return std::filesystem::path(ordner_.pfad()) / "heim"; }
  std::filesystem::path konfigOrdner() const { return heim() / ".config" / "obs-studio"; }
  std::filesystem::path medienOrdner() const { return std::filesystem::path(ordner_.pfad()) / "medien"; }
  std::filesystem::path aufnahmeOrdner() const { return std::filesystem::path(ordner_.pfad()) / "aufnahmen"; }
  std::filesystem::path sammlungPfad() const;
  int port() const { return port_; }
  const std::string& passwort() const { return opt_.passwort; }
  std::filesystem::path logPfad() const;  // newest log, "" when none
  std::string log() const;
  std::string ausgabe() const;            // OBS's stdout and stderr

 private:
  void bereite();
  EchtesObsOptionen opt_;
  TempOrdner ordner_;
  int port_ = 0;
  long xvfbPid_ = 0;
  int anzeige_ = -1;
  long obsPid_ = 0;
};

}  // namespace quorva::test
