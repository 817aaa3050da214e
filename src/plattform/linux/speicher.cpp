#include "plattform/speicher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace quorva::plattform {

PufferBelegung grosserPuffer(std::string& s, std::size_t n) {
  PufferBelegung aus;
  s.reserve(n);
  constexpr std::size_t klein = 4u << 20;  // below this the page faults do not matter
  // Backed at once only up to this much: the rest (of a length announced but
  // perhaps never sent) costs address space only until it is written.
  constexpr std::size_t sofort = 256u << 20;
  if (n < klein) return aus;
  n = std::min(n, sofort);
  // madvise wants page-aligned ranges: the whole pages inside the room.
  auto seite = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto anfang = (reinterpret_cast<std::uintptr_t>(s.data()) + seite - 1) & ~(seite - 1);
  auto ende = (reinterpret_cast<std::uintptr_t>(s.data()) + n) & ~(seite - 1);
  if (ende <= anfang) return aus;
  (void)::madvise(reinterpret_cast<void*>(anfang), ende - anfang, MADV_HUGEPAGE);
  // The system clears every page it hands out, and may first have to gather
  // free memory into large pages: for a large buffer that takes as long as
  // receiving into it, and how long varies a lot. Done in the background, it
  // overlaps the receiving; a page the filling reaches first is simply backed
  // by the filling (backing a page twice changes nothing in it).
  constexpr std::uintptr_t gross = 2u << 20;
  const std::uintptr_t faeden = std::clamp<std::uintptr_t>(std::thread::hardware_concurrency(), 1, 4);
  const std::uintptr_t stueck = std::max(gross, ((ende - anfang) / faeden + gross - 1) & ~(gross - 1));
  auto belege = [](std::uintptr_t a, std::uintptr_t e) {
    // A large page at a time, from the end of the stretch towards its start.
    while (e > a) {
      std::uintptr_t b = std::max(a, (e - 1) & ~(gross - 1));
      (void)::madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
      e = b;
    }
  };
  for (std::uintptr_t a = anfang, e = 0; a < ende; a = e) {
    e = std::min(ende, (a + stueck) & ~(gross - 1));  // a stretch ends on a large page's border
    try {
      aus.helfer.emplace_back(belege, a, e);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the filling backs the rest
    }
  }
  return aus;
}

}  // namespace quorva::plattform
