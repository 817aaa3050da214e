#pragma once
// Large buffers: a handed-in log can be hundreds of megabytes, and touching
// fresh memory page by page costs more than reading the log itself.
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace quorva::plattform {

// The system backing a buffer's room in the background; the threads that do
// it are waited for when this goes (before the buffer may be moved or freed).
struct Vorbelegung {
  std::vector<std::jthread> faeden;
};

// Reserves room for n bytes in s and has the system back that room (up to a
// few hundred megabytes) while the caller goes on filling it, with large
// pages where it has them and several threads side by side, instead of page
// by page on first touch. Only a hint: where the system declines, s is simply
// reserved. Keep the result until s is filled.
[[nodiscard]] Vorbelegung grosserPuffer(std::string& s, std::size_t n);

}  // namespace quorva::plattform
