#pragma once
// The one HTTP(S) client of the program, on libcurl. Every call has a whole-
// request time-out and a cap on the answer's size; redirects are followed.
#include <chrono>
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

// Address of a path on the maker's server (the build setting `server`).
std::string makerUrl(std::string_view pfad);

}  // namespace quorva::http
