#pragma once
// Test helpers: a temporary folder removed at the end, and environment
// variables set for one test and restored afterwards.
#include <optional>
#include <string>
#include <vector>

namespace quorva::test {

class TempOrdner {
 public:
  TempOrdner();
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  const std::string& pfad() const { return pfad_; }
  std::string operator/(const std::string& name) const { return pfad_ + "/" + name; }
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

}  // namespace quorva::test
