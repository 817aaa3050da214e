#pragma once
// One HTTP request as the route handlers see it, independent of the server library.
#include <map>
#include <string>
#include <string_view>

namespace quorva::shell {

struct Anfrage {
  std::string methode;
  std::string pfad;
  std::multimap<std::string, std::string> query;
  std::multimap<std::string, std::string> kopfzeilen;  // names lower-cased
  // A handler may take the body over: a handed-in log of hundreds of
  // megabytes is examined where it was received, not copied.
  mutable std::string koerper;
  // A handed-in backup zip ("/api/ansehen-datei") is streamed into this
  // temporary file instead of koerper; the server removes it after the answer.
  std::string koerperDatei;

  // The first value of a header (any case), "" when absent.
  std::string kopf(std::string_view name) const;
  // The first value of a query key, "" when absent.
  std::string parameter(std::string_view name) const;
};

}  // namespace quorva::shell
