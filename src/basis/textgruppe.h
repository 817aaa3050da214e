#pragma once
// Every place of a few dozen fixed texts in one pass over the bytes, instead
// of one pass per text. A log of many megabytes is read for about twenty
// texts; searched one by one, those passes are most of the examination's time.
//
// On processors with AVX2 or SSSE3 (chosen at run time, so the program still
// starts on those without) 32 or 16 start positions are tested at once for all texts:
// the texts are sorted into eight groups, and for each of the first four
// bytes two table lookups (its low and its high four bits) tell which groups
// may begin there. Only those positions are compared in full. Elsewhere each
// text is searched on its own with findeText.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class TextGruppe {
 public:
  struct Treffer {
    std::size_t pos;     // where the text begins
    std::uint32_t text;  // its index in the list given to the constructor
    bool operator==(const Treffer&) const = default;
  };

  // How the places are found: the widest the processor has, or at most
  // SSSE3, or text by text (to compare all ways in tests).
  enum class Weg { breitester, ssse3, einfach };

  // One text looked for. gleichGross: its ASCII letters are found in upper
  // and lower case alike ("nvafx" also as "NVAFX" and "NvAFX").
  struct Text {
    Text(std::string_view t, bool g = false) : text(t), gleichGross(g) {}
    Text(const char* t) : text(t) {}
    std::string_view text;
    bool gleichGross = false;
  };

  // texte: at most 64, each at least 3 bytes long.
  explicit TextGruppe(std::vector<Text> texte, Weg weg = Weg::breitester);
  // The way taken (the one asked for or a narrower one the processor has).
  Weg weg() const { return weg_; }

  // Appends to aus every place p in [von, bis) where a text begins and lies
  // wholly inside s, ordered by p (texts beginning at the same place in any
  // order).
  void finde(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const;

  std::size_t anzahl() const { return texte_.size(); }

 private:
  void findeEinfach(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const;
  void findeSsse3(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const;
  void findeAvx2(std::string_view s, std::size_t von, std::size_t bis, std::vector<Treffer>& aus) const;
  // The texts that may begin at p when the group bits say so; appended when they do.
  void pruefe(std::string_view s, std::size_t p, unsigned gruppen, std::vector<Treffer>& aus) const;

  // Each text as given, or with its letters in lower case when it is found in either.
  std::vector<std::string> texte_;
  // The first sixteen bytes of each text in two words (fewer for shorter
  // ones, the rest of the masks zero): a place is compared with them without
  // a call to memcmp, which only longer texts need for their rest. klein has
  // the lower-case bit (0x20) of each letter of a text found in either case:
  // a byte with it set is its letter in lower case.
  struct Anfang {
    std::array<std::uint64_t, 2> wert{}, maske{}, klein{};
    bool gleichGross = false;
  };
  std::vector<Anfang> anfang_;
  std::array<std::vector<std::uint32_t>, 8> gruppe_;  // the texts of each group
  // For byte k (0..3) of a text: bit g of lo[k][n] is set when a text of group
  // g has a byte there whose low four bits are n (or is shorter than k + 1);
  // hi likewise for the high bits.
  alignas(16) std::array<std::array<std::uint8_t, 16>, 4> lo_{}, hi_{};
  Weg weg_ = Weg::einfach;
};

}  // namespace quorva
