#pragma once
// Large buffers: a handed-in log can be hundreds of megabytes, and touching
// fresh memory page by page costs more than reading the log itself.
#include <cstddef>
#include <string>

namespace quorva::plattform {

// Reserves room for n bytes in s and has the system back that room (up to a
// few hundred megabytes) at once, with large pages where it has them and a
// few threads side by side, instead of page by page on first touch. Only a
// hint: where the system declines, s is simply reserved.
void grosserPuffer(std::string& s, std::size_t n);

}  // namespace quorva::plattform
