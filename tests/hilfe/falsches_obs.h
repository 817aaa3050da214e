#pragma once
// A scripted obs-websocket 5 server on 127.0.0.1 for what a real OBS cannot
// be made to show: wrong passwords, silence, dropped connections, late and
// failed answers, streaming state, exact render times, black pictures.
//
// Usage:
//   FalschesObs f({.passwort = "pw"});
//   f.bearbeite = [](const FalschesObs::Auftrag& a) -> FalschesObs::Antwort {
//     if (a.typ == "GetStats") return {.daten = Json::objekt({{"averageFrameRenderTime", 3.5}})};
//     return {};
//   };
//   auto ordner = f.konfigOrdner();  // an OBS folder whose config.json points here
//   auto c = quorva::live::Verbinde(ordner, 0);
// The server takes one connection at a time, one after the other.
#include <atomic>
#include <filesystem>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basis/json.h"
#include "hilfe/umgebung.h"

namespace quorva::test {

// Writes plugin_config/obs-websocket/config.json below an OBS folder.
void schreibeWsKonfig(const std::filesystem::path& obsOrdner, int port, const std::string& passwort,
                      bool an = true);

struct FalschesObsOptionen {
  std::string passwort{};       // non-empty: Hello asks for authentication with it
  bool stumm = false;           // accept the connection, never greet
  bool ohneIdentified = false;  // greet, read Identify, then say nothing
};

class FalschesObs {
 public:
  using Optionen = FalschesObsOptionen;
  struct Auftrag {
    std::string typ, id;
    Json daten;      // "requestData", null when absent
    bool hatDaten = false;
  };
  struct Antwort {
    bool ok = true;
    std::string kommentar{};
    Json daten{};                    // "responseData"; left out when null
    bool keine = false;              // send no answer
    bool trennen = false;            // drop the connection instead of answering
    std::vector<std::string> vorher{}; // raw text frames sent before the answer
  };

  FalschesObs() : FalschesObs(Optionen{}) {}
  explicit FalschesObs(Optionen o);
  ~FalschesObs();
  FalschesObs(const FalschesObs&) = delete;
  FalschesObs& operator=(const FalschesObs&) = delete;

  int port() const { return port_; }
  // An OBS configuration folder (owned by this object) whose settings point here.
  std::string konfigOrdner();

  // Called on the server thread for every request; default: ok without data.
  std::function<Antwort(const Auftrag&)> bearbeite;

  // Queues a raw text frame to the current connection (sent by the server thread).
  void sendeRoh(std::string text);
  // An "InputVolumeMeters" event for the given payload "eventData".
  static std::string pegelEreignis(const Json& eventData);
  // A request answer as a raw frame, for late answers.
  static std::string antwortText(const std::string& typ, const std::string& id, bool ok,
                                 const std::string& kommentar, const Json& daten = {});

  // What the server saw, copied under its lock.
  std::vector<Auftrag> auftraege() const;
  std::vector<std::string> typen() const;  // request types in order
  Json identify() const;                   // the last Identify payload
  std::string protokoll() const;           // the last Sec-WebSocket-Protocol offered
  int verbindungen() const;                // connections accepted so far
  bool verbunden() const;                  // a connection is open now

 private:
  struct Netz;
  void laufe();
  void bediene();

  Optionen opt_;
  int port_ = 0;
  std::unique_ptr<Netz> netz_;
  std::atomic<bool> stop_{false};
  std::thread faden_;
  mutable std::mutex mu_;
  std::vector<Auftrag> auftraege_;
  std::vector<std::string> ausgang_;
  Json identify_;
  std::string protokoll_;
  int verbindungen_ = 0;
  bool verbunden_ = false;
  std::unique_ptr<TempOrdner> ordner_;
};

}  // namespace quorva::test
