#pragma once
// The obs-websocket 5 client: one authenticated connection per live operation.
// Requests are numbered "d1", "d2", ... and matched to their answers by ID;
// one reader thread receives everything and hands volume-meter events to a
// handler. Every live routine opens its own connection and closes it on every
// way out (the destructor closes too).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

// The two distinguished connect errors. Their texts are markers, not user
// texts: callers turn them into their own words (verbindeLive, LiveStand).
inline constexpr std::string_view errWsAus = "ws-aus";  // settings missing, unreadable or server off
inline constexpr std::string_view errObsZu = "obs-zu";  // no connection or no greeting in time
inline bool istWsAus(const Fehler& f) { return f.text == errWsAus; }
inline bool istObsZu(const Fehler& f) { return f.text == errObsZu; }

// Event subscriptions: nothing, or the volume meters ("InputVolumeMeters").
inline constexpr int maskeKeine = 0;
inline constexpr int maskePegel = 65536;

// One message on the wire: op code and payload "d".
struct wsNachricht {
  int Op = -1;
  Json D;
};

// One text frame from OBS as a message; nullopt for anything that is not a
// JSON object with a numeric "op" (the reader drops such frames).
std::optional<wsNachricht> leseNachricht(std::string_view text);
// The "d" of a request's answer (op 7): its "responseData" (null when OBS sent
// none), or "<requestType>: <comment>" when it says result:false.
Ergebnis<Json> antwortDaten(std::string_view requestType, const Json& antwort);

std::string anmeldungAbgelehntText();
std::string verbindungGetrenntText();
std::string antwortetNichtText();

class obsWS {
 public:
  struct Innen;
  explicit obsWS(std::unique_ptr<Innen> innen);
  ~obsWS();
  obsWS(const obsWS&) = delete;
  obsWS& operator=(const obsWS&) = delete;

  // One request and its answer: the answer's "responseData" (null when OBS
  // sent none). Fails with "<requestType>: <comment>" when OBS says
  // result:false, with the not-responding text after 8 seconds, and with the
  // connection-lost text at once when the connection drops while waiting.
  Ergebnis<Json> Anfrage(std::string_view requestType, std::optional<Json> requestData = std::nullopt);

  // Closes the network connection at once (no closing handshake) and returns
  // only after the reader thread has ended. Safe to call more than once.
  void Schliessen();

  // The handler for "InputVolumeMeters" event data; it runs on the reader thread.
  void setzePegel(std::function<void(const Json&)> handler);

 private:
  friend Ergebnis<std::unique_ptr<obsWS>> Verbinde(const std::string& obsOrdner, int maske);
  std::unique_ptr<Innen> in_;
};

// Opens and authenticates a connection to the OBS whose configuration folder
// is given. Errors: errWsAus, errObsZu, or the login-rejected text.
Ergebnis<std::unique_ptr<obsWS>> Verbinde(const std::string& obsOrdner, int maske);

// Verbinde with the two distinguished errors turned into the plain user texts
// that every live routine but the status reports.
Ergebnis<std::unique_ptr<obsWS>> verbindeLive(const std::string& obsOrdner, int maske);

// OBS is broadcasting: "GetStreamStatus" succeeded with "outputActive" true.
bool istLive(obsWS& c);

// The obs-websocket authentication answer:
// base64(sha256(base64(sha256(password + salt)) + challenge)).
std::string authAntwort(std::string_view passwort, std::string_view salt, std::string_view challenge);

}  // namespace quorva::live
