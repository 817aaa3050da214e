#pragma once
// What every fuzz program shares: a private folder per process that stands in
// for home, data and temporary folders (nothing the readers write lands in the
// user's folders), a copy of the sample OBS set-up, and a reader that splits an
// input into parts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::fuzz {

namespace fs = std::filesystem;

// Stops the run with a message libFuzzer reports as a finding.
[[noreturn]] inline void befund(std::string_view was) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(was.size()), was.data());
  std::abort();
}

// The private folder of this process; made on first use, removed at exit
// (held past the destruction of statics, for the exit handler).
inline const std::string& wurzel() {
  static const std::string& pfad = *new std::string([] {
    std::string vorlage = (fs::temp_directory_path() / "quorva-fuzz-XXXXXX").string();
    if (!mkdtemp(vorlage.data())) befund("mkdtemp failed");
    fs::path w = vorlage;
    for (const char* name : {"heim", "tmp", "config", "cache"}) fs::create_directories(w / name);
    setenv("HOME", (w / "heim").c_str(), 1);
    setenv("TMPDIR", (w / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (w / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (w / "cache").c_str(), 1);
    setenv("RIREVEDUD_SICHERUNGEN", (w / "sicherungen").c_str(), 1);
    // No PC facts, no PATH tools: the readers run on the input alone.
    unsetenv("RIREVEDUD_SYSTEM_JSON");
    setenv("PATH", (w / "leer").c_str(), 1);
    // The sample set-up (a copy: the examination may write beside it).
    std::error_code ec;
    fs::copy(fs::path(QUORVA_QUELLE) / "samples" / "obs-studio", w / "obs-studio", fs::copy_options::recursive, ec);
    if (ec) befund("cannot copy samples/obs-studio: " + ec.message());
    setenv("RIREVEDUD_ORDNER", (w / "obs-studio").c_str(), 1);
    std::atexit([] {
      std::error_code e;
      fs::remove_all(wurzel(), e);
    });
    return vorlage;
  }());
  return pfad;
}

// Takes the input apart: a byte for small choices, and pieces separated by
// a line of its own "\n--\n" (so that seeds stay readable), the last piece
// being the rest.
struct Eingabe {
  std::string_view rest;

  Eingabe(const std::uint8_t* d, std::size_t n) : rest(reinterpret_cast<const char*>(d), n) {}
  std::uint8_t byte() {
    if (rest.empty()) return 0;
    auto b = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    return b;
  }
  std::string_view stueck() {
    auto p = rest.find("\n--\n");
    std::string_view s = rest.substr(0, p);
    rest = p == std::string_view::npos ? std::string_view() : rest.substr(p + 4);
    return s;
  }
};

// Both languages the texts come in, chosen by the input's length so that a
// seed keeps all its bytes.
inline void sprache(std::size_t n) { setzeSpracheWert(n & 1 ? "en" : "de"); }

}  // namespace quorva::fuzz
