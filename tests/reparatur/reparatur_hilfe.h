#pragma once
// Helpers of the repair tests: fixtures of tests/fixtures/reparatur and
// golden comparisons of saved collections.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "hilfe/umgebung.h"
#include "obs/sammlung.h"

namespace quorva::reparatur::test {

inline std::string fixturePfad(const std::string& name) {
  return std::string(QUORVA_FIXTURES) + "/reparatur/" + name;
}
inline std::string fixture(const std::string& name) { return quorva::test::leseAlles(fixturePfad(name)); }

inline obs::Sammlung ladeSammlung(const std::string& name = "vorher.json") {
  auto s = obs::SammlungAusText(fixturePfad(name), fixture(name));
  EXPECT_TRUE(s.has_value());
  return s ? std::move(*s) : obs::Sammlung{};
}

// New UUIDs are random; they are compared as a placeholder.
inline std::string ohneNeueUuids(std::string text) {
  static const std::regex v4("\"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\"");
  std::string aus;
  std::sregex_iterator it(text.begin(), text.end(), v4), ende;
  std::size_t pos = 0;
  for (; it != ende; ++it) {
    std::string t = it->str();
    if (t.starts_with("\"00000000-0000-4000-8000-")) continue;  // the fixtures' own ids
    aus += text.substr(pos, it->position() - pos) + "\"NEUE-UUID\"";
    pos = it->position() + it->length();
  }
  return aus + text.substr(pos);
}

// Compares the collection's saved text with a golden file. A missing golden
// file fails and leaves the actual text beside the build for review.
inline void vergleicheGolden(const obs::Sammlung& s, const std::string& golden) {
  std::string ist = ohneNeueUuids(obs::sammlungText(s.Daten));
  if (!std::filesystem::exists(fixturePfad(golden))) {
    std::ofstream(std::filesystem::temp_directory_path() / golden, std::ios::binary) << ist;
    FAIL() << "golden file missing: " << golden;
  }
  EXPECT_EQ(ist, fixture(golden)) << golden;
}

}  // namespace quorva::reparatur::test
