// quorva_echtes_obs: a real OBS (the test harness EchtesObs) for tests that are
// not written in C++, such as the page tests in Node.
//
//   quorva_echtes_obs <scene collection fixture> [--ohne-websocket]
//
// Starts Xvfb and OBS with the collection ("@MEDIEN@" and "@FIXTURES@" as in
// EchtesObs), then prints one JSON line on stdout:
//   {"ordner": configuration folder, "port": websocket port, "passwort": ...,
//    "medien": media folder, "aufnahmen": recording folder, "pid": OBS's pid}
// or {"fehler": text} and exits 1 when OBS did not come up. Input lines ask
// for more: "stoppe" closes OBS alone (answer {}), "anfrage <type> <json>"
// sends one obs-websocket request (answer {"antwort": ...} or {"fehler": ...}).
// When stdin closes or SIGTERM/SIGINT/SIGHUP arrives it stops OBS and Xvfb and
// removes every folder it made. When its parent dies it gets SIGTERM, so no
// OBS outlives a killed test run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "basis/json.h"
#include "hilfe/echtes_obs.h"
#include "live/ws.h"

namespace {

int weckRohr[2] = {-1, -1};

extern "C" void aufSignal(int) {
  char c = 1;
  (void)!write(weckRohr[1], &c, 1);
}

void zeile(const quorva::Json& j) {
  std::string s = quorva::schreibeJson(j, quorva::jsonKompakt) + "\n";
  (void)!write(STDOUT_FILENO, s.data(), s.size());
}

// One input line: "stoppe", or "anfrage <requestType> <requestData as JSON>"
// (what the page cannot do, such as starting a stream), answered with
// {"antwort": responseData} or {"fehler": text}.
void befehl(quorva::test::EchtesObs& obs, const std::string& z) {
  using quorva::Json;
  if (z == "stoppe") {
    obs.stoppe();
    zeile(Json::objekt());
    return;
  }
  if (!z.starts_with("anfrage ")) return zeile(Json::objekt({{"fehler", "unknown command: " + z}}));
  std::string rest = z.substr(8);
  std::size_t leer = rest.find(' ');
  std::optional<Json> daten;
  if (leer != std::string::npos) {
    auto j = quorva::leseJson(rest.substr(leer + 1));
    if (!j) return zeile(Json::objekt({{"fehler", j.error().text}}));
    daten = std::move(*j);
  }
  auto c = quorva::live::Verbinde(obs.konfigOrdner().string(), quorva::live::maskeKeine);
  if (!c) return zeile(Json::objekt({{"fehler", c.error().text}}));
  auto a = (*c)->Anfrage(rest.substr(0, leer), std::move(daten));
  zeile(a ? Json::objekt({{"antwort", *a}}) : Json::objekt({{"fehler", a.error().text}}));
}

// Until stdin ends (the parent closed it or died) or a stop signal arrives.
// "stoppe" ends OBS but keeps its folders, so that a test can look at a
// configuration folder whose OBS is closed.
void warteAufEnde(quorva::test::EchtesObs& obs) {
  std::string gelesen;
  for (;;) {
    pollfd f[2] = {{STDIN_FILENO, POLLIN, 0}, {weckRohr[0], POLLIN, 0}};
    if (poll(f, 2, -1) < 0) continue;
    if (f[1].revents) return;
    if (f[0].revents) {
      char puffer[256];
      ssize_t n = read(STDIN_FILENO, puffer, sizeof puffer);
      if (n <= 0) return;
      gelesen.append(puffer, static_cast<std::size_t>(n));
      for (std::size_t p; (p = gelesen.find('\n')) != std::string::npos; gelesen.erase(0, p + 1))
        befehl(obs, gelesen.substr(0, p));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using quorva::Json;
  std::string sammlung;
  bool websocket = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ohne-websocket") websocket = false;
    else if (sammlung.empty() && !a.starts_with("--")) sammlung = a;
    else {
      zeile(Json::objekt({{"fehler", "unknown argument: " + a}}));
      return 2;
    }
  }
  if (!quorva::test::echtesObsDa()) {
    zeile(Json::objekt({{"fehler", "obs or Xvfb not installed"}}));
    return 1;
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The wake-up pipe must not leak into OBS or Xvfb.
  if (pipe2(weckRohr, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = aufSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int rc = 0;
  {
    quorva::test::EchtesObs obs({.sammlung = sammlung, .websocket = websocket});
    if (auto r = obs.starte(); !r) {
      zeile(Json::objekt({{"fehler", r.error().text}}));
      rc = 1;
    } else {
      zeile(Json::objekt({{"ordner", obs.konfigOrdner().string()},
                          {"port", obs.port()},
                          {"passwort", obs.passwort()},
                          {"medien", obs.medienOrdner().string()},
                          {"aufnahmen", obs.aufnahmeOrdner().string()},
                          {"pid", static_cast<long long>(obs.pid())}}));
      warteAufEnde(obs);
    }
  }  // stops OBS and Xvfb, removes the folders
  return rc;
}
