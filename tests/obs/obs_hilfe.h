#pragma once
// Small helpers of the OBS-file tests: a private temporary folder and whole-file I/O.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quorva::obs::test {

namespace fs = std::filesystem;

struct TempOrdner {
  fs::path pfad;
  TempOrdner() {
    std::random_device r;
    pfad = fs::temp_directory_path() / ("quorva-obs-" + std::to_string(r()) + std::to_string(r()));
    fs::create_directories(pfad);
  }
  ~TempOrdner() {
    std::error_code ec;
    fs::permissions(pfad, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(pfad, ec);
  }
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  fs::path operator/(const fs::path& p) const { return pfad / p; }
  std::string str() const { return pfad.string(); }
};

inline void schreibe(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o << bytes;
}

inline std::string lies(const fs::path& p) {
  std::ifstream i(p, std::ios::binary);
  std::ostringstream s;
  s << i.rdbuf();
  return s.str();
}

inline std::string fixture(const std::string& name) { return lies(fs::path(QUORVA_FIXTURES) / "obs" / name); }

}  // namespace quorva::obs::test
