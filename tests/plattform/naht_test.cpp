// What differs between the systems lives behind the platform seam: outside
// src/plattform no source file asks the compiler which system it builds for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hilfe/umgebung.h"

namespace {

namespace fs = std::filesystem;

// Walks the whole src tree and gathers matching lines first, so a failure lists them together as
// path:line: text.
TEST(Naht, SystemweichenNurUnterPlattform) {
  const fs::path quelle = fs::path(QUORVA_QUELLE) / "src";
  const fs::path plattform = quelle / "plattform";
  // The match is tied to a directive at the start of a line, blanks around "#" allowed. "#  if
  // defined(_WIN32)" counts, while a comment or string that names _WIN32 does not.
  const std::regex weiche(R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__|_MSC_VER|__linux__|__unix__|__APPLE__)\b)");
  std::vector<std::string> funde;
  int dateien = 0;
  for (auto it = fs::recursive_directory_iterator(quelle); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == plattform) {
      // The continue alone would skip just the folder's own entry; this call keeps the iterator
      // from descending into it.
      it.disable_recursion_pending();
      continue;
    }
    const auto endung = it->path().extension();
    if (!it->is_regular_file() || (endung != ".cpp" && endung != ".h")) continue;
    ++dateien;
    std::ifstream ein(it->path());
    std::string zeile;
    for (int nr = 1; std::getline(ein, zeile); ++nr)
      if (std::regex_search(zeile, weiche))
        funde.push_back(fs::relative(it->path(), quelle).generic_string() + ":" + std::to_string(nr) + ": " + zeile);
  }
  // A walk that read almost nothing would find no match either, so an empty list counts only with
  // more than 50 files read.
  EXPECT_GT(dateien, 50) << "the sources were not found under " << quelle;
  std::ostringstream text;
  for (const auto& f : funde) text << f << "\n";
  EXPECT_TRUE(funde.empty()) << text.str();
}

}  // namespace
