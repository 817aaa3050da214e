#pragma once
// Test helpers: a temporary folder removed at the end, and environment
// variables set for one test and restored afterwards.
#include <optional>
#include <string>
#include <vector>

// Skips the running test on Windows, saying why: what it needs exists only on
// Linux here (a real OBS, namespaces, POSIX modes, IANA time zones, links).
#ifdef _WIN32
#define QUORVA_NUR_LINUX(grund) GTEST_SKIP() << "only on Linux: " << (grund)
#else
#define QUORVA_NUR_LINUX(grund) static_cast<void>(0)
#endif

namespace quorva::test {

// Where the tests find their fixtures, the source tree and the built program. The paths live in one
// generated object instead of every test's compile command, so that a clone in another folder compiles
// the tests to the same objects and the compiler cache serves them.
extern const char* const fixturesOrdner;
extern const char* const quellOrdner;
extern const char* const programmDatei;
#define QUORVA_FIXTURES ::quorva::test::fixturesOrdner
#define QUORVA_QUELLE ::quorva::test::quellOrdner
#define QUORVA_PROGRAMM ::quorva::test::programmDatei

// The variable the program takes the user's home folder from; a test that
// moves the home sets this one.
#ifdef _WIN32
inline constexpr const char* heimVariable = "USERPROFILE";
#else
inline constexpr const char* heimVariable = "HOME";
#endif

class TempOrdner {
 public:
  TempOrdner();
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  const std::string& pfad() const { return pfad_; }
  // The path of name below the folder, written with the system's separator.
  std::string operator/(const std::string& name) const;
  // Writes a file below the folder (creating folders) and returns its path.
  std::string schreibe(const std::string& name, const std::string& inhalt) const;

 private:
  std::string pfad_;
};

class SetzeUmgebung {
 public:
  SetzeUmgebung(std::string name, const std::optional<std::string>& wert);  // nullopt = unset
  ~SetzeUmgebung();
  SetzeUmgebung(const SetzeUmgebung&) = delete;
  SetzeUmgebung& operator=(const SetzeUmgebung&) = delete;

 private:
  std::string name_;
  std::optional<std::string> alt_;
};

std::string leseAlles(const std::string& pfad);

// The path of a file below tests/fixtures ("live/Live.json").
std::string fixtur(const std::string& relativ);

}  // namespace quorva::test
