/*
 * Reads the time and sleeps through functions that can be swapped out. The three entry points copy
 * their replacement under mu and run it after the lock is gone, or use the standard library when
 * that member is empty. TestUhr installs replacements for all three, which share testJetzt and
 * testStetig under testMu.
 */
#include "basis/uhr.h"

#include <mutex>
#include <thread>

namespace quorva::uhr {

namespace {
std::mutex mu;
Ersatz ersatz;

// The test clock: one shared offset from a fixed start.
std::mutex testMu;
Zeit testJetzt;
std::chrono::steady_clock::time_point testStetig;
}  // namespace

Zeit jetzt() {
  std::function<Zeit()> f;
  {
    std::lock_guard l(mu);
    f = ersatz.jetzt;
  }
  return f ? f() : std::chrono::system_clock::now();
}

void schlafe(Dauer d) {
  std::function<void(Dauer)> f;
  {
    // Held only for the copy: a sleep under mu would stall other threads that ask for the time.
    std::lock_guard l(mu);
    f = ersatz.schlafe;
  }
  if (f) f(d);
  else std::this_thread::sleep_for(d);
}

std::chrono::steady_clock::time_point stetig() {
  std::function<std::chrono::steady_clock::time_point()> f;
  {
    std::lock_guard l(mu);
    f = ersatz.stetig;
  }
  return f ? f() : std::chrono::steady_clock::now();
}

void ersetze(Ersatz e) {
  std::lock_guard l(mu);
  ersatz = std::move(e);
}

TestUhr::TestUhr() {
  {
    std::lock_guard l(testMu);
    testJetzt = std::chrono::system_clock::now();
    testStetig = std::chrono::steady_clock::now();
  }
  ersetze({.jetzt = [] { std::lock_guard l(testMu); return testJetzt; },
           .schlafe = [](Dauer d) {
             // Returns at once and moves both readings by d, so wall time and measured durations
             // stay in step.
             std::lock_guard l(testMu);
             testJetzt += d;
             testStetig += d;
           },
           .stetig = [] { std::lock_guard l(testMu); return testStetig; }});
}

TestUhr::~TestUhr() { ersetze({}); }

void TestUhr::weiter(Dauer d) {
  std::lock_guard l(testMu);
  testJetzt += d;
  testStetig += d;
}

Zeit TestUhr::jetzt() const {
  std::lock_guard l(testMu);
  return testJetzt;
}

}  // namespace quorva::uhr
