#pragma once
// Small tools for the platform tests: a private temporary folder, environment
// variables that restore themselves, files, and waiting for something a child
// process does.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorva::testplattform {

namespace fs = std::filesystem;

class TempOrdner {
 public:
  TempOrdner() {
    std::string muster = (fs::temp_directory_path() / "quorva-plattform-XXXXXX").string();
    char* p = ::mkdtemp(muster.data());
    if (p) pfad_ = fs::canonical(p);
  }
  ~TempOrdner() {
    std::error_code ec;
    if (!pfad_.empty()) fs::remove_all(pfad_, ec);
  }
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  const fs::path& pfad() const { return pfad_; }
  std::string operator/(const std::string& name) const { return (pfad_ / name).string(); }

 private:
  fs::path pfad_;
};

// Sets (or with nullopt removes) one variable and puts the old value back.
class Umgebung {
 public:
  Umgebung(std::string name, std::optional<std::string> wert) : name_(std::move(name)) {
    if (const char* alt = std::getenv(name_.c_str())) alt_ = alt;
    if (wert) ::setenv(name_.c_str(), wert->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ~Umgebung() {
    if (alt_) ::setenv(name_.c_str(), alt_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  Umgebung(const Umgebung&) = delete;
  Umgebung& operator=(const Umgebung&) = delete;

 private:
  std::string name_;
  std::optional<std::string> alt_;
};

inline void schreibe(const std::string& pfad, const std::string& text, bool ausfuehrbar = false) {
  fs::create_directories(fs::path(pfad).parent_path());
  std::ofstream(pfad, std::ios::binary) << text;
  if (ausfuehrbar) ::chmod(pfad.c_str(), 0755);
}

inline std::string lese(const std::string& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<std::string> zeilen(const std::string& text) {
  std::vector<std::string> z;
  std::stringstream s(text);
  for (std::string zeile; std::getline(s, zeile);) z.push_back(zeile);
  return z;
}

// Polls until the condition holds or the time is up; true when it held.
inline bool warteBis(const std::function<bool()>& bedingung,
                     std::chrono::milliseconds grenze = std::chrono::seconds(10)) {
  auto ende = std::chrono::steady_clock::now() + grenze;
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bedingung();
}

// A copy of a system program under a name no other process has, so tests
// that find and end processes by name never touch anything else.
inline std::string eindeutigeKopie(const TempOrdner& ordner, const std::string& quelle, const std::string& vorsilbe) {
  std::string name = vorsilbe + std::to_string(::getpid());
  std::string ziel = ordner / name;
  fs::copy_file(quelle, ziel, fs::copy_options::overwrite_existing);
  ::chmod(ziel.c_str(), 0755);
  return ziel;
}

}  // namespace quorva::testplattform
