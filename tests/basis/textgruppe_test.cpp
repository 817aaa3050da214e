#include "basis/textgruppe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace quorva {
namespace {

using Treffer = TextGruppe::Treffer;

using Text = TextGruppe::Text;

char klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every place of every text, the slow way.
std::vector<Treffer> vonHand(const std::vector<Text>& texte, std::string_view s, std::size_t von, std::size_t bis) {
  std::vector<Treffer> aus;
  for (std::size_t p = von; p < std::min(bis, s.size()); ++p)
    for (std::uint32_t i = 0; i < texte.size(); ++i) {
      std::string_view t = texte[i].text, da = s.substr(p, t.size());
      if (da.size() == t.size() && std::ranges::equal(da, t, [&](char a, char b) {
            return texte[i].gleichGross ? klein(a) == klein(b) : a == b;
          }))
        aus.push_back({p, i});
    }
  return aus;
}

std::vector<Treffer> gefunden(const TextGruppe& g, std::string_view s, std::size_t von, std::size_t bis) {
  std::vector<Treffer> aus{{999, 99}};  // what was in the list stays in front
  g.finde(s, von, bis, aus);
  EXPECT_EQ(aus.front(), (Treffer{999, 99}));
  aus.erase(aus.begin());
  EXPECT_TRUE(std::is_sorted(aus.begin(), aus.end(), [](auto& a, auto& b) { return a.pos < b.pos; }));
  // Texts at the same place may come in any order.
  std::sort(aus.begin(), aus.end(), [](auto& a, auto& b) { return a.pos < b.pos || (a.pos == b.pos && a.text < b.text); });
  return aus;
}

// The texts the log pass looks for, and some that share their beginnings,
// lie inside one another or begin at the same place; some in either case,
// also beside the same text in its one case, and longer than the sixteen
// bytes compared at once.
const std::vector<Text> logTexte{
    "CPU Name: ", "Physical Memory: ", "Driver Version: ", "HAGS Status:", "Game Mode: ", "Running as administrator: ",
    "samples per sec: ", "frames due to", "video settings reset:", "fps:", "base resolution:", "Physical Cores: ",
    "Windows Version: ", "OBS ", "Preparing enhanced broadcasting stream", "multitrack video", "Adapter ",
    "Source ID '", "Module '", "MP: Failed to open media: '", "settings", "milliseconds of audio buffering",
    "aaa", "aab", "aaaa", "set", "\r\n\r", "fps:fps:", {"nvafx", true}, {"NVIDIA Audio", true},
    {"Error - '(null)'", true}, {"Settings", true}, {"obs ", true}, {"[z@`{]", true}, {"Adapter 0: NVIDIA GeForce", true}};

// t with the case of its letters (in either case) chosen at random.
std::string irgendwie(const Text& t, std::mt19937& zufall) {
  std::string aus(t.text);
  if (t.gleichGross)
    for (char& c : aus)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(zufall() % 2 ? c | 0x20 : c & ~0x20);
  return aus;
}

TEST(TextGruppe, JedeStelleWieVonHand) {
  std::mt19937 zufall(11);
  // Bytes of the texts, so that they and their near misses are frequent,
  // and bytes with the high bit (the tables split each byte in two halves).
  std::string alphabet;
  for (const Text& t : logTexte) alphabet += irgendwie(t, zufall);
  alphabet += std::string("\xC3\xA4\xFF\x80\x00\t\n", 7);
  for (auto weg : {TextGruppe::Weg::breitester, TextGruppe::Weg::ssse3, TextGruppe::Weg::einfach}) {
    TextGruppe g(logTexte, weg);
    for (int runde = 0; runde < 400; ++runde) {
      std::string s;
      // Now and then longer than a stretch of the wide search.
      std::size_t n = runde % 50 == 0 ? 9000 + zufall() % 200 : zufall() % 300;
      while (s.size() < n) {
        if (zufall() % 4 == 0)
          s += irgendwie(logTexte[zufall() % logTexte.size()], zufall);
        else
          s += alphabet[zufall() % alphabet.size()];
      }
      std::size_t von = s.empty() ? 0 : zufall() % (s.size() + 1), bis = von + zufall() % (s.size() + 20);
      EXPECT_EQ(gefunden(g, s, von, bis), vonHand(logTexte, s, von, bis))
          << static_cast<int>(g.weg()) << " von " << von << " bis " << bis << " in " << s.size();
    }
  }
}

TEST(TextGruppe, AmEndeUndAnDenGrenzen) {
  // A text that ends in the very last byte, or would run past it; places at
  // and around the given range's ends.
  TextGruppe g(logTexte);
  for (std::size_t n = 0; n < 40; ++n) {
    std::string s(n, '-');
    s += "fps:";
    EXPECT_EQ(gefunden(g, s, 0, s.size()), (std::vector<Treffer>{{n, 9}})) << n;
    EXPECT_TRUE(gefunden(g, std::string_view(s).substr(0, s.size() - 1), 0, s.size()).empty()) << n;
    EXPECT_TRUE(gefunden(g, s, 0, n).empty()) << n;
    EXPECT_EQ(gefunden(g, s, n, n + 1), (std::vector<Treffer>{{n, 9}})) << n;
    EXPECT_TRUE(gefunden(g, s, n + 1, s.size()).empty()) << n;
  }
}

TEST(TextGruppe, GrossUndKleinGleichNurWoGewuenscht) {
  // Only ASCII letters fold: "@" and "`", "[" and "{" differ by the same bit
  // as "A" and "a", and stay apart.
  const std::vector<Text> texte{{"nvafx", true}, "fps:", {"a[@]", true}};
  struct Fall {
    std::string_view s;
    std::vector<Treffer> treffer;
  };
  const Fall faelle[] = {
      {"NVAFX nvafx NvAfX", {{0, 0}, {6, 0}, {12, 0}}},
      {"nvafy NVAF", {}},
      {"fps: FPS: Fps:", {{0, 1}}},
      {"A[@] a[@] a{@] a[`] \xC1[@]", {{0, 2}, {5, 2}}},
  };
  for (auto weg : {TextGruppe::Weg::breitester, TextGruppe::Weg::ssse3, TextGruppe::Weg::einfach}) {
    TextGruppe g(texte, weg);
    for (const Fall& f : faelle) {
      // Also far from the end, where the wide steps compare.
      std::string lang = std::string(f.s) + std::string(40, '-');
      EXPECT_EQ(gefunden(g, f.s, 0, f.s.size()), f.treffer) << f.s << " " << static_cast<int>(g.weg());
      EXPECT_EQ(gefunden(g, lang, 0, lang.size()), f.treffer) << f.s << " " << static_cast<int>(g.weg());
    }
  }
}

TEST(TextGruppe, FalscheTexteSindFehler) {
  EXPECT_THROW(TextGruppe({"ab"}), std::invalid_argument);
  EXPECT_THROW(TextGruppe(std::vector<Text>(65, "abc")), std::invalid_argument);
  EXPECT_THROW(TextGruppe({{"aB", true}}), std::invalid_argument);
  TextGruppe leer({});
  std::vector<Treffer> aus;
  leer.finde("irgendwas, lang genug fuer einen ganzen Block", 0, 100, aus);
  EXPECT_TRUE(aus.empty());
}

}  // namespace
}  // namespace quorva
