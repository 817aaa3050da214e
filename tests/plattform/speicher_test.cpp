// The receive buffer of a handed-in log: backed by a few threads in the
// background, room enough, and what is written into it meanwhile stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "plattform/speicher.h"

namespace quorva::plattform {
namespace {

TEST(GrosserPuffer, PlatzGenugUndDerInhaltBleibt) {
  for (std::size_t n : {std::size_t{1000}, std::size_t{4u << 20}, std::size_t{(48u << 20) + 4097}}) {
    std::string s;
    // Filled while the buffer is still being backed.
    PufferBelegung belegung = grosserPuffer(s, n);
    ASSERT_GE(s.capacity(), n) << n;
    ASSERT_TRUE(s.empty()) << n;
    const char* anfang = s.data();
    // Filled in odd-sized pieces from the front.
    std::uint32_t x = 1;
    while (s.size() < n) {
      std::string stueck(std::min<std::size_t>(4093, n - s.size()), '\0');
      for (char& c : stueck) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
      s += stueck;
    }
    belegung.warte();
    EXPECT_EQ(s.data(), anfang) << "the reserved room was enough: " << n;
    std::uint32_t y = 1;
    std::size_t falsch = 0;
    for (char c : s) falsch += c != static_cast<char>((y = y * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(falsch, 0u) << n;
    EXPECT_EQ(s.size(), n);
  }
}

}  // namespace
}  // namespace quorva::plattform
