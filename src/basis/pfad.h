#pragma once
// File names are UTF-8 everywhere in the program. std::filesystem::path made
// from a plain std::string reads it in the system's narrow code page, which on
// Windows is the ANSI code page (or worse, byte by byte): "Jürgen" or an
// emoji in a folder name would name another file, or none. Every path made
// from text goes through zuPfad(); pfadText() gives UTF-8 back on every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace quorva {

namespace pfad_detail {

// S is the path's own string type: std::string on Linux, UTF-16 on Windows.
template <class S>
S ausUtf8(std::string_view utf8) {
  if constexpr (sizeof(typename S::value_type) == 1) {
    return S(utf8);
  } else {
    S w;
    w.reserve(utf8.size());
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t i = 0; i < utf8.size();) {
      unsigned char c = b(i);
      std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      char32_t z = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
      bool gut = n != 0 && i + n <= utf8.size();
      for (std::size_t k = 1; gut && k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) gut = false;
        else z = (z << 6) | (b(i + k) & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      static constexpr char32_t kleinste[] = {0, 0, 0x80, 0x800, 0x10000};
      if (gut && (z < kleinste[n] || z > 0x10FFFF || (z >= 0xD800 && z <= 0xDFFF))) gut = false;
      using Z = typename S::value_type;
      if (!gut) {
        w += static_cast<Z>(0xFFFD);
        ++i;
        continue;
      }
      if (z >= 0x10000) {
        w += static_cast<Z>(0xD800 + ((z - 0x10000) >> 10));
        w += static_cast<Z>(0xDC00 + ((z - 0x10000) & 0x3FF));
      } else {
        w += static_cast<Z>(z);
      }
      i += n;
    }
    return w;
  }
}

template <class S>
std::string zuUtf8(const S& w) {
  if constexpr (sizeof(typename S::value_type) == 1) {
    return w;
  } else {
    std::string aus;
    aus.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      char32_t c = static_cast<char16_t>(w[i]);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && static_cast<char16_t>(w[i + 1]) >= 0xDC00 &&
          static_cast<char16_t>(w[i + 1]) <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(w[++i]) - 0xDC00);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      if (c < 0x80) {
        aus += static_cast<char>(c);
      } else if (c < 0x800) {
        aus += static_cast<char>(0xC0 | (c >> 6));
        aus += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        aus += static_cast<char>(0xE0 | (c >> 12));
        aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        aus += static_cast<char>(0xF0 | (c >> 18));
        aus += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return aus;
  }
}

}  // namespace pfad_detail

// Invalid UTF-8 becomes U+FFFD (the library would throw).
inline std::filesystem::path zuPfad(std::string_view utf8) {
  return std::filesystem::path(pfad_detail::ausUtf8<std::filesystem::path::string_type>(utf8));
}

// A name that is not valid UTF-16 (possible on Windows) comes back with
// U+FFFD for each unpaired surrogate rather than as an exception.
inline std::string pfadText(const std::filesystem::path& p) {
  return pfad_detail::zuUtf8(p.native());
}

}  // namespace quorva
