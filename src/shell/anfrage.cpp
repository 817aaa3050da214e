#include "shell/anfrage.h"

#include <algorithm>
#include <cctype>

namespace quorva::shell {

std::string Anfrage::kopf(std::string_view name) const {
  std::string klein(name);
  std::transform(klein.begin(), klein.end(), klein.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = kopfzeilen.find(klein);
  return it == kopfzeilen.end() ? std::string() : it->second;
}

std::string Anfrage::parameter(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? std::string() : it->second;
}

}  // namespace quorva::shell
