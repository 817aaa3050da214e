#pragma once
// Large buffers: a handed-in log can be hundreds of megabytes, and touching
// fresh memory page by page costs more than reading the log itself.
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace quorva::plattform {

// The threads that back a large buffer; waits for them when it goes.
class PufferBelegung {
 public:
  void warte() { helfer.clear(); }
  std::vector<std::jthread> helfer;
};

// Reserves room for n bytes in s and has the system back that room (up to a
// few hundred megabytes), with large pages where it has them, instead of page
// by page on first touch. A few threads do it in the background while the
// caller fills s from the front: each backs its stretch from the stretch's
// end, so that the filling rarely meets a page still being cleared. Keep the
// returned object until s is filled. Only a hint: where the system declines,
// s is simply reserved.
[[nodiscard]] PufferBelegung grosserPuffer(std::string& s, std::size_t n);

}  // namespace quorva::plattform
