#include "plattform/speicher.h"

namespace quorva::plattform {

// Windows commits a large allocation's pages cheaply; a reservation is enough.
void grosserPuffer(std::string& s, std::size_t n) { s.reserve(n); }

}  // namespace quorva::plattform
