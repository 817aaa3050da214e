#include "plattform/dateien.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quorva::plattform {

Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach) {
  // rename(2) replaces the target atomically within one file system.
  if (std::rename(von.c_str(), nach.c_str()) != 0) return fehler(std::generic_category().message(errno));
  return {};
}

}  // namespace quorva::plattform
