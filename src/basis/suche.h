#pragma once
// Byte and text searches for the loops over logs of many megabytes. The C
// runtime the Windows program uses (msvcrt) compares one byte at a time in
// memchr, which makes std::string_view::find several times slower there than
// with glibc; these look at 16 bytes at once on every x86-64 system.
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorva {

// Position of the first c in s at or after ab; npos when there is none.
inline std::size_t findeByte(std::string_view s, char c, std::size_t ab = 0) {
  if (ab >= s.size()) return std::string_view::npos;
  const char* p = s.data() + ab;
  const char* e = s.data() + s.size();
#if defined(__SSE2__)
  const __m128i gesucht = _mm_set1_epi8(c);
  for (; e - p >= 16; p += 16) {
    int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), gesucht));
    if (m) return static_cast<std::size_t>(p - s.data()) + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  for (; p < e; ++p)
    if (*p == c) return static_cast<std::size_t>(p - s.data());
  return std::string_view::npos;
}

// Position of the last c in s[ab, bis); npos when there is none.
inline std::size_t findeByteZurueck(std::string_view s, char c, std::size_t ab, std::size_t bis) {
  bis = bis < s.size() ? bis : s.size();
  if (ab >= bis) return std::string_view::npos;
  const char* a = s.data() + ab;
  const char* p = s.data() + bis;
#if defined(__SSE2__)
  const __m128i gesucht = _mm_set1_epi8(c);
  for (; p - a >= 16; p -= 16) {
    int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16)), gesucht));
    if (m) return static_cast<std::size_t>(p - 16 - s.data()) + static_cast<std::size_t>(31 - __builtin_clz(m));
  }
#endif
  while (p > a)
    if (*--p == c) return static_cast<std::size_t>(p - s.data());
  return std::string_view::npos;
}

// Position of the first carriage return in s[ab, bis) that is not followed
// by a line feed (the last byte of s is followed by none); npos when there is
// none. A Windows log has a CR before every LF: those are passed 16 at a time.
inline std::size_t findeCrOhneLf(std::string_view s, std::size_t ab, std::size_t bis) {
  bis = bis < s.size() ? bis : s.size();
  std::size_t p = ab;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; p < bis && s.size() - p >= 17; p += 16) {
    __m128i hier = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + p));
    __m128i danach = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + p + 1));
    int m = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(danach, lf), _mm_cmpeq_epi8(hier, cr)));
    if (m) {
      std::size_t k = p + static_cast<std::size_t>(__builtin_ctz(m));
      return k < bis ? k : std::string_view::npos;
    }
  }
#endif
  for (; p < bis; ++p)
    if (s[p] == '\r' && (p + 1 >= s.size() || s[p + 1] != '\n')) return p;
  return std::string_view::npos;
}

// Position of the first a or b in s at or after ab; npos when there is none.
// One look at each 16 bytes finds a line's end and any carriage return in it.
inline std::size_t findeEinesVon(std::string_view s, char a, char b, std::size_t ab = 0) {
  if (ab >= s.size()) return std::string_view::npos;
  const char* p = s.data() + ab;
  const char* e = s.data() + s.size();
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi8(a), y = _mm_set1_epi8(b);
  for (; e - p >= 16; p += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, x), _mm_cmpeq_epi8(block, y)));
    if (m) return static_cast<std::size_t>(p - s.data()) + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  for (; p < e; ++p)
    if (*p == a || *p == b) return static_cast<std::size_t>(p - s.data());
  return std::string_view::npos;
}

// Position of the first nadel in s at or after ab, as std::string_view::find.
// Sixteen candidate positions at once: those whose first and last byte match
// are compared in full.
inline std::size_t findeText(std::string_view s, std::string_view nadel, std::size_t ab = 0) {
  if (nadel.empty()) return ab <= s.size() ? ab : std::string_view::npos;
  if (nadel.size() == 1) return findeByte(s, nadel[0], ab);
  if (ab > s.size() || s.size() - ab < nadel.size()) return std::string_view::npos;
  const char* b = s.data();
  const std::size_t letzter = s.size() - nadel.size();  // the last possible start
  std::size_t i = ab;
#if defined(__SSE2__)
  const __m128i erstes = _mm_set1_epi8(nadel.front()), letztes = _mm_set1_epi8(nadel.back());
  // Thirty-two positions a step while nothing matches: one test and branch
  // for two blocks, which is most of the time in a long log.
  auto maske = [&](std::size_t k) {
    __m128i vorn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    __m128i hinten = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + nadel.size() - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(vorn, erstes), _mm_cmpeq_epi8(hinten, letztes));
  };
  for (; i + 31 <= letzter; i += 32) {
    __m128i x = maske(i), y = maske(i + 16);
    if (_mm_movemask_epi8(_mm_or_si128(x, y)) == 0) continue;
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(x)) | (static_cast<unsigned>(_mm_movemask_epi8(y)) << 16);
    while (m) {
      std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(m));
      if (std::memcmp(b + k + 1, nadel.data() + 1, nadel.size() - 2) == 0) return k;
      m &= m - 1;
    }
  }
  for (; i + 15 <= letzter; i += 16) {
    __m128i vorn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i hinten = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + nadel.size() - 1));
    int m = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(vorn, erstes), _mm_cmpeq_epi8(hinten, letztes)));
    while (m) {
      std::size_t k = i + static_cast<std::size_t>(__builtin_ctz(m));
      if (std::memcmp(b + k + 1, nadel.data() + 1, nadel.size() - 2) == 0) return k;
      m &= m - 1;
    }
  }
#endif
  for (; i <= letzter; ++i)
    if (b[i] == nadel.front() && std::memcmp(b + i + 1, nadel.data() + 1, nadel.size() - 1) == 0) return i;
  return std::string_view::npos;
}

}  // namespace quorva
