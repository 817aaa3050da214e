#include "hilfe/umgebung.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorva::test {

namespace fs = std::filesystem;

TempOrdner::TempOrdner() {
  std::string vorlage = (fs::temp_directory_path() / "quorva-test-XXXXXX").string();
  if (!mkdtemp(vorlage.data())) throw std::runtime_error("mkdtemp");
  pfad_ = vorlage;
}

TempOrdner::~TempOrdner() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(pfad_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(pfad_, ec);
}

std::string TempOrdner::schreibe(const std::string& name, const std::string& inhalt) const {
  fs::path p = fs::path(pfad_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << inhalt;
  return p.string();
}

SetzeUmgebung::SetzeUmgebung(std::string name, const std::optional<std::string>& wert) : name_(std::move(name)) {
  if (const char* a = std::getenv(name_.c_str())) alt_ = a;
  if (wert) setenv(name_.c_str(), wert->c_str(), 1);
  else unsetenv(name_.c_str());
}

SetzeUmgebung::~SetzeUmgebung() {
  if (alt_) setenv(name_.c_str(), alt_->c_str(), 1);
  else unsetenv(name_.c_str());
}

std::string leseAlles(const std::string& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace quorva::test
