/*
 * Speaks the obs-websocket protocol to an OBS on this machine, with one reader thread per
 * connection. Socket work, writes included, runs on that thread inside ioc.run(); callers post to
 * it and wait on the condition variable under wmu. Verbinde connects, starts the read loop and
 * takes Hello and Identified from a queue; after that verarbeite puts an answer into the Postfach
 * registered under its request ID and passes volume-meter events to the handler. When reading
 * fails, the mailboxes still waiting are closed so that their Anfrage calls return at once.
 */
#include "live/ws.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "basis/krypto.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "live/einstellung.h"

namespace quorva::live {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto handschlagFrist = 4s;
constexpr auto begruessungFrist = 5s;
constexpr auto antwortFrist = 8s;
// Messages above this size end the connection; OBS's largest answers here
// (scene item lists, small screenshots) stay far below it.
constexpr std::size_t maxNachricht = 16u << 20;

// Waits until fertig() holds or the clock of basis/uhr reaches the deadline.
// With the real clock this is an ordinary timed wait that wakes at once on
// notify. A test clock moves only when someone sleeps: when it stood still
// during a real slice, the wait advances it itself, so a deadline of seconds
// passes in well under a second of real time.
template <class Fertig>
bool warteMitUhr(std::unique_lock<std::mutex>& l, std::condition_variable& cv,
                 std::chrono::steady_clock::time_point frist, Fertig fertig) {
  // Example with a stopped test clock and a 4 s deadline: one real slice of 50 ms, then 39 of 10
  // ms, each followed by a 100 ms advance, make 40 advances in about 440 ms. The condition is
  // tested before the deadline, so a result that is there at the last moment still counts.
  bool virtuell = false;
  while (!fertig()) {
    auto vor = uhr::stetig();
    if (vor >= frist) return false;
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - vor);
    // The cast drops fractions of a millisecond; the extra 1 ms keeps the last slice from becoming
    // a zero wait that spins.
    cv.wait_for(l, virtuell ? std::chrono::milliseconds(10) : std::min<std::chrono::milliseconds>(rest + 1ms, 50ms));
    if (fertig()) return true;
    if (uhr::stetig() == vor) {
      virtuell = true;
      // The reader needs this mutex to deliver, so it is not held while sleeping.
      l.unlock();
      uhr::schlafe(std::min<std::chrono::milliseconds>(rest, 100ms));
      l.lock();
    }
  }
  return true;
}

// One request's answer, guarded by wmu. Shared by warte and the waiting Anfrage, because the map
// entry is removed while the waiter still needs the content.
struct Postfach {
  std::optional<Json> d;
  bool zu = false;
};

}  // namespace

std::string anmeldungAbgelehntText() {
  return T("OBS hat die Anmeldung abgelehnt (Passwort der Fernsteuerung passt nicht). In OBS: Werkzeuge → "
           "WebSocket-Servereinstellungen, dann hier „Fernsteuerung einschalten“ nochmal.",
           "OBS rejected the login (remote control password does not match). In OBS: Tools → WebSocket Server "
           "Settings, then click “Turn on remote control” here again.");
}
std::string verbindungGetrenntText() { return T("Verbindung zu OBS getrennt", "Connection to OBS lost"); }
std::string antwortetNichtText() { return T("OBS antwortet nicht", "OBS is not responding"); }

std::string authAntwort(std::string_view passwort, std::string_view salt, std::string_view challenge) {
  std::string geheim = base64(sha256(std::string(passwort) + std::string(salt)));
  return base64(sha256(geheim + std::string(challenge)));
}

struct obsWS::Innen {
  net::io_context ioc;
  // Keeps run() from returning while no operation is pending, as before the connect or after a
  // failed read.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> arbeit{ioc.get_executor()};
  websocket::stream<tcp::socket> ws{ioc};
  beast::flat_buffer puffer;
  std::thread leser;
  std::atomic<bool> geschlossen{false};

  // Where both mutexes are needed, mu is taken before wmu.
  std::mutex mu;  // numbering and writing of requests
  long long nr = 0;

  std::mutex wmu;  // everything below
  std::condition_variable cv;
  std::map<std::string, std::shared_ptr<Postfach>> warte;
  std::function<void(const Json&)> pegel;
  bool angemeldet = false;               // Identified received: messages go to requests and events
  std::deque<wsNachricht> anmeldung;     // Hello and Identified while logging in
  bool ende = false;                     // the reader has ended

  ~Innen() {
    schliesse();
    if (leser.joinable()) leser.detach();  // destroyed on the reader thread itself
  }

  // Closes the socket once; joins the reader unless called on it (from the
  // event handler), in which case a later call from another thread joins.
  void schliesse() {
    // Only the first caller posts the close. The post comes before the guard is dropped, so run()
    // still has that work and cannot return early; the closed socket then fails the pending read
    // or connect, run() runs dry and the join returns.
    if (!geschlossen.exchange(true)) {
      net::post(ioc, [this] {
        beast::error_code ec;
        auto& s = beast::get_lowest_layer(ws);
        s.shutdown(tcp::socket::shutdown_both, ec);
        s.close(ec);
      });
      arbeit.reset();
    }
    if (leser.joinable() && leser.get_id() != std::this_thread::get_id()) leser.join();
  }

  void lies() {
    ws.async_read(puffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        beende();
        return;
      }
      if (ws.got_text()) verarbeite(beast::buffers_to_string(puffer.data()));
      puffer.consume(puffer.size());
      lies();
    });
  }

  void verarbeite(const std::string& text) {
    auto gelesen = leseNachricht(text);
    if (!gelesen) return;  // garbage is dropped
    wsNachricht n = std::move(*gelesen);
    std::unique_lock l(wmu);
    if (!angemeldet) {
      anmeldung.push_back(std::move(n));
      cv.notify_all();
      return;
    }
    if (n.Op == 5) {
      if (n.D["eventType"].text() != "InputVolumeMeters" || !pegel) return;
      // Copied and called without the lock, so the handler may replace itself through setzePegel.
      // It must not call Anfrage: schreibe would wait for a write that only this thread can
      // finish.
      auto h = pegel;
      l.unlock();
      h(n.D["eventData"]);
    } else if (n.Op == 7) {
      auto it = warte.find(n.D["requestId"].text());
      if (it == warte.end()) return;  // nobody waits (any more)
      it->second->d = std::move(n.D);
      warte.erase(it);
      cv.notify_all();
    }
  }

  // Marks the waiting mailboxes so that their Anfrage calls fail now instead of after 8 s; ende
  // turns later requests away.
  void beende() {
    std::lock_guard l(wmu);
    ende = true;
    for (auto& [id, fach] : warte) fach->zu = true;
    warte.clear();
    cv.notify_all();
  }

  Ergebnis<> schreibe(std::string text) {
    if (geschlossen) return fehler(verbindungGetrenntText());
    // The text must live until async_write has finished, so the handlers share it. Waiting for the
    // result here, together with mu in Anfrage, keeps writes from overlapping: Beast allows one at
    // a time.
    auto daten = std::make_shared<std::string>(std::move(text));
    auto fertig = std::make_shared<std::promise<beast::error_code>>();
    auto zukunft = fertig->get_future();
    net::post(ioc, [this, daten, fertig] {
      ws.text(true);
      ws.async_write(net::buffer(*daten),
                     [daten, fertig](beast::error_code ec, std::size_t) { fertig->set_value(ec); });
    });
    // Any failed write means the connection is gone (closed meanwhile, reset
    // by OBS); the socket's own wording is not for the user.
    if (zukunft.get()) return fehler(verbindungGetrenntText());
    return {};
  }

  // The next login message, or nullopt at the deadline or when the reader ended.
  std::optional<wsNachricht> naechste(std::chrono::steady_clock::time_point frist) {
    std::unique_lock l(wmu);
    warteMitUhr(l, cv, frist, [&] { return !anmeldung.empty() || ende; });
    if (anmeldung.empty()) return std::nullopt;
    auto n = std::move(anmeldung.front());
    anmeldung.pop_front();
    return n;
  }
};

obsWS::obsWS(std::unique_ptr<Innen> innen) : in_(std::move(innen)) {}
obsWS::~obsWS() { Schliessen(); }

void obsWS::Schliessen() {
  if (in_) in_->schliesse();
}

void obsWS::setzePegel(std::function<void(const Json&)> handler) {
  std::lock_guard l(in_->wmu);
  in_->pegel = std::move(handler);
}

Ergebnis<Json> obsWS::Anfrage(std::string_view requestType, std::optional<Json> requestData) {
  Innen& in = *in_;
  auto fach = std::make_shared<Postfach>();
  std::string id;
  {
    // Number and write stay under one lock, so requests go out in the order of their IDs. The wait
    // for the answer happens outside it, so other threads can send meanwhile.
    std::lock_guard l(in.mu);
    id = "d" + std::to_string(++in.nr);
    {
      // Registered before sending, since the answer can arrive before schreibe returns. Checking
      // ende under the lock that beende takes means a mailbox is either refused here or closed
      // there.
      std::lock_guard w(in.wmu);
      if (in.ende || in.geschlossen) return fehler(verbindungGetrenntText());
      in.warte[id] = fach;
    }
    Json d = Json::objekt({{"requestType", std::string(requestType)}, {"requestId", id}});
    if (requestData) d.setze("requestData", std::move(*requestData));
    auto w = in.schreibe(schreibeJson(Json::objekt({{"op", 6}, {"d", std::move(d)}}), jsonKompakt));
    if (!w) {
      std::lock_guard wl(in.wmu);
      in.warte.erase(id);
      return std::unexpected(w.error());
    }
  }
  std::unique_lock l(in.wmu);
  if (!warteMitUhr(l, in.cv, uhr::stetig() + antwortFrist, [&] { return fach->d || fach->zu; })) {
    in.warte.erase(id);
    return fehler(antwortetNichtText());
  }
  // An answer that came before the drop still counts: verarbeite had already taken its mailbox out
  // of warte, so beende could not mark it.
  if (!fach->d) return fehler(verbindungGetrenntText());
  Json antwort = std::move(*fach->d);
  l.unlock();
  return antwortDaten(requestType, antwort);
}

std::optional<wsNachricht> leseNachricht(std::string_view text) {
  auto j = leseJson(text);
  if (!j || !j->istObjekt()) return std::nullopt;
  const Json& op = (*j)["op"];
  if (!op.istZahl()) return std::nullopt;
  return wsNachricht{static_cast<int>(op.alsInt()), (*j)["d"]};
}

Ergebnis<Json> antwortDaten(std::string_view requestType, const Json& antwort) {
  const Json& status = antwort["requestStatus"];
  if (!status["result"].wahr()) return fehler(fmt::format("{}: {}", requestType, status["comment"].text()));
  return antwort["responseData"];
}

Ergebnis<std::unique_ptr<obsWS>> Verbinde(const std::string& obsOrdner, int maske) {
  auto einst = leseWS(obsOrdner).einstellung;
  if (!einst || !einst->ServerEnabled) return fehler(std::string(errWsAus));

  auto c = std::make_unique<obsWS>(std::make_unique<obsWS::Innen>());
  // Innen sits on the heap, so this reference and those in the posted handlers stay valid when c
  // is handed to the caller.
  obsWS::Innen& in = *c->in_;
  in.ws.read_message_max(maxNachricht);
  in.leser = std::thread([&in] { in.ioc.run(); });

  // Opening handshake: TCP connect and upgrade, offering the subprotocol.
  int handschlag = 0;  // 0 running, 1 done, -1 failed; guarded by wmu
  // Holds a local of Verbinde by reference. That works because the function goes on only after
  // melde has run or after Schliessen has joined the reader.
  auto melde = [&in, &handschlag](bool ok) {
    std::lock_guard l(in.wmu);
    handschlag = ok ? 1 : -1;
    in.cv.notify_all();
  };
  std::string host = "127.0.0.1:" + std::to_string(einst->ServerPort);
  net::post(in.ioc, [&in, melde, host, port = einst->ServerPort] {
    tcp::endpoint ziel(net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    beast::get_lowest_layer(in.ws).async_connect(ziel, [&in, melde, host](beast::error_code ec) {
      if (ec) return melde(false);
      in.ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
        req.erase(beast::http::field::user_agent);
        req.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
      }));
      in.ws.async_handshake(host, "/", [melde](beast::error_code ec2) { melde(!ec2); });
    });
  });
  {
    std::unique_lock l(in.wmu);
    warteMitUhr(l, in.cv, uhr::stetig() + handschlagFrist, [&] { return handschlag != 0; });
    if (handschlag != 1) {
      // melde takes wmu on the reader thread; joining that thread with the lock held would
      // deadlock.
      l.unlock();
      c->Schliessen();
      return fehler(std::string(errObsZu));
    }
  }

  // Hello, Identify, Identified under one deadline.
  auto frist = uhr::stetig() + begruessungFrist;
  // Reading starts only after the upgrade; until angemeldet is set, verarbeite queues what arrives
  // for naechste.
  net::post(in.ioc, [&in] { in.lies(); });
  auto hallo = in.naechste(frist);
  if (!hallo || hallo->Op != 0) {
    c->Schliessen();
    return fehler(std::string(errObsZu));
  }
  Json ident = Json::objekt({{"rpcVersion", 1}, {"eventSubscriptions", maske}});
  // Without this object OBS asks for no password, and Identify goes out without the field.
  const Json& auth = hallo->D["authentication"];
  if (auth.istObjekt())
    ident.setze("authentication",
                authAntwort(einst->ServerPassword, auth["salt"].text(), auth["challenge"].text()));
  (void)in.schreibe(schreibeJson(Json::objekt({{"op", 1}, {"d", std::move(ident)}}), jsonKompakt));
  auto bestaetigt = in.naechste(frist);
  if (!bestaetigt || bestaetigt->Op != 2) {
    c->Schliessen();
    return fehler(anmeldungAbgelehntText());
  }
  {
    // Switches verarbeite from queueing to dispatching. Whatever arrived between Identified and
    // here is dropped; no request can be waiting yet, as the caller does not have c.
    std::lock_guard l(in.wmu);
    in.angemeldet = true;
    in.anmeldung.clear();
  }
  return c;
}

Ergebnis<std::unique_ptr<obsWS>> verbindeLive(const std::string& obsOrdner, int maske) {
  auto c = Verbinde(obsOrdner, maske);
  if (c) return c;
  if (istWsAus(c.error()))
    return fehler(T("Die Fernsteuerung von OBS ist aus. Bitte oben „Fernsteuerung einschalten“.",
                    "OBS remote control is off. Please click “Turn on remote control” above."));
  if (istObsZu(c.error())) return fehler(T("OBS läuft nicht. Bitte OBS starten.", "OBS is not running. Please start OBS."));
  // What is left is the rejected login, whose text is already worded for the user.
  return c;
}

bool istLive(obsWS& c) {
  auto r = c.Anfrage("GetStreamStatus");
  return r && (*r)["outputActive"].wahr();
}

}  // namespace quorva::live
