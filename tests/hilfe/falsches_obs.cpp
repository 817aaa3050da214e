/*
 * Plays the server side of an obs-websocket connection on one thread of its own. The constructor
 * opens the listening socket and starts the thread, which accepts a client, upgrades it to a
 * websocket, greets and checks the login, then answers requests through the test's callback until
 * the client leaves or the object is destroyed. What the test reads, and the frames it queues, are
 * shared under one mutex, while the websocket itself is touched by the server thread alone. The
 * callback has no lock around it, so it must be set before a client connects.
 */
#include "hilfe/falsches_obs.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/select.h>
#endif

#include <fstream>
#include <random>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "basis/krypto.h"

namespace quorva::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = net::ip::tcp;
namespace fs = std::filesystem;

void schreibeWsKonfig(const fs::path& obsOrdner, int port, const std::string& passwort, bool an) {
  fs::path d = obsOrdner / "plugin_config" / "obs-websocket";
  fs::create_directories(d);
  // An empty password switches authentication off here, in step with the greeting, which then
  // carries no challenge.
  Json o = Json::objekt({{"alerts_enabled", false},
                         {"auth_required", !passwort.empty()},
                         {"first_load", false},
                         {"server_enabled", an},
                         {"server_password", passwort},
                         {"server_port", port}});
  std::ofstream(d / "config.json", std::ios::binary) << schreibeJson(o, jsonSammlung);
}

// Keeps Boost out of the header. The context stands first because the acceptor and the socket use
// it and must be destroyed before it.
struct FalschesObs::Netz {
  net::io_context ioc;
  tcp::acceptor lauscher{ioc};
  std::optional<tcp::socket> sock;
};

namespace {

// Waits up to ms milliseconds for the socket to become readable.
bool lesbar(tcp::socket::native_handle_type fd, int ms) {
  fd_set menge;
  FD_ZERO(&menge);
  FD_SET(fd, &menge);
  // The time goes into the microseconds field alone, so ms must stay below 1000; 10 becomes 10000
  // µs.
  timeval frist{0, ms * 1000};
  // A peer that has closed also makes the socket readable; the read that follows then reports the
  // end.
  return ::select(static_cast<int>(fd) + 1, &menge, nullptr, nullptr, &frist) > 0;
}

}  // namespace

FalschesObs::FalschesObs(Optionen o) : opt_(std::move(o)), netz_(std::make_unique<Netz>()) {
  tcp::endpoint ort(net::ip::make_address_v4("127.0.0.1"), 0);
  netz_->lauscher.open(ort.protocol());
  netz_->lauscher.set_option(net::socket_base::reuse_address(true));
  netz_->lauscher.bind(ort);
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns.
  netz_->lauscher.listen();
  port_ = netz_->lauscher.local_endpoint().port();
  faden_ = std::thread([this] { laufe(); });
}

FalschesObs::~FalschesObs() {
  // The thread's waits last 10 ms in laufe() and 5 ms in bediene(), after which it looks at this
  // flag; the join therefore need not wait for a client to speak.
  stop_ = true;
  if (faden_.joinable()) faden_.join();
}

std::string FalschesObs::konfigOrdner() {
  if (!ordner_) {
    ordner_ = std::make_unique<TempOrdner>();
    schreibeWsKonfig(ordner_->pfad(), port_, opt_.passwort);
  }
  return ordner_->pfad();
}

// Text queued while no client is connected is lost, because laufe() empties the queue when it
// accepts one.
void FalschesObs::sendeRoh(std::string text) {
  std::lock_guard l(mu_);
  ausgang_.push_back(std::move(text));
}

std::string FalschesObs::pegelEreignis(const Json& eventData) {
  return schreibeJson(Json::objekt({{"op", 5},
                                    {"d", Json::objekt({{"eventType", "InputVolumeMeters"},
                                                        {"eventIntent", 65536},
                                                        {"eventData", eventData}})}}),
                      jsonKompakt);
}

// Optional parts are left out, not sent empty: with ok false, a comment and null data the status
// holds false, 600 and the comment, and there is no "responseData".
std::string FalschesObs::antwortText(const std::string& typ, const std::string& id, bool ok,
                                     const std::string& kommentar, const Json& daten) {
  Json status = Json::objekt({{"result", ok}, {"code", ok ? 100 : 600}});
  if (!kommentar.empty()) status.setze("comment", kommentar);
  Json d = Json::objekt({{"requestType", typ}, {"requestId", id}, {"requestStatus", status}});
  if (!daten.istNull()) d.setze("responseData", daten);
  return schreibeJson(Json::objekt({{"op", 7}, {"d", d}}), jsonKompakt);
}

std::vector<FalschesObs::Auftrag> FalschesObs::auftraege() const {
  std::lock_guard l(mu_);
  return auftraege_;
}
std::vector<std::string> FalschesObs::typen() const {
  std::lock_guard l(mu_);
  std::vector<std::string> t;
  for (auto& a : auftraege_) t.push_back(a.typ);
  return t;
}
Json FalschesObs::identify() const {
  std::lock_guard l(mu_);
  return identify_;
}
std::string FalschesObs::protokoll() const {
  std::lock_guard l(mu_);
  return protokoll_;
}
int FalschesObs::verbindungen() const {
  std::lock_guard l(mu_);
  return verbindungen_;
}
bool FalschesObs::verbunden() const {
  std::lock_guard l(mu_);
  return verbunden_;
}

void FalschesObs::laufe() {
  while (!stop_) {
    // Waiting here first keeps accept() from blocking, which would hold up the destructor.
    if (!lesbar(netz_->lauscher.native_handle(), 10)) continue;
    beast::error_code ec;
    tcp::socket s(netz_->ioc);
    netz_->lauscher.accept(s, ec);
    if (ec) continue;
    netz_->sock.emplace(std::move(s));
    {
      std::lock_guard l(mu_);
      ++verbindungen_;
      verbunden_ = true;
      ausgang_.clear();
    }
    try {
      // Beast throws when the client goes away; that ends this connection, and the loop takes the
      // next. The recorded requests are kept across connections.
      bediene();
    } catch (const std::exception&) {
    }
    beast::error_code egal;
    netz_->sock->close(egal);
    netz_->sock.reset();
    std::lock_guard l(mu_);
    verbunden_ = false;
  }
}

void FalschesObs::bediene() {
  tcp::socket& sock = *netz_->sock;
  beast::flat_buffer puffer;
  http::request<http::string_body> req;
  // The upgrade request is read by hand so that the offered subprotocol can be recorded before the
  // websocket takes over.
  http::read(sock, puffer, req);
  {
    std::lock_guard l(mu_);
    protokoll_ = std::string(req[http::field::sec_websocket_protocol]);
  }
  websocket::stream<tcp::socket&> ws(sock);
  ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::sec_websocket_protocol, "obswebsocket.json");
  }));
  ws.accept(req);
  ws.text(true);
  ws.auto_fragment(false);  // an oversized message announces its size in one frame header
  int fd = sock.native_handle();
  auto lies = [&](std::string& text) -> bool {  // false when stopped
    while (!stop_) {
      std::vector<std::string> raus;
      {
        std::lock_guard l(mu_);
        // Swapping keeps the lock short: the writes happen without it, so sendeRoh() does not wait
        // for a slow client. Queued frames leave before the next read, even when the client is
        // silent.
        raus.swap(ausgang_);
      }
      for (auto& r : raus) ws.write(net::buffer(r));
      if (!lesbar(fd, 5)) continue;
      beast::flat_buffer b;
      ws.read(b);
      text = beast::buffers_to_string(b.data());
      return true;
    }
    return false;
  };

  if (opt_.stumm) {
    std::string egal;
    // Reading goes on so that the client's leaving is noticed; frames from sendeRoh() are still
    // sent.
    while (lies(egal)) {}
    return;
  }
  std::string challenge = base64(*zufallsBytes(32)), salt = base64(*zufallsBytes(32));
  Json hallo = Json::objekt({{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}});
  if (!opt_.passwort.empty())
    hallo.setze("authentication", Json::objekt({{"challenge", challenge}, {"salt", salt}}));
  ws.write(net::buffer(schreibeJson(Json::objekt({{"op", 0}, {"d", hallo}}), jsonKompakt)));

  std::string text;
  if (!lies(text)) return;
  auto ident = leseJson(text);
  if (!ident) return;
  {
    std::lock_guard l(mu_);
    // Stored before the password is checked, so a test can also look at a login that is refused.
    identify_ = (*ident)["d"];
  }
  if (opt_.ohneIdentified) {
    while (lies(text)) {}
    return;
  }
  if (!opt_.passwort.empty()) {
    // The order matters: password then salt are hashed and put in base64, the challenge is
    // appended to that text, and the result is hashed and encoded again. The client must arrive at
    // the same string.
    std::string soll = base64(sha256(base64(sha256(opt_.passwort + salt)) + challenge));
    if ((*ident)["d"]["authentication"].text() != soll) {
      // The cast is needed because 4009 lies in the range for applications, which Beast's
      // enumeration does not name.
      ws.close(websocket::close_reason(static_cast<websocket::close_code>(4009), "Authentication failed."));
      return;
    }
  }
  ws.write(net::buffer(
      schreibeJson(Json::objekt({{"op", 2}, {"d", Json::objekt({{"negotiatedRpcVersion", 1}})}}), jsonKompakt)));

  while (lies(text)) {
    auto n = leseJson(text);
    // Unreadable text and messages with another op are skipped without an answer and are not
    // recorded.
    if (!n || (*n)["op"].alsInt() != 6) continue;
    const Json& d = (*n)["d"];
    Auftrag a{d["requestType"].text(), d["requestId"].text(), d["requestData"], d.finde("requestData") != nullptr};
    {
      std::lock_guard l(mu_);
      // Recorded before the callback runs, so whoever has the answer also finds the request in the
      // list. The lock ends with this block, which lets the callback call auftraege() or
      // sendeRoh() without a deadlock.
      auftraege_.push_back(a);
    }
    Antwort antwort = bearbeite ? bearbeite(a) : Antwort{};
    // These frames go out even when the answer itself is withheld or the connection is dropped.
    for (auto& r : antwort.vorher) ws.write(net::buffer(r));
    if (antwort.trennen) return;  // closed without a closing handshake
    if (antwort.keine) continue;
    ws.write(net::buffer(antwortText(a.typ, a.id, antwort.ok, antwort.kommentar, antwort.daten)));
  }
}

}  // namespace quorva::test
