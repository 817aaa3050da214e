#include "basis/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "basis/bau.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::http {

namespace {

// curl_global_init is not thread safe itself; a function-local static runs it
// exactly once, before the first handle, whichever thread gets here first.
bool curlBereit() {
  static const bool bereit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return bereit;
}

struct Empfang {
  Antwort* antwort;
  std::size_t maxBytes;
  bool kappen = false;
  bool zuGross = false;
  bool gekappt = false;
};

std::size_t schreibe(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto* e = static_cast<Empfang*>(nutzer);
  std::size_t n = groesse * anzahl;
  std::size_t rest = e->maxBytes - e->antwort->koerper.size();
  if (n > rest) {
    if (e->kappen) {
      e->antwort->koerper.append(daten, rest);
      e->gekappt = true;
    } else {
      e->zuGross = true;
    }
    return 0;  // anything but n aborts the transfer
  }
  e->antwort->koerper.append(daten, n);
  return n;
}

std::string_view beschnitten(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::size_t kopfZeile(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto* kopf = static_cast<std::map<std::string, std::string>*>(nutzer);
  std::size_t n = groesse * anzahl;
  std::string_view zeile(daten, n);
  // Every answer on the way (redirects, "100 Continue") begins with a status
  // line; only the headers of the last one are kept.
  if (zeile.starts_with("HTTP/")) {
    kopf->clear();
    return n;
  }
  auto doppelpunkt = zeile.find(':');
  if (doppelpunkt == std::string_view::npos) return n;
  std::string name(beschnitten(zeile.substr(0, doppelpunkt)));
  if (name.empty()) return n;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view wert = beschnitten(zeile.substr(doppelpunkt + 1));
  // A repeated header is joined the way HTTP allows a list to be written.
  auto [it, neu] = kopf->try_emplace(std::move(name), wert);
  if (!neu) {
    it->second += ", ";
    it->second += wert;
  }
  return n;
}

std::string groesseText(std::size_t bytes) {
  constexpr std::size_t kib = 1024, mib = 1024 * 1024;
  if (bytes >= mib && bytes % mib == 0) return fmt::format("{} MiB", bytes / mib);
  if (bytes >= kib && bytes % kib == 0) return fmt::format("{} KiB", bytes / kib);
  return fmt::format("{} {}", bytes, T("Bytes", "bytes"));
}

using Griff = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Liste = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The options every request shares: address, whole-request time-out, the web
// schemes only, redirects, the system's certificates, User-Agent.
void richteEin(CURL* c, const std::string& url, std::chrono::milliseconds limit, bool umleitungen,
               const std::string& userAgent, char* fehlerPuffer) {
  // A zero time-out would mean "wait forever" to libcurl.
  long zeitlimit = static_cast<long>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, fehlerPuffer);
  // No signals: the handle is used on many threads, and a SIGALRM-based DNS
  // time-out is not safe there.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, zeitlimit);
  // Only the web: a redirect must not lead to file:// or other schemes.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, umleitungen ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Certificates are checked against the system's own trust store: on Windows
  // curl with OpenSSL has no other (it is built without a CA file, since the
  // build machine's would not exist there); elsewhere the option changes nothing.
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent.c_str());
}

std::string transportFehler(CURLcode ergebnis, const char* fehlerPuffer) {
  std::string text = curl_easy_strerror(ergebnis);
  if (fehlerPuffer[0] != '\0') text += std::string(" (") + fehlerPuffer + ")";
  return text;
}

// A download on its way to disk. The file is opened at the first byte of a
// final 200 answer, so that an error status never touches an existing file.
struct Ablage {
  CURL* c;
  std::filesystem::path ziel;
  std::uint64_t maxBytes;
  std::ofstream datei;
  bool offen = false;
  std::uint64_t geschrieben = 0;
  long status = 0;          // a final status other than 200 stopped the transfer
  bool zuGross = false;
  std::string schreibFehler;
  Sha256Stueckweise hash;  // of every byte written

  bool oeffne() {
    errno = 0;
    datei.open(ziel, std::ios::binary | std::ios::trunc);
    if (!datei) {
      schreibFehler = errno != 0 ? std::generic_category().message(errno)
                                 : T("Datei ließ sich nicht anlegen", "File could not be created");
      return false;
    }
    offen = true;
    return true;
  }
};

std::size_t legeAb(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto* a = static_cast<Ablage*>(nutzer);
  std::size_t n = groesse * anzahl;
  if (!a->offen) {
    long status = 0;
    curl_easy_getinfo(a->c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      a->status = status;
      return 0;  // the body of an error answer is not wanted
    }
    // A length announced beyond the cap fails before anything is written.
    curl_off_t laenge = -1;
    curl_easy_getinfo(a->c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge);
    if (laenge > 0 && static_cast<std::uint64_t>(laenge) > a->maxBytes) {
      a->zuGross = true;
      return 0;
    }
    if (!a->oeffne()) return 0;
  }
  if (n > a->maxBytes - a->geschrieben) {
    a->zuGross = true;
    return 0;
  }
  a->datei.write(daten, static_cast<std::streamsize>(n));
  if (!a->datei) {
    a->schreibFehler = errno != 0 ? std::generic_category().message(errno)
                                  : T("Schreiben fehlgeschlagen", "Write failed");
    return 0;
  }
  a->hash.dazu(std::string_view(daten, n));
  a->geschrieben += n;
  return n;
}

}  // namespace

Ergebnis<Antwort> sende(const Anfrage& anfrage) { return Sitzung().sende(anfrage); }

Sitzung::Sitzung() {
  if (curlBereit()) griff_ = curl_easy_init();
}

Sitzung::~Sitzung() {
  if (griff_) curl_easy_cleanup(griff_);
}

Ergebnis<Antwort> Sitzung::sende(const Anfrage& anfrage) {
  if (!griff_) return fehler(T("HTTP-Client nicht verfügbar", "HTTP client not available"));
  CURL* c = griff_;
  // Every option back to its default; the open connection stays.
  curl_easy_reset(c);

  Antwort antwort;
  Empfang empfang{&antwort, anfrage.maxBytes, anfrage.kappen};
  char fehlerPuffer[CURL_ERROR_SIZE] = {};

  richteEin(c, anfrage.url, anfrage.zeitlimit, anfrage.umleitungenFolgen, anfrage.userAgent, fehlerPuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, schreibe);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &empfang);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, kopfZeile);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &antwort.kopf);

  if (anfrage.methode == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (anfrage.koerper.empty() && anfrage.methode != "POST" && anfrage.methode != "PUT" &&
             anfrage.methode != "PATCH") {
    // GET, DELETE, ...: no body, so no Content-Length or form type either.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    if (anfrage.methode != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
  } else {
    // libcurl copies nothing here: the body lives in the Anfrage for the
    // whole call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, anfrage.koerper.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(anfrage.koerper.size()));
    // A plain POST keeps libcurl's redirect handling; any other method is
    // sent as written.
    if (anfrage.methode != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, anfrage.methode.c_str());
  }

  curl_slist* roh = nullptr;
  auto haenge = [&roh](const std::string& zeile) {
    curl_slist* neu = curl_slist_append(roh, zeile.c_str());
    if (!neu) return false;
    roh = neu;
    return true;
  };
  // Without this libcurl waits up to a second for "100 Continue" before it
  // sends a larger body.
  bool gut = haenge("Expect:");
  for (const auto& [name, wert] : anfrage.kopf) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    gut = gut && haenge(wert.empty() ? name + ";" : name + ": " + wert);
  }
  Liste kopfListe(roh, curl_slist_free_all);
  if (!gut) return fehler(T("HTTP-Anfrage ließ sich nicht bauen", "HTTP request could not be built"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopfListe.get());

  CURLcode ergebnis = curl_easy_perform(c);
  if (empfang.zuGross)
    return fehler(fmt::format(fmt::runtime(T("Antwort zu groß (über {})", "Answer too large (over {})")),
                              groesseText(anfrage.maxBytes)));
  // A cut answer ends the transfer on purpose; its status is known by then.
  if (ergebnis != CURLE_OK && !empfang.gekappt) return fehler(transportFehler(ergebnis, fehlerPuffer));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &antwort.status);
  return antwort;
}

Ergebnis<Antwort> hole(const std::string& url, std::chrono::milliseconds zeitlimit, std::size_t maxBytes) {
  Anfrage a;
  a.url = url;
  a.zeitlimit = zeitlimit;
  a.maxBytes = maxBytes;
  return sende(a);
}

Ergebnis<std::string> laden(const std::string& adresse, const std::string& datei, const LadeGrenzen& grenzen) {
  if (!curlBereit()) return fehler(T("HTTP-Client nicht verfügbar", "HTTP client not available"));
  Griff griff(curl_easy_init(), curl_easy_cleanup);
  if (!griff) return fehler(T("HTTP-Client nicht verfügbar", "HTTP client not available"));
  CURL* c = griff.get();
  char fehlerPuffer[CURL_ERROR_SIZE] = {};
  Ablage ablage{.c = c, .ziel = zuPfad(datei), .maxBytes = grenzen.maxBytes};

  richteEin(c, adresse, grenzen.zeitlimit, true, "zelvo-obs-quorva", fehlerPuffer);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Larger pieces per write: fewer calls on a fast line.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, legeAb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ablage);
  CURLcode ergebnis = curl_easy_perform(c);

  long status = ablage.status;
  if (status == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  std::optional<std::string> text;
  if (ablage.zuGross) {
    text = fmt::format(fmt::runtime(T("Antwort zu groß (über {})", "Answer too large (over {})")),
                       groesseText(static_cast<std::size_t>(grenzen.maxBytes)));
  } else if (!ablage.schreibFehler.empty()) {
    text = ablage.schreibFehler;
  } else if (ablage.status != 0 || (ergebnis == CURLE_OK && status != 200)) {
    text = fmt::format("HTTP {}", status);
  } else if (ergebnis != CURLE_OK) {
    text = transportFehler(ergebnis, fehlerPuffer);
  } else if (!ablage.offen && !ablage.oeffne()) {
    text = ablage.schreibFehler;  // an empty body still makes its (empty) file
  }
  if (ablage.offen) {
    ablage.datei.close();
    if (!text && !ablage.datei) text = T("Schreiben fehlgeschlagen", "Write failed");
  }
  if (text) {
    // A half download must not pass for the file.
    std::error_code ec;
    if (ablage.offen) std::filesystem::remove(ablage.ziel, ec);
    return fehler(std::move(*text));
  }
  std::string hex = ablage.hash.hexFertig();
  if (hex.empty()) return fehler(T("Interner Fehler (SHA-256)", "Internal error (SHA-256)"));
  return hex;
}

std::string makerUrl(std::string_view pfad) { return bau().server + std::string(pfad); }

}  // namespace quorva::http
