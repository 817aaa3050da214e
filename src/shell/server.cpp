#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <filesystem>
#include <optional>
#include <fstream>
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

namespace quorva::shell {

namespace {

// Handed-in logs and backups may be large; bytes beyond this are not read.
constexpr std::size_t maxKoerper = 629145600;  // 600 MiB
// Every other request carries a small JSON text at most.
constexpr std::size_t maxAnfrage = 1 << 20;
// Requests waiting on the operation lock hold a thread each; the pool must be
// large enough that status and progress polls always find one.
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

// The system's own reason why 127.0.0.1:port cannot be opened (cpp-httplib
// only reports that it failed).
std::string bindFehler(int port) {
  namespace ip = boost::asio::ip;
  boost::asio::io_context io;
  ip::tcp::acceptor a(io);
  boost::system::error_code ec;
  std::string text;
  if (a.open(ip::tcp::v4(), ec); ec) text = "socket: " + ec.message();
  else if (a.bind({ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec); ec) text = "bind: " + ec.message();
  else if (a.listen(1, ec); ec) text = "listen: " + ec.message();
  else text = "listen: unknown error";
  return "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + text;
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

void seite(const Route& r, const Anfrage& a, httplib::Response& res) {
  std::string_view rest = a.pfad;
  std::string_view praefix = r.pfad;  // "/" or "/win/"
  rest.remove_prefix(std::min(rest.size(), praefix.size()));
  std::string name = std::string(r.ordner) + std::string(rest);
  if (name.empty() || name.back() == '/') name += "index.html";
  for (const EingebetteteDatei& d : eingebetteteDateien()) {
    if (d.pfad == name) {
      res.status = 200;
      res.set_content(std::string(d.inhalt), dateiTyp(name).c_str());
      return;
    }
  }
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

void rohAntworten(const RohAntwort& r, httplib::Response& res) {
  for (const auto& [k, v] : r.kopf) res.set_header(k.c_str(), v.c_str());
  if (r.dateiPfad.empty()) {
    res.status = r.status;
    res.set_content(r.koerper, r.typ.c_str());
    return;
  }
  // The status stays unset so the server answers 206 with the asked byte ranges.
  std::error_code ec;
  auto groesse = std::filesystem::file_size(zuPfad(r.dateiPfad), ec);
  if (ec) {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
    return;
  }
  std::string pfad = r.dateiPfad;
  res.set_content_provider(static_cast<std::size_t>(groesse), r.typ.c_str(),
                           [pfad](std::size_t offset, std::size_t laenge, httplib::DataSink& sink) {
                             std::ifstream in(zuPfad(pfad), std::ios::binary);
                             if (!in) return false;
                             in.seekg(static_cast<std::streamoff>(offset));
                             std::string puffer(std::min<std::size_t>(laenge, 1 << 20), '\0');
                             in.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
                             auto n = static_cast<std::size_t>(in.gcount());
                             if (n == 0) return false;
                             return sink.write(puffer.data(), n);
                           });
}

Anfrage anfrageAus(const httplib::Request& req, std::string koerper, std::string koerperDatei = "") {
  Anfrage a;
  a.methode = req.method;
  a.pfad = req.path;
  for (const auto& [k, v] : req.params) a.query.emplace(k, v);
  for (const auto& [k, v] : req.headers) a.kopfzeilen.emplace(klein(k), v);
  a.koerper = std::move(koerper);
  a.koerperDatei = std::move(koerperDatei);
  return a;
}

void bediene(App& app, const httplib::Request& req, httplib::Response& res, std::string koerper,
             std::string koerperDatei = "") {
  Anfrage a = anfrageAus(req, std::move(koerper), std::move(koerperDatei));
  const Route& r = findeRoute(a.pfad);
  switch (r.art) {
    case RoutenArt::Seite:
      seite(r, a, res);
      return;
    case RoutenArt::Roh:
      rohAntworten(r.roh(app, a), res);
      return;
    case RoutenArt::Api: {
      ApiAntwort antwort = api(app, r.api, r.mitMu, a);
      res.status = antwort.status;
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::move(antwort.koerper), antwort.typ.c_str());
      return;
    }
  }
}

}  // namespace

struct App::Server {
  httplib::Server http;
  std::thread faden;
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
  httplib::Server& http = server->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
  http.set_read_timeout(10, 0);
  http.set_payload_max_length(maxKoerper);

  App* a = &app;
  auto ohneKoerper = [a](const httplib::Request& req, httplib::Response& res) { bediene(*a, req, res, req.body); };
  auto mitKoerper = [a](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& lies) {
    // Only the API takes a body, and only from the page that holds the token: every other request is
    // answered without reading one, so that no request costs memory before it has shown it may. The
    // unread body must not be taken for a next request, hence "close".
    if (findeRoute(req.path).art != RoutenArt::Api) {
      res.set_header("Connection", "close");
      bediene(*a, req, res, "");
      return;
    }
    if (!tokenPasst(*a, req.get_header_value("X-Quorva"))) {
      res.status = 403;
      res.set_header("Connection", "close");
      res.set_content("nein\n", "text/plain; charset=utf-8");
      return;
    }
    // What the server would not take is refused from the announced size, before reading: a handed-in
    // file up to maxKoerper, every other request up to maxAnfrage.
    const bool datei = req.path == "/api/ansehen-datei";
    const std::size_t grenze = datei ? maxKoerper : maxAnfrage;
    if (req.has_header("Content-Length") && req.get_header_value<std::uint64_t>("Content-Length") > grenze) {
      setzeSprache(req.get_header_value("X-Sprache"));
      std::string text = datei ? T("Die Datei ist zu groß (höchstens 600 MB).", "The file is too large (600 MB at most).")
                               : T("Die Anfrage ist zu groß.", "The request is too large.");
      res.status = 400;
      res.set_header("Connection", "close");
      res.set_content(schreibeJson(Json::objekt({{"fehler", std::move(text)}}), jsonApi),
                      "application/json; charset=utf-8");
      return;
    }
    if (req.path == "/api/ansehen-datei" && istZipUpload(req.get_param_value("name"))) {
      // A handed-in backup can be hundreds of megabytes and is unpacked from
      // a file anyway: it goes to a temporary file, never whole into memory.
      if (auto tmp = neueTempDatei()) {
        auto& [name, datei] = *tmp;
        std::size_t n = 0;
        bool ok = true;
        lies([&](const char* daten, std::size_t laenge) {
          std::size_t rest = std::min(laenge, maxKoerper - n);
          if (ok && rest > 0) ok = datei.schreibe({daten, rest}).has_value();
          n += rest;
          return true;
        });
        ok = datei.schliesse().has_value() && ok;
        // A failed write leaves an empty body, which the handler reports as unreadable.
        std::error_code ec;
        if (!ok) std::filesystem::resize_file(zuPfad(name), 0, ec);
        bediene(*a, req, res, "", name);
        std::filesystem::remove(zuPfad(name), ec);
        return;
      }
    }
    // A handed-in log is examined in memory: it is read once, straight into
    // the buffer the examination works on.
    std::string koerper;
    plattform::PufferBelegung belegung;
    if (req.path == "/api/ansehen-datei" && req.has_header("Content-Length")) {
      // Only for a length the server takes at all: a larger one (or one that
      // is no number) is refused while reading and must not claim memory first.
      auto laenge = req.get_header_value<std::uint64_t>("Content-Length");
      if (laenge > 0 && laenge <= maxKoerper)
        belegung = plattform::grosserPuffer(koerper, static_cast<std::size_t>(laenge));
    }
    lies([&](const char* daten, std::size_t laenge) {
      if (koerper.size() < grenze) koerper.append(daten, std::min(laenge, grenze - koerper.size()));
      return true;
    });
    belegung.warte();
    bediene(*a, req, res, std::move(koerper));
  };
  http.Get(".*", ohneKoerper);
  http.Options(".*", ohneKoerper);
  http.Post(".*", mitKoerper);
  http.Put(".*", mitKoerper);
  http.Patch(".*", mitKoerper);
  http.Delete(".*", mitKoerper);

  bool ok = port == 0 ? (port = http.bind_to_any_port("127.0.0.1")) > 0 : http.bind_to_port("127.0.0.1", port);
  if (!ok) return fehler(bindFehler(port < 0 ? 0 : port));

  auto beendet = std::make_shared<std::atomic<bool>>(false);
  server->faden = std::thread([server, beendet] {
    server->http.listen_after_bind();
    *beendet = true;
  });
  // A stop that comes before the serving loop has begun would be lost and the
  // loop would never end; wait until it runs (or has already given up).
  while (!server->http.is_running() && !*beendet) std::this_thread::yield();
  app.server = server;
  (void)app.regeln();

  return "http://127.0.0.1:" + std::to_string(port) + (windowsQuorva() ? "/win/#" : "/#") + app.token;
}

void Stoppe(App& app) {
  if (!app.server) return;
  app.server->http.stop();
  if (app.server->faden.joinable()) app.server->faden.join();
  app.server.reset();
}

}  // namespace quorva::shell
