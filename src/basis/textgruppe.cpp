#include "basis/textgruppe.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "basis/suche.h"

#if defined(__x86_64__) || defined(__i386__)
#define QUORVA_SSSE3 1
#include <immintrin.h>
#endif

namespace quorva {

namespace {

bool buchstabe(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char klein(char c) { return buchstabe(static_cast<unsigned char>(c)) ? static_cast<char>(c | 0x20) : c; }

// The n bytes at s are t (with its letters in lower case: in either case).
bool gleich(const char* s, std::string_view t, bool gleichGross) {
  if (!gleichGross) return std::memcmp(s, t.data(), t.size()) == 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (klein(s[i]) != t[i]) return false;
  return true;
}

}  // namespace

TextGruppe::TextGruppe(std::vector<Text> texte, Weg weg) {
  if (texte.size() > 64) throw std::invalid_argument("TextGruppe: more than 64 texts");
  for (const Text& text : texte) {
    if (text.text.size() < 3) throw std::invalid_argument("TextGruppe: a text shorter than 3 bytes");
    std::string t(text.text);
    Anfang a;
    a.gleichGross = text.gleichGross;
    if (a.gleichGross) {
      std::array<char, 16> bits{};
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (!buchstabe(static_cast<unsigned char>(t[i]))) continue;
        t[i] = klein(t[i]);
        if (i < bits.size()) bits[i] = 0x20;
      }
      std::memcpy(a.klein.data(), bits.data(), bits.size());
    }
    std::memcpy(a.wert.data(), t.data(), std::min<std::size_t>(t.size(), 16));
    std::memset(a.maske.data(), 0xFF, std::min<std::size_t>(t.size(), 16));
    texte_.push_back(std::move(t));
    anfang_.push_back(a);
  }
  // Texts that begin alike share a group: their bytes then widen the group's
  // tables less, and fewer positions are compared in full for nothing.
  std::vector<std::uint32_t> folge(texte_.size());
  std::iota(folge.begin(), folge.end(), 0u);
  std::sort(folge.begin(), folge.end(), [&](auto a, auto b) { return texte_[a] < texte_[b]; });
  for (std::size_t k = 0; k < folge.size(); ++k) {
    std::size_t g = k * gruppe_.size() / folge.size();
    const std::string& t = texte_[folge[k]];
    gruppe_[g].push_back(folge[k]);
    const auto bit = static_cast<std::uint8_t>(1u << g);
    for (std::size_t b = 0; b < lo_.size(); ++b) {
      if (b >= t.size()) {
        // A text shorter than the bytes looked up may be followed by any byte.
        for (auto& x : lo_[b]) x |= bit;
        for (auto& x : hi_[b]) x |= bit;
        continue;
      }
      auto c = static_cast<unsigned char>(t[b]);
      lo_[b][c & 15] |= bit;
      hi_[b][c >> 4] |= bit;
      // The upper-case letter has the same low four bits.
      if (anfang_[folge[k]].gleichGross && buchstabe(c)) hi_[b][(c & ~0x20u) >> 4] |= bit;
    }
  }
#if QUORVA_SSSE3
  __builtin_cpu_init();
  if (weg == Weg::breitester && __builtin_cpu_supports("avx2"))
    weg_ = Weg::breitester;
  else if (weg != Weg::einfach && __builtin_cpu_supports("ssse3"))
    weg_ = Weg::ssse3;
#else
  (void)weg;
#endif
}

void TextGruppe::finde(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const {
  bis = std::min(bis, s.size());
  if (von >= bis) return;
  switch (weg_) {
    case Weg::breitester: return findeAvx2(s, von, bis, aus);
    case Weg::ssse3: return findeSsse3(s, von, bis, aus);
    case Weg::einfach: return findeEinfach(s, von, bis, aus);
  }
}

void TextGruppe::pruefe(std::string_view s, std::size_t p, unsigned gruppen, std::vector<Treffer>& aus) const {
  for (; gruppen; gruppen &= gruppen - 1)
    for (std::uint32_t i : gruppe_[static_cast<std::size_t>(__builtin_ctz(gruppen))]) {
      const std::string& t = texte_[i];
      if (s.size() - p < t.size()) continue;
      const Anfang& a = anfang_[i];
      if (s.size() - p >= 16) {
        std::uint64_t da[2];
        std::memcpy(da, s.data() + p, 16);
        if (((da[0] | a.klein[0]) & a.maske[0]) != a.wert[0] || ((da[1] | a.klein[1]) & a.maske[1]) != a.wert[1])
          continue;
        if (t.size() <= 16 || gleich(s.data() + p + 16, std::string_view(t).substr(16), a.gleichGross))
          aus.push_back({p, i});
      } else if (gleich(s.data() + p, t, a.gleichGross)) {
        aus.push_back({p, i});
      }
    }
}

void TextGruppe::findeEinfach(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const {
  const std::size_t erster = aus.size();
  for (std::uint32_t i = 0; i < texte_.size(); ++i) {
    const std::string& t = texte_[i];
    if (anfang_[i].gleichGross) {
      for (std::size_t p = von; p < bis && s.size() - p >= t.size(); ++p)
        if (gleich(s.data() + p, t, true)) aus.push_back({p, i});
      continue;
    }
    // Places beginning before bis, each wholly inside s.
    std::string_view bereich = s.substr(0, std::min(s.size(), bis + t.size() - 1));
    for (std::size_t p = findeText(bereich, t, von); p != std::string_view::npos; p = findeText(bereich, t, p + 1))
      aus.push_back({p, i});
  }
  std::sort(aus.begin() + static_cast<std::ptrdiff_t>(erster), aus.end(),
            [](const Treffer& a, const Treffer& b) { return a.pos < b.pos || (a.pos == b.pos && a.text < b.text); });
}

#if QUORVA_SSSE3
namespace {

// The groups whose byte k may be the 16 bytes at q: one table lookup for the
// low four bits of each byte, one for the high four.
__attribute__((target("ssse3"))) inline __m128i nachschlagen(const char* q, __m128i lo, __m128i hi) {
  const __m128i vier = _mm_set1_epi8(0x0F);
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  return _mm_and_si128(_mm_shuffle_epi8(lo, _mm_and_si128(x, vier)),
                       _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(x, 4), vier)));
}

// The same with 32 positions a step; the shuffle looks up within each half
// of the register, so both halves carry the tables.
__attribute__((target("avx2"))) inline __m256i nachschlagen32(const char* q, __m256i lo, __m256i hi) {
  const __m256i vier = _mm256_set1_epi8(0x0F);
  __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  return _mm256_and_si256(_mm256_shuffle_epi8(lo, _mm256_and_si256(x, vier)),
                          _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(x, 4), vier)));
}

__attribute__((target("avx2"))) inline __m256i tabelle32(const std::array<std::uint8_t, 16>& t) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

// The positions from p on, below ende (at most 4096 further), that a group
// may begin at, as offsets from p, with the groups' bits; stops where the
// next step would load beyond s. Returns where it stopped. No call happens while the wide registers are in use: the
// Windows calling convention keeps only their lower halves, and GCC there
// cannot align the stack for spilling them.
__attribute__((target("avx2"))) std::size_t kandidaten32(std::string_view s, std::size_t p, std::size_t ende,
                                                         const std::array<std::array<std::uint8_t, 16>, 4>& lo,
                                                         const std::array<std::array<std::uint8_t, 16>, 4>& hi,
                                                         std::uint16_t* stellen, std::uint8_t* gruppen,
                                                         std::size_t& anzahl) {
  const char* b = s.data();
  const std::size_t start = p;
  const __m256i lo0 = tabelle32(lo[0]), lo1 = tabelle32(lo[1]), lo2 = tabelle32(lo[2]), lo3 = tabelle32(lo[3]);
  const __m256i hi0 = tabelle32(hi[0]), hi1 = tabelle32(hi[1]), hi2 = tabelle32(hi[2]), hi3 = tabelle32(hi[3]);
  const __m256i null = _mm256_setzero_si256();
  for (; p < ende && s.size() - p >= 35; p += 32) {
    __m256i g = _mm256_and_si256(
        _mm256_and_si256(nachschlagen32(b + p, lo0, hi0), nachschlagen32(b + p + 1, lo1, hi1)),
        _mm256_and_si256(nachschlagen32(b + p + 2, lo2, hi2), nachschlagen32(b + p + 3, lo3, hi3)));
    auto lanes = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(g, null)));
    if (!lanes) continue;
    if (ende - p < 32) lanes &= (std::uint32_t{1} << (ende - p)) - 1;
    std::uint8_t bits[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits), g);
    for (; lanes; lanes &= lanes - 1) {
      unsigned j = static_cast<unsigned>(__builtin_ctz(lanes));
      stellen[anzahl] = static_cast<std::uint16_t>(p - start + j);
      gruppen[anzahl++] = bits[j];
    }
  }
  _mm256_zeroupper();
  return p;
}

}  // namespace

void TextGruppe::findeAvx2(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const {
  // A stretch at a time: its candidates are gathered, then compared.
  constexpr std::size_t strecke = 4096;
  std::uint16_t stellen[strecke];
  std::uint8_t gruppen[strecke];
  std::size_t p = von;
  while (p < bis) {
    std::size_t ende = std::min(bis, p + strecke), anzahl = 0;
    std::size_t weiter = kandidaten32(s, p, ende, lo_, hi_, stellen, gruppen, anzahl);
    for (std::size_t k = 0; k < anzahl; ++k) pruefe(s, p + stellen[k], gruppen[k], aus);
    if (weiter < ende) {
      // Too near the end of s for a wide step.
      findeSsse3(s, weiter, bis, aus);
      return;
    }
    p = ende;
  }
}

__attribute__((target("ssse3"))) void TextGruppe::findeSsse3(std::string_view s, std::size_t von, std::size_t bis,
                                                             std::vector<Treffer>& aus) const {
  const char* b = s.data();
  auto tabelle = [](const std::array<std::uint8_t, 16>& t) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t.data()));
  };
  const __m128i lo0 = tabelle(lo_[0]), lo1 = tabelle(lo_[1]), lo2 = tabelle(lo_[2]), lo3 = tabelle(lo_[3]);
  const __m128i hi0 = tabelle(hi_[0]), hi1 = tabelle(hi_[1]), hi2 = tabelle(hi_[2]), hi3 = tabelle(hi_[3]);
  const __m128i null = _mm_setzero_si128();
  std::size_t p = von;
  // The groups that may begin at each of the 16 positions from p: byte k of
  // a text is looked up in the 16 bytes loaded k further on, which must lie
  // inside s.
  for (; p < bis && s.size() - p >= 19; p += 16) {
    __m128i g = _mm_and_si128(_mm_and_si128(nachschlagen(b + p, lo0, hi0), nachschlagen(b + p + 1, lo1, hi1)),
                              _mm_and_si128(nachschlagen(b + p + 2, lo2, hi2), nachschlagen(b + p + 3, lo3, hi3)));
    unsigned lanes = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(g, null))) & 0xFFFFu;
    if (!lanes) continue;
    if (bis - p < 16) lanes &= (1u << (bis - p)) - 1;
    alignas(16) std::uint8_t bits[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), g);
    for (; lanes; lanes &= lanes - 1) {
      unsigned j = static_cast<unsigned>(__builtin_ctz(lanes));
      pruefe(s, p + j, bits[j], aus);
    }
  }
  // The last few positions of s, one by one.
  for (; p < bis; ++p) pruefe(s, p, 0xFFu, aus);
}
#else
void TextGruppe::findeSsse3(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const {
  findeEinfach(s, von, bis, aus);
}
void TextGruppe::findeAvx2(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const {
  findeEinfach(s, von, bis, aus);
}
#endif

}  // namespace quorva
