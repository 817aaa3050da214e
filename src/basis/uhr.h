#pragma once
// Clock and sleeping. Everything that waits or measures goes through here, so
// tests replace both and run idle rules and live measurements in milliseconds.
#include <chrono>
#include <functional>

namespace quorva::uhr {

using Zeit = std::chrono::system_clock::time_point;
using Dauer = std::chrono::milliseconds;

Zeit jetzt();
void schlafe(Dauer d);
// A monotonic reading for measuring durations.
std::chrono::steady_clock::time_point stetig();

struct Ersatz {
  std::function<Zeit()> jetzt;
  std::function<void(Dauer)> schlafe;
  std::function<std::chrono::steady_clock::time_point()> stetig;
};
// Replaces the clock (empty members keep the real one); an empty Ersatz restores it.
void ersetze(Ersatz e);

// A clock for tests: time moves only when someone sleeps or calls weiter.
struct TestUhr {
  TestUhr();
  ~TestUhr();
  void weiter(Dauer d);
  Zeit jetzt() const;
};

}  // namespace quorva::uhr
