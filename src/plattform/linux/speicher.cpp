#include "plattform/speicher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace quorva::plattform {

void grosserPuffer(std::string& s, std::size_t n) {
  s.reserve(n);
  constexpr std::size_t klein = 4u << 20;  // below this the page faults do not matter
  // Backed at once only up to this much: the rest (of a length announced but
  // perhaps never sent) costs address space only until it is written.
  constexpr std::size_t sofort = 256u << 20;
  if (n < klein) return;
  n = std::min(n, sofort);
  // madvise wants page-aligned ranges: the whole pages inside the room.
  auto seite = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto anfang = (reinterpret_cast<std::uintptr_t>(s.data()) + seite - 1) & ~(seite - 1);
  auto ende = (reinterpret_cast<std::uintptr_t>(s.data()) + n) & ~(seite - 1);
  if (ende <= anfang) return;
  void* p = reinterpret_cast<void*>(anfang);
  (void)::madvise(p, ende - anfang, MADV_HUGEPAGE);
  (void)::madvise(p, ende - anfang, MADV_POPULATE_WRITE);
}

}  // namespace quorva::plattform
