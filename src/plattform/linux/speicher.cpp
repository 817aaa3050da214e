#include "plattform/speicher.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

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
  (void)::madvise(reinterpret_cast<void*>(anfang), ende - anfang, MADV_HUGEPAGE);
  // The system clears every page it hands out, which for a large buffer takes
  // longer than receiving into it: a few threads clear it side by side, in
  // stretches of whole large pages (filling it meanwhile would only contend
  // with them for the same pages).
  constexpr std::uintptr_t gross = 2u << 20;
  const std::uintptr_t faeden = std::clamp<std::uintptr_t>(std::thread::hardware_concurrency(), 1, 4);
  const std::uintptr_t stueck = std::max(gross, ((ende - anfang) / faeden + gross - 1) & ~(gross - 1));
  auto belege = [](std::uintptr_t a, std::uintptr_t e) {
    (void)::madvise(reinterpret_cast<void*>(a), e - a, MADV_POPULATE_WRITE);
  };
  std::vector<std::jthread> helfer;
  for (std::uintptr_t a = anfang, e = 0; a < ende; a = e) {
    e = std::min(ende, (a + stueck) & ~(gross - 1));  // a stretch ends on a large page's border
    try {
      if (e < ende) {
        helfer.emplace_back(belege, a, e);
        continue;
      }
    } catch (const std::system_error&) {
      // no thread to be had: this stretch here
    }
    belege(a, e);
  }
}

}  // namespace quorva::plattform
