/*
 * Writes and reads test files as raw bytes, so that line ends and byte order marks can be compared
 * exactly.
 */
#pragma once
// Small helpers of the OBS-file tests: whole-file I/O and the fixtures.
#include "hilfe/umgebung.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorva::obs::test {

using quorva::test::TempOrdner;
using quorva::test::SetzeUmgebung;

namespace fs = std::filesystem;

// Creates missing parent folders and replaces old content.
inline void schreibe(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o << bytes;
}

// A missing file reads as an empty string, not as an error.
inline std::string lies(const fs::path& p) {
  std::ifstream i(p, std::ios::binary);
  std::ostringstream s;
  s << i.rdbuf();
  return s.str();
}

inline std::string fixture(const std::string& name) { return lies(fs::path(QUORVA_FIXTURES) / "obs" / name); }

}  // namespace quorva::obs::test
