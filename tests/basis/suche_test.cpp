#include "basis/suche.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace quorva {
namespace {

// Every start position and every length around the 16-byte steps, against
// the standard library's answer.
TEST(Suche, WieStringViewFind) {
  std::mt19937 zufall(7);
  for (int runde = 0; runde < 300; ++runde) {
    std::string heu(zufall() % 70, 'a');
    for (char& c : heu) c = "ab\r\n\0x"[zufall() % 6];
    std::string_view s(heu);
    using namespace std::literals;
    for (std::string_view nadel : {"a"sv, "\n"sv, "\0"sv, "ab"sv, "b\r"sv, "abx"sv, "xab\n"sv, "aaaaaaaaaaaaaaaaa"sv, "z"sv, ""sv}) {
      for (std::size_t ab = 0; ab <= s.size() + 1; ++ab) {
        EXPECT_EQ(findeText(s, nadel, ab), s.find(nadel, ab)) << heu.size() << " " << nadel << " " << ab;
        if (nadel.size() == 1) {
          EXPECT_EQ(findeByte(s, nadel[0], ab), s.find(nadel[0], ab));
          for (std::size_t bis : {ab, ab + 1, ab + 17, s.size() / 2, s.size(), s.size() + 3}) {
            std::size_t erwartet = ab >= std::min(bis, s.size()) ? std::string_view::npos
                                                                  : s.substr(ab, bis - ab).rfind(nadel[0]);
            if (erwartet != std::string_view::npos) erwartet += ab;
            EXPECT_EQ(findeByteZurueck(s, nadel[0], ab, bis), erwartet) << heu.size() << " " << ab << " " << bis;
          }
        }
        if (nadel.size() == 2) {
          EXPECT_EQ(findeEinesVon(s, nadel[0], nadel[1], ab), s.find_first_of(nadel, ab)) << nadel << " " << ab;
        }
      }
    }
  }
}

TEST(Suche, CrOhneLf) {
  // Against a byte-by-byte look, in random runs of CR, LF and others, with
  // every start and several ends.
  std::mt19937 zufall(5);
  for (int runde = 0; runde < 500; ++runde) {
    std::string heu(zufall() % 60, 'a');
    for (char& c : heu) c = "\r\n\r\nx"[zufall() % 5];
    for (std::size_t ab = 0; ab <= heu.size(); ++ab)
      for (std::size_t bis : {ab, ab + 1, ab + 16, ab + 17, heu.size(), heu.size() + 2}) {
        std::size_t erwartet = std::string_view::npos;
        for (std::size_t p = ab; p < std::min(bis, heu.size()); ++p)
          if (heu[p] == '\r' && (p + 1 == heu.size() || heu[p + 1] != '\n')) {
            erwartet = p;
            break;
          }
        EXPECT_EQ(findeCrOhneLf(heu, ab, bis), erwartet) << heu.size() << " " << ab << " " << bis;
      }
  }
}

TEST(Suche, AmEndeDesPuffers) {
  // The needle in the very last bytes: the wide loads must not miss it nor read past the end.
  for (std::size_t n = 0; n < 40; ++n) {
    std::string heu(n, '-');
    heu += "fps:";
    EXPECT_EQ(findeText(heu, "fps:"), n);
    EXPECT_EQ(findeText(std::string_view(heu).substr(0, heu.size() - 1), "fps:"), std::string_view::npos);
    EXPECT_EQ(findeByte(heu, ':'), n + 3);
  }
}

}  // namespace
}  // namespace quorva
