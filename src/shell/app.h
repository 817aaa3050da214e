#pragma once
// The one server object of the process: token, the operation lock that
// serialises long operations, the rules in force, the time of last contact,
// the last sync recording and the progress list of the running repair.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyse/remote.h"
#include "basis/fehler.h"
#include "basis/json.h"
#include "shell/anfrage.h"

namespace quorva::shell {

struct FortSchritt {
  std::string Art;  // "laeuft", "ok", "warn", "fehler"
  std::string Text;
};

struct App {
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();  // stops a running server and waits for the rules download (tests make many Apps)

  std::string token;  // 32 lower-case hex digits; never changes
  std::mutex mu;      // held for the whole run of each long route

  analyse::RegelnZeiger remote;
  bool regelnGeladen = false;
  std::mutex regelnMu;
  std::thread regelnFaden;  // the one download of this process

  std::mutex kontaktMu;
  std::chrono::system_clock::time_point kontakt;

  std::mutex dateiMu;
  std::string dateiSchluessel;  // key of the last sync recording (24 hex digits)
  std::string dateiPfad;

  std::mutex fortMu;
  std::vector<FortSchritt> fort;

  // A self-update's swap and the process's end run on this thread; it holds
  // mu from the swap to the exit. updateMu guards the thread object.
  std::mutex updateMu;
  std::thread updateFaden;
  // One update at a time: a second one would rewrite ".neu" while the first
  // waits for mu to swap it in.
  std::atomic<bool> updateLaeuft{false};

  // The rules in force now; the first call loads the cache and starts the one download.
  analyse::RegelnZeiger regeln();
  std::chrono::system_clock::time_point letzterKontakt();
  // The progress callback of a repair.
  void melde(const std::string& art, const std::string& text);

  // The running server (set by Starte).
  struct Server;
  std::shared_ptr<Server> server;
};

// Makes the process's server object: a fresh token, contact time now.
Ergebnis<std::unique_ptr<App>> NeueApp();

// Opens 127.0.0.1:<port> ("0" = any free port), serves the page and the API in
// the background and returns the start address "http://127.0.0.1:<port>/#<token>".
Ergebnis<std::string> Starte(App& app, const std::string& port);
// Stops the server (tests only; the program's server ends with the process).
void Stoppe(App& app);

// A raw answer for the routes that do not speak JSON.
struct RohAntwort {
  int status = 200;
  std::string typ = "text/plain; charset=utf-8";
  std::string koerper;
  std::vector<std::pair<std::string, std::string>> kopf;
  std::string dateiPfad;  // when set, the file is served (with byte ranges) instead of koerper
};

using ApiHandler = Ergebnis<Json> (*)(App&, const Anfrage&);
using RohHandler = RohAntwort (*)(App&, const Anfrage&);

// The X-Quorva header equals the token (constant time).
bool tokenPasst(const App& app, std::string_view kopf);

// The token check, language, contact time, envelope and lock around a handler.
struct ApiAntwort {
  int status;
  std::string typ;
  std::string koerper;
};
ApiAntwort api(App& app, ApiHandler handler, bool mitMu, const Anfrage& anfrage);

}  // namespace quorva::shell
