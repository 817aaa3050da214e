#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "basis/bau.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"
#include "plattform/speicher.h"
#include "shell/app.h"
#include "shell/eingebettet.h"
#include "shell/handler.h"
#include "shell/routen.h"
#include "shell/verbindung.h"

namespace quorva::shell {

namespace {

// Handed-in logs and backups may be large; bytes beyond this are not read.
constexpr std::size_t maxKoerper = 629145600;  // 600 MiB
// Every other request carries a small JSON text at most.
constexpr std::size_t maxAnfrage = 1 << 20;
// A connection holds a thread of the pool while it is served, and so does a
// request waiting on the operation lock; the pool must be large enough that
// status and progress polls always find one.
constexpr std::size_t serverThreads = 48;

std::string dateiTyp(std::string_view pfad) {
  struct Typ {
    std::string_view endung, typ;
  };
  static constexpr Typ typen[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},    {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},               {".png", "image/png"},
      {".json", "application/json"},          {".txt", "text/plain; charset=utf-8"},
      {".ico", "image/x-icon"},
  };
  for (const Typ& t : typen)
    if (pfad.ends_with(t.endung)) return std::string(t.typ);
  return "application/octet-stream";
}

// A fresh file "rirevedud-upload-<random>" in the system's temporary folder
// that nothing else writes; nothing when none can be made.
std::optional<std::pair<std::string, plattform::NeueDatei>> neueTempDatei() {
  for (int versuch = 0; versuch < 10; ++versuch) {
    auto zufall = zufallsHex(8);
    if (!zufall) return std::nullopt;
    std::string name = pfadText(zuPfad(plattform::tempOrdner()) / zuPfad("rirevedud-upload-" + *zufall));
    auto datei = plattform::NeueDatei::erzeuge(name);
    if (datei) return std::pair{std::move(name), std::move(*datei)};
    if (!datei.error().schonDa) return std::nullopt;
  }
  return std::nullopt;
}

Antwort text(int status, std::string koerper, std::string typ = "text/plain; charset=utf-8") {
  return {.status = status, .kopf = {{"Content-Type", std::move(typ)}}, .koerper = std::move(koerper)};
}

Antwort seite(const Route& r, const Anfrage& a) {
  std::string_view rest = a.pfad;
  std::string_view praefix = r.pfad;  // "/" or "/win/"
  rest.remove_prefix(std::min(rest.size(), praefix.size()));
  std::string name = std::string(r.ordner) + std::string(rest);
  if (name.empty() || name.back() == '/') name += "index.html";
  for (const EingebetteteDatei& d : eingebetteteDateien())
    if (d.pfad == name) return text(200, std::string(d.inhalt), dateiTyp(name));
  return text(404, "404 page not found\n");
}

Antwort rohAntworten(RohAntwort r) {
  Antwort aus{.status = r.status, .kopf = std::move(r.kopf)};
  aus.kopf.emplace_back("Content-Type", std::move(r.typ));
  if (r.dateiPfad.empty()) {
    aus.koerper = std::move(r.koerper);
    return aus;
  }
  // The file is sent as it is when asked, or the byte range asked of it.
  std::error_code ec;
  auto groesse = std::filesystem::file_size(zuPfad(r.dateiPfad), ec);
  if (ec) return text(404, "404 page not found\n");
  aus.dateiPfad = std::move(r.dateiPfad);
  aus.dateiGroesse = groesse;
  return aus;
}

Antwort bediene(App& app, const Route& r, const Anfrage& a) {
  switch (r.art) {
    case RoutenArt::Seite:
      return seite(r, a);
    case RoutenArt::Roh:
      return rohAntworten(r.roh(app, a));
    case RoutenArt::Api: {
      ApiAntwort antwort = api(app, r.api, r.mitMu, a);
      Antwort aus = text(antwort.status, std::move(antwort.koerper), std::move(antwort.typ));
      aus.kopf.emplace_back("Cache-Control", "no-store");
      return aus;
    }
  }
  return text(404, "404 page not found\n");
}

Antwort zuGross(const Anfrage& a, bool datei) {
  setzeSprache(a.kopf("X-Sprache"));
  std::string fehler = datei ? T("Die Datei ist zu groß (höchstens 600 MB).", "The file is too large (600 MB at most).")
                             : T("Die Anfrage ist zu groß.", "The request is too large.");
  return text(400, schreibeJson(Json::objekt({{"fehler", std::move(fehler)}}), jsonApi),
              "application/json; charset=utf-8");
}

// One request: what it may cost is decided from its head, before any of its body is read.
Antwort beantworte(App& app, Anfrage& a, Koerper& koerper) {
  const Route& r = findeRoute(a.pfad);
  // Only the API takes a body, and only from the page that holds the token: every other request is
  // answered without reading one, so that no request costs memory before it has shown it may (the
  // connection ends after the answer).
  if (r.art != RoutenArt::Api || !koerper.folgt) return bediene(app, r, a);
  if (!tokenPasst(app, a.kopf("X-Quorva"))) return text(403, "nein\n");
  // What the server would not take is refused from the announced size, before reading: a handed-in
  // file up to maxKoerper, every other request up to maxAnfrage.
  const bool datei = a.pfad == "/api/ansehen-datei";
  const std::size_t grenze = datei ? maxKoerper : maxAnfrage;
  auto gelesen = [&](Koerper::Gelesen g) {
    if (g == Koerper::Gelesen::zuGross) return zuGross(a, datei);
    return bediene(app, r, a);
  };
  if (datei && istZipUpload(a.parameter("name"))) {
    // A handed-in backup can be hundreds of megabytes and is unpacked from
    // a file anyway: it goes to a temporary file, never whole into memory.
    if (auto tmp = neueTempDatei()) {
      auto& [name, ziel] = *tmp;
      bool ok = true;
      auto g = koerper.lies(grenze, [&](const char* daten, std::size_t laenge) {
        if (ok) ok = ziel.schreibe({daten, laenge}).has_value();
      });
      ok = ziel.schliesse().has_value() && ok;
      // A failed write leaves an empty body, which the handler reports as unreadable.
      std::error_code ec;
      if (!ok) std::filesystem::resize_file(zuPfad(name), 0, ec);
      Antwort antwort;
      if (g != Koerper::Gelesen::abgebrochen) {
        a.koerperDatei = name;
        antwort = gelesen(g);
      }
      std::filesystem::remove(zuPfad(name), ec);
      return antwort;
    }
  }
  // A handed-in log is examined in memory: it is read once, straight into
  // the buffer the examination works on.
  plattform::PufferBelegung belegung;
  if (datei && koerper.laenge && *koerper.laenge > 0 && *koerper.laenge <= maxKoerper)
    belegung = plattform::grosserPuffer(a.koerper, static_cast<std::size_t>(*koerper.laenge));
  auto g = koerper.lies(grenze, [&](const char* daten, std::size_t laenge) { a.koerper.append(daten, laenge); });
  belegung.warte();
  if (g == Koerper::Gelesen::abgebrochen) return {};
  return gelesen(g);
}

// The listening socket on 127.0.0.1:port (0: any free port), or the system's
// reason why it cannot be opened.
Ergebnis<int> oeffne(boost::asio::ip::tcp::acceptor& a, int port) {
  namespace ip = boost::asio::ip;
  boost::system::error_code ec;
  std::string schritt;
  if (a.open(ip::tcp::v4(), ec); ec) schritt = "socket: ";
  else if (a.bind({ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec); ec) schritt = "bind: ";
  else if (a.listen(boost::asio::socket_base::max_listen_connections, ec); ec) schritt = "listen: ";
  if (ec) return fehler("listen tcp 127.0.0.1:" + std::to_string(port) + ": " + schritt + ec.message());
  return static_cast<int>(a.local_endpoint().port());
}

}  // namespace

// Connections are taken on a thread of their own and each is served whole by
// a thread of the pool, with an io_context of its own.
struct App::Server {
  boost::asio::io_context annahmeIo;
  boost::asio::ip::tcp::acceptor annahme{annahmeIo};
  boost::asio::thread_pool pool{serverThreads};
  std::thread faden;  // runs annahmeIo
  std::atomic<bool> ende{false};
  std::mutex mu;
  std::set<boost::asio::io_context*> laufend;  // the connections being served

  struct Neue {
    std::unique_ptr<boost::asio::io_context> io = std::make_unique<boost::asio::io_context>(1);
    std::optional<boost::asio::ip::tcp::socket> socket;  // goes before its io_context
  };

  void nimmAn(App& app) {
    auto neue = std::make_shared<Neue>();
    annahme.async_accept(*neue->io, [this, &app, neue](boost::system::error_code ec, boost::asio::ip::tcp::socket s) {
      if (ec == boost::asio::error::operation_aborted || !annahme.is_open()) return;
      if (ec) {
        // Out of descriptors, say: try again shortly rather than at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        // Each answer goes out whole; nothing to gain from waiting to fill a packet.
        s.set_option(boost::asio::ip::tcp::no_delay(true), ec);
        neue->socket.emplace(std::move(s));
        boost::asio::post(pool, [this, &app, neue] { bediene(app, *neue); });
      }
      nimmAn(app);
    });
  }

  void bediene(App& app, Neue& neue) {
    {
      std::lock_guard l(mu);
      if (ende) return;
      laufend.insert(neue.io.get());
    }
    bedieneVerbindung(*neue.io, std::move(*neue.socket), ende,
                      [&app](Anfrage& a, Koerper& k) { return beantworte(app, a, k); });
    std::lock_guard l(mu);
    laufend.erase(neue.io.get());
  }
};

Ergebnis<std::unique_ptr<App>> NeueApp() {
  auto token = zufallsHex(16);
  if (!token) return std::unexpected(token.error());
  auto app = std::make_unique<App>();
  app->token = *token;
  app->kontakt = uhr::jetzt();
  return app;
}

bool tokenPasst(const App& app, std::string_view kopf) { return gleichKonstant(kopf, app.token); }

ApiAntwort api(App& app, ApiHandler handler, bool mitMu, const Anfrage& a) {
  if (!tokenPasst(app, a.kopf("X-Quorva"))) return {403, "text/plain; charset=utf-8", "nein\n"};
  setzeSprache(a.kopf("X-Sprache"));
  {
    std::lock_guard l(app.kontaktMu);
    app.kontakt = uhr::jetzt();
  }
  Ergebnis<Json> ergebnis = [&] {
    if (!mitMu) return handler(app, a);
    std::lock_guard l(app.mu);
    return handler(app, a);
  }();
  constexpr const char* typ = "application/json; charset=utf-8";
  if (!ergebnis) return {400, typ, schreibeJson(Json::objekt({{"fehler", ergebnis.error().text}}), jsonApi)};
  return {200, typ, schreibeJson(*ergebnis, jsonApi)};
}

analyse::RegelnZeiger App::regeln() {
  std::lock_guard l(regelnMu);
  if (!regelnGeladen) {
    regelnGeladen = true;
    remote = analyse::LadeRegelnCache();
    // The one download of this process; a failure leaves the cached rules in force.
    regelnFaden = std::thread([this] {
      if (auto neu = analyse::LadeRegeln()) {
        std::lock_guard l2(regelnMu);
        remote = std::move(neu);
      }
    });
  }
  return remote;
}

App::~App() {
  Stoppe(*this);
  if (regelnFaden.joinable()) regelnFaden.join();
  if (updateFaden.joinable()) updateFaden.join();
}

std::chrono::system_clock::time_point App::letzterKontakt() {
  std::lock_guard l(kontaktMu);
  return kontakt;
}

void App::melde(const std::string& art, const std::string& text) {
  std::lock_guard l(fortMu);
  if (!fort.empty() && fort.back().Art == "laeuft") {
    if (art == "laeuft") {
      fort.back().Art = "ok";
      constexpr std::string_view ellipse = " \u2026";
      if (fort.back().Text.ends_with(ellipse)) fort.back().Text.resize(fort.back().Text.size() - ellipse.size());
    } else {
      fort.pop_back();
    }
  }
  fort.push_back({art, text});
}

Ergebnis<std::string> Starte(App& app, const std::string& portText) {
  int port = 0;
  try {
    std::size_t n = 0;
    port = std::stoi(portText, &n);
    if (n != portText.size() || port < 0 || port > 65535) throw std::invalid_argument("port");
  } catch (const std::exception&) {
    return fehler("listen tcp 127.0.0.1:" + portText + ": invalid port");
  }

  auto server = std::make_shared<App::Server>();
  auto offen = oeffne(server->annahme, port);
  if (!offen) return std::unexpected(offen.error());
  port = *offen;
  server->nimmAn(app);
  server->faden = std::thread([s = server.get()] { s->annahmeIo.run(); });
  app.server = server;
  (void)app.regeln();

  return "http://127.0.0.1:" + std::to_string(port) + (windowsQuorva() ? "/win/#" : "/#") + app.token;
}

void Stoppe(App& app) {
  if (!app.server) return;
  App::Server& s = *app.server;
  boost::asio::post(s.annahmeIo, [&s] {
    boost::system::error_code ec;
    s.annahme.close(ec);
  });
  s.faden.join();
  {
    // Every connection ends at its next read or write (at once when it
    // waits); a handler that runs is waited for.
    std::lock_guard l(s.mu);
    s.ende = true;
    for (boost::asio::io_context* io : s.laufend) io->stop();
  }
  s.pool.join();
  app.server.reset();
}

}  // namespace quorva::shell
