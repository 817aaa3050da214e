#include "shell/verbindung.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <string_view>

#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::shell {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A request line or header line longer than this is refused (414, 431), and
// so is a head longer than maxKopf in all: nothing a client sends is gathered
// without bound.
constexpr std::size_t maxZeile = 8 << 10;
constexpr std::size_t maxKopf = 32 << 10;
// Each read of a request must bring something within leseFrist; a kept-alive
// connection waits ruheFrist for its next request; each piece of an answer
// must get through within schreibFrist.
constexpr auto leseFrist = 10s;
constexpr auto ruheFrist = 5s;
constexpr auto schreibFrist = 5s;
// An answer goes out, and a body comes in, in pieces of up to this size.
constexpr std::size_t stueck = 256 << 10;

// The body as the parser takes it in: handed straight on to whoever reads it.
struct WeiterKoerper {
  using value_type = const std::function<void(const char*, std::size_t)>*;
  struct reader {
    value_type& nimm;
    template <bool anfrage, class Felder>
    reader(http::header<anfrage, Felder>&, value_type& ziel) : nimm(ziel) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class Puffer>
    std::size_t put(const Puffer& puffer, beast::error_code& ec) {
      ec = {};
      std::size_t n = 0;
      for (net::const_buffer b : beast::buffers_range_ref(puffer)) {
        if (nimm) (*nimm)(static_cast<const char*>(b.data()), b.size());
        n += b.size();
      }
      return n;
    }
    void finish(beast::error_code& ec) { ec = {}; }
  };
};
using Parser = http::request_parser<WeiterKoerper>;

std::string_view sicht(beast::string_view s) { return {s.data(), s.size()}; }

int hexWert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; in a query '+' stands for a blank too.
std::string dekodiere(std::string_view s, bool query) {
  std::string aus;
  aus.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexWert(s[i + 1]) >= 0 && hexWert(s[i + 2]) >= 0) {
      aus += static_cast<char>(hexWert(s[i + 1]) * 16 + hexWert(s[i + 2]));
      i += 2;
    } else {
      aus += query && s[i] == '+' ? ' ' : s[i];
    }
  }
  return aus;
}

void leseQuery(std::string_view query, std::multimap<std::string, std::string>& aus) {
  while (!query.empty()) {
    std::string_view paar = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), paar.size() + 1));
    auto gleich = paar.find('=');
    std::string_view schluessel = paar.substr(0, gleich);
    if (schluessel.empty()) continue;
    aus.emplace(dekodiere(schluessel, true),
                gleich == std::string_view::npos ? std::string() : dekodiere(paar.substr(gleich + 1), true));
  }
}

// The head without its Content-Length lines.
std::string ohneLaenge(std::string_view kopf) {
  std::string aus;
  while (!kopf.empty()) {
    std::string_view zeile = kopf.substr(0, std::min(kopf.size(), kopf.find('\n') + 1));
    kopf.remove_prefix(zeile.size());
    if (!klein(zeile.substr(0, 15)).starts_with("content-length:")) aus += zeile;
  }
  return aus;
}

bool zahl(std::string_view s, std::uint64_t& n) {
  auto [ende, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return !s.empty() && ec == std::errc() && ende == s.data() + s.size();
}

// The one byte range a Range header asks of groesse bytes, as (first byte,
// count); a count of 0 when there are no such bytes; none for a header that is
// ignored (absent, not bytes, several ranges).
std::optional<std::pair<std::uint64_t, std::uint64_t>> bereich(std::string_view kopf, std::uint64_t groesse) {
  if (!kopf.starts_with("bytes=") || kopf.find(',') != std::string_view::npos) return std::nullopt;
  kopf.remove_prefix(6);
  auto strich = kopf.find('-');
  if (strich == std::string_view::npos) return std::nullopt;
  std::uint64_t von = 0, bis = 0;
  if (strich == 0) {  // the last bis bytes
    if (!zahl(kopf.substr(1), bis)) return std::nullopt;
    bis = std::min(bis, groesse);
    return std::pair{groesse - bis, bis};
  }
  if (!zahl(kopf.substr(0, strich), von)) return std::nullopt;
  if (strich + 1 == kopf.size()) bis = groesse;
  else if (!zahl(kopf.substr(strich + 1), bis) || bis < von) return std::nullopt;
  if (von >= groesse) return std::pair<std::uint64_t, std::uint64_t>{0, 0};
  return std::pair{von, std::min(bis, groesse - 1) - von + 1};
}

class Leitung final : public Koerper {
 public:
  Leitung(net::io_context& io, tcp::socket socket, const std::atomic<bool>& ende)
      : io_(io), strom_(std::move(socket)), ende_(ende) {}

  ~Leitung() override {
    beast::error_code ec;
    strom_.socket().shutdown(tcp::socket::shutdown_both, ec);
  }

  void bediene(const Beantworter& beantworte) {
    for (bool erste = true;; erste = false) {
      std::size_t ende = 0;
      int fehler = liesKopf(erste ? leseFrist : ruheFrist, ende);
      if (fehler < 0) return;
      Anfrage a;
      if (fehler == 0) fehler = zerlege(ende, a);
      if (fehler > 0) {
        (void)schreibe({.status = fehler}, "", true, false);
        return;
      }
      Antwort antwort = beantworte(a, *this);
      if (stand_ == Gelesen::abgebrochen) return;
      // A body left unread, or read in part, would be taken for the next request.
      bool schliessen = !parser_->get().keep_alive() || (folgt && stand_ != Gelesen::ganz);
      if (!schreibe(antwort, a.kopf("Range"), schliessen, a.methode == "HEAD") || schliessen) return;
    }
  }

  Gelesen lies(std::uint64_t grenze, const std::function<void(const char*, std::size_t)>& nimm) override {
    if (!stand_) stand_ = leseKoerper(grenze, nimm);
    return *stand_;
  }

 private:
  // Runs one operation of the stream to its end within frist. When the server
  // stops meanwhile, the connection is given up: operation_aborted, now and for
  // every later operation.
  template <class Start>
  std::pair<beast::error_code, std::size_t> warte(std::chrono::steady_clock::duration frist, Start start) {
    if (aufgegeben_) return {net::error::operation_aborted, 0};
    std::optional<std::pair<beast::error_code, std::size_t>> ergebnis;
    strom_.expires_after(frist);
    start([&](beast::error_code ec, std::size_t n) { ergebnis.emplace(ec, n); });
    io_.restart();
    if (!ende_) io_.run();
    if (!ergebnis) {
      aufgegeben_ = true;
      return {net::error::operation_aborted, 0};
    }
    return *ergebnis;
  }

  bool sende(std::string_view bytes) {
    for (std::size_t gesendet = 0; gesendet < bytes.size();) {
      auto [ec, n] = warte(schreibFrist, [&](auto fertig) {
        net::async_write(strom_, net::buffer(bytes.substr(gesendet, stueck)), fertig);
      });
      if (ec) return false;
      gesendet += n;
    }
    return true;
  }

  std::string_view gepuffert() const {
    return {static_cast<const char*>(puffer_.data().data()), puffer_.size()};
  }

  // Reads up to the empty line that ends the next request's head: 0 and the
  // head's length, the status of a refusal, or -1 when the connection ends
  // first.
  int liesKopf(std::chrono::steady_clock::duration frist, std::size_t& ende) {
    std::size_t geprueft = 0, zeile = 0;  // zeile: where the line being read begins
    for (;;) {
      std::string_view v = gepuffert();
      for (; geprueft < v.size(); ++geprueft) {
        if (v[geprueft] != '\n') continue;
        std::size_t laenge = geprueft - zeile;
        if (laenge > maxZeile) return zeile == 0 ? 414 : 431;
        zeile = geprueft + 1;
        if (laenge == 0 || (laenge == 1 && v[geprueft - 1] == '\r')) {
          ende = zeile;
          return 0;
        }
      }
      if (v.size() - zeile > maxZeile) return zeile == 0 ? 414 : 431;
      if (v.size() >= maxKopf) return 431;
      auto [ec, n] = warte(frist, [&](auto fertig) {
        strom_.async_read_some(puffer_.prepare(std::min(maxZeile, maxKopf - v.size())), fertig);
      });
      if (ec) return -1;
      puffer_.commit(n);
      frist = leseFrist;
    }
  }

  // Parses the head of ende bytes into a; 0, or the status of a refusal.
  int zerlege(std::size_t ende, Anfrage& a) {
    std::string_view kopf = gepuffert().substr(0, ende);
    auto parse = [this](std::string_view text) {
      parser_.emplace();
      parser_->header_limit(maxKopf);
      // The caps are the caller's. (No limit at all would be boost::none, which
      // this Beast compares as less than any length.)
      parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
      beast::error_code ec;
      parser_->put(net::buffer(text.data(), text.size()), ec);
      return ec;
    };
    beast::error_code ec = parse(kopf);
    // A length that is no number: the head is taken without it, and the body
    // is never read.
    unlesbar_ = ec == http::error::bad_content_length;
    if (unlesbar_) ec = parse(ohneLaenge(kopf));
    puffer_.consume(ende);
    folgt = false;
    laenge.reset();
    stand_.reset();
    if (ec || !parser_->is_header_done()) return 400;
    const auto& k = parser_->get();
    static constexpr std::array<std::string_view, 7> methoden{"GET",    "HEAD",    "POST", "PUT",
                                                              "DELETE", "OPTIONS", "PATCH"};
    a.methode = std::string(sicht(k.method_string()));
    if ((k.version() != 10 && k.version() != 11) || std::ranges::find(methoden, a.methode) == methoden.end())
      return 400;
    std::string_view ziel = sicht(k.target());
    ziel = ziel.substr(0, ziel.find('#'));
    auto frage = ziel.find('?');
    a.pfad = dekodiere(ziel.substr(0, frage), false);
    if (frage != std::string_view::npos) leseQuery(ziel.substr(frage + 1), a.query);
    for (const auto& feld : k) a.kopfzeilen.emplace(klein(sicht(feld.name_string())), std::string(sicht(feld.value())));
    folgt = unlesbar_ || !parser_->is_done();
    if (auto n = parser_->content_length()) laenge = *n;
    weiter_ = klein(a.kopf("Expect")) == "100-continue";
    return 0;
  }

  Gelesen leseKoerper(std::uint64_t grenze, const std::function<void(const char*, std::size_t)>& nimm) {
    if (!folgt) return Gelesen::ganz;
    if (unlesbar_ || (laenge && *laenge > grenze)) return Gelesen::zuGross;
    if (weiter_ && !sende("HTTP/1.1 100 Continue\r\n\r\n")) return Gelesen::abgebrochen;
    parser_->body_limit(grenze);
    parser_->get().body() = &nimm;
    // Read in large pieces: a handed-in log of hundreds of megabytes goes
    // through here.
    for (bool mehr = puffer_.size() == 0; !parser_->is_done();) {
      if (mehr) {
        auto [ec, n] = warte(leseFrist, [&](auto fertig) { strom_.async_read_some(puffer_.prepare(stueck), fertig); });
        if (ec) return Gelesen::abgebrochen;
        puffer_.commit(n);
      }
      beast::error_code ec;
      puffer_.consume(parser_->put(puffer_.data(), ec));
      if (ec == http::error::body_limit) return Gelesen::zuGross;
      if (ec && ec != http::error::need_more) return Gelesen::abgebrochen;
      mehr = ec == http::error::need_more || puffer_.size() == 0;
    }
    parser_->get().body() = nullptr;
    return Gelesen::ganz;
  }

  bool schreibe(const Antwort& antwort, std::string_view range, bool schliessen, bool nurKopf) {
    int status = antwort.status;
    std::string zusatz;
    std::uint64_t von = 0, laenge = antwort.koerper.size();
    std::ifstream datei;
    if (!antwort.dateiPfad.empty()) {
      laenge = antwort.dateiGroesse;
      zusatz = "Accept-Ranges: bytes\r\n";
      if (auto b = bereich(range, antwort.dateiGroesse)) {
        std::string ganz = std::to_string(antwort.dateiGroesse);
        status = b->second == 0 ? 416 : 206;
        zusatz += b->second == 0 ? "Content-Range: bytes */" + ganz + "\r\n"
                                 : "Content-Range: bytes " + std::to_string(b->first) + "-" +
                                       std::to_string(b->first + b->second - 1) + "/" + ganz + "\r\n";
        von = b->first;
        laenge = b->second;
      }
      datei.open(zuPfad(antwort.dateiPfad), std::ios::binary);
      if (!datei || !datei.seekg(static_cast<std::streamoff>(von))) return false;
    }
    std::string kopf = "HTTP/1.1 " + std::to_string(status) + " " +
                       std::string(sicht(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status))))) +
                       "\r\n";
    for (const auto& [name, wert] : antwort.kopf) kopf += name + ": " + wert + "\r\n";
    kopf += zusatz + "Content-Length: " + std::to_string(laenge) + "\r\n";
    kopf += schliessen ? "Connection: close\r\n\r\n" : "Keep-Alive: timeout=5\r\n\r\n";
    if (nurKopf) return sende(kopf);
    if (antwort.dateiPfad.empty()) return sende(kopf + antwort.koerper);
    if (!sende(kopf)) return false;
    std::string puffer;
    for (std::uint64_t rest = laenge; rest > 0;) {
      puffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(rest, stueck)));
      datei.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
      auto n = static_cast<std::size_t>(datei.gcount());
      // Closed before its last bytes go out: once the client has them it may remove the file, which
      // Windows refuses while the file is still open here.
      if (n == rest) datei.close();
      if (n == 0 || !sende({puffer.data(), n})) return false;
      rest -= n;
    }
    return true;
  }

  net::io_context& io_;
  beast::tcp_stream strom_;
  const std::atomic<bool>& ende_;
  beast::flat_buffer puffer_;
  std::optional<Parser> parser_;
  bool aufgegeben_ = false;
  bool unlesbar_ = false;  // the announced length is no number
  bool weiter_ = false;    // the client waits for "100 Continue" before it sends the body
  std::optional<Gelesen> stand_;
};

}  // namespace

void bedieneVerbindung(net::io_context& io, tcp::socket socket, const std::atomic<bool>& ende,
                       const Beantworter& beantworte) {
  Leitung l(io, std::move(socket), ende);
  l.bediene(beantworte);
}

}  // namespace quorva::shell
