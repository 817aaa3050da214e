#pragma once
// The one HTTP(S) client of the program, on libcurl. Every call has a whole-
// request time-out and a cap on the answer's size; redirects are followed.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basis/fehler.h"

namespace quorva::http {

struct Anfrage {
  std::string methode = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> kopf;  // extra headers
  std::string koerper;
  std::chrono::milliseconds zeitlimit{30000};  // the whole request, connect to last byte
  std::size_t maxBytes = 2 * 1024 * 1024;     // a longer answer is an error
  // A longer answer is cut at maxBytes instead: the rest is not read, and the
  // call answers with the status and the first maxBytes.
  bool kappen = false;
  bool umleitungenFolgen = true;
  std::string userAgent = "zelvo-obs-quorva";
};

struct Antwort {
  long status = 0;
  std::string koerper;
  std::map<std::string, std::string> kopf;  // header names lower-cased
};

// A transport failure (no connection, time-out, too large) is a Fehler with
// libcurl's reason; any HTTP status is an Antwort.
Ergebnis<Antwort> sende(const Anfrage& anfrage);
Ergebnis<Antwort> hole(const std::string& url, std::chrono::milliseconds zeitlimit = std::chrono::seconds(30),
                       std::size_t maxBytes = 2 * 1024 * 1024);

// Requests one after another over the connection the last one left open: a
// series of requests to one server pays the connection's set-up (TCP, TLS)
// once, not once per request, and its time does not count into each request's.
// For one thread at a time; threads that send at the same time take one each.
class Sitzung {
 public:
  Sitzung();
  ~Sitzung();
  Sitzung(const Sitzung&) = delete;
  Sitzung& operator=(const Sitzung&) = delete;
  // As the free sende.
  Ergebnis<Antwort> sende(const Anfrage& anfrage);

 private:
  void* griff_ = nullptr;  // the libcurl handle, kept with its connection
};

// Limits of a download to disk. The defaults are the program's; tests may
// shorten them.
struct LadeGrenzen {
  std::chrono::milliseconds zeitlimit{std::chrono::seconds(300)};  // the whole transfer
  std::uint64_t maxBytes = 500ull * 1024 * 1024;                   // a longer body is an error
};

// Downloads `adresse` (redirects followed, User-Agent "zelvo-obs-quorva")
// into the file `datei`, streaming: the body is never held in memory. Only a
// final status 200 creates (or truncates) the file; any other status is the
// error "HTTP <status>". A transport failure is libcurl's reason; a body over
// `maxBytes` is an error too, never a cut file. On every failure the file is
// not left behind (a file truncated by this call is removed). The result is
// the SHA-256 (64 lower-case hex digits) of the bytes written, taken as they
// arrived: a later look at the file may see someone else's bytes.
Ergebnis<std::string> laden(const std::string& adresse, const std::string& datei, const LadeGrenzen& grenzen = {});

// Address of a path on the maker's server (the build setting `server`).
std::string makerUrl(std::string_view pfad);

}  // namespace quorva::http
