#include "hilfe/umgebung.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::test {

namespace fs = std::filesystem;

namespace {

// Every test starts in German, the process language the program starts with,
// whatever the test before it in the same process switched to: which tests
// share a process depends on how the run is split.
struct SpracheZuruecksetzen : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { setzeSpracheWert("de"); }
};
const bool spracheZuruecksetzen = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SpracheZuruecksetzen);
  return true;
}();

// Sets or (nullopt) removes a variable of this process, for the C runtime and
// the system alike.
void setze(const std::string& name, const std::optional<std::string>& wert) {
#ifdef _WIN32
  // The wide form: names and values are UTF-8 here, not the ANSI code page.
  _wputenv_s(zuPfad(name).c_str(), wert ? zuPfad(*wert).c_str() : L"");
#else
  if (wert) setenv(name.c_str(), wert->c_str(), 1);
  else unsetenv(name.c_str());
#endif
}

}  // namespace

TempOrdner::TempOrdner() {
  std::random_device zufall;
  for (int versuch = 0; versuch < 100 && pfad_.empty(); ++versuch) {
    fs::path p = fs::temp_directory_path() / ("quorva-test-" + std::to_string(zufall()));
    if (fs::create_directory(p)) pfad_ = pfadText(p);
  }
  if (pfad_.empty()) throw std::runtime_error("no temporary folder");
  std::error_code ec;
  fs::permissions(zuPfad(pfad_), fs::perms::owner_all, fs::perm_options::replace, ec);
}

std::string TempOrdner::operator/(const std::string& name) const {
  return pfadText((zuPfad(pfad_) / zuPfad(name)).make_preferred());
}

TempOrdner::~TempOrdner() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(zuPfad(pfad_), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(zuPfad(pfad_), ec);
}

std::string TempOrdner::schreibe(const std::string& name, const std::string& inhalt) const {
  fs::path p = zuPfad(*this / name);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << inhalt;
  return pfadText(p);
}

SetzeUmgebung::SetzeUmgebung(std::string name, const std::optional<std::string>& wert) : name_(std::move(name)) {
#ifdef _WIN32
  if (const wchar_t* a = _wgetenv(zuPfad(name_).c_str())) alt_ = pfadText(fs::path(a));
#else
  if (const char* a = std::getenv(name_.c_str())) alt_ = a;
#endif
  setze(name_, wert);
}

SetzeUmgebung::~SetzeUmgebung() {
  setze(name_, alt_);
}

std::string fixtur(const std::string& relativ) {
  return pfadText((fs::path(QUORVA_FIXTURES) / zuPfad(relativ)).make_preferred());
}

std::string leseAlles(const std::string& pfad) {
  std::ifstream in(zuPfad(pfad), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quorva::test
