#pragma once
// HTTP/1.1 on one connection of the local server (Boost.Beast's parser). A
// request's head is read within fixed bounds and handed on before any of its
// body: the body is read only when whoever answers asks for it, and a body
// left unread ends the connection after the answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "shell/anfrage.h"

namespace quorva::shell {

// An answer as the connection writes it; Content-Length and Connection are its own.
struct Antwort {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> kopf;
  std::string koerper;
  // When set, this file of dateiGroesse bytes is sent instead of koerper, or
  // the one byte range the request asks of it (206, or 416 when the file has
  // no such bytes).
  std::string dateiPfad;
  std::uint64_t dateiGroesse = 0;
};

// The body of the request being answered.
class Koerper {
 public:
  enum class Gelesen { ganz, zuGross, abgebrochen };
  virtual ~Koerper() = default;

  // The request has a body: one of an announced length, a chunked one, or
  // one whose length is no number (which is never read).
  bool folgt = false;
  // The announced length; none when chunked or not a number.
  std::optional<std::uint64_t> laenge;

  // Reads the whole body (once) and hands it on piece by piece as it comes.
  // A body longer than grenze is not read (or no further): zuGross.
  virtual Gelesen lies(std::uint64_t grenze, const std::function<void(const char*, std::size_t)>& nimm) = 0;
};

using Beantworter = std::function<Antwort(Anfrage&, Koerper&)>;

// Serves the requests of one connection, each answered by beantworte, on the
// calling thread until the client closes, stays silent too long, sends what is
// no request this server takes, or leaves a body unread. io runs nothing but
// this connection; ende set and io stopped from another thread end it too.
void bedieneVerbindung(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket,
                       const std::atomic<bool>& ende, const Beantworter& beantworte);

}  // namespace quorva::shell
