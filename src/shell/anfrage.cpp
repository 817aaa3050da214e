/*
 * Looks up header fields by lower-cased name and query keys exactly as given, returning a copy or
 * an empty string, so an absent entry and an empty one look alike to the caller.
 */
#include "shell/anfrage.h"

#include "basis/sprache.h"

namespace quorva::shell {

std::string Anfrage::kopf(std::string_view name) const {
  auto it = kopfzeilen.find(klein(name));
  return it == kopfzeilen.end() ? std::string() : it->second;
}

std::string Anfrage::parameter(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? std::string() : it->second;
}

}  // namespace quorva::shell
