#include "plattform/speicher.h"

namespace quorva::plattform {

// Windows commits a large allocation's pages cheaply; a reservation is enough.
PufferBelegung grosserPuffer(std::string& s, std::size_t n) {
  s.reserve(n);
  return {};
}

}  // namespace quorva::plattform
