#include "basis/helfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorva {
namespace {

// Shares out n indices as the log pass does: each run takes the next one.
struct Aufgabe {
  explicit Aufgabe(std::size_t n) : erledigt(n) {}
  std::vector<std::atomic<int>> erledigt;
  std::atomic<std::size_t> naechster{0};
  std::function<void()> arbeit() {
    return [this] {
      for (std::size_t i; (i = naechster.fetch_add(1)) < erledigt.size();) ++erledigt[i];
    };
  }
  bool jedeEinmal() const {
    for (const auto& e : erledigt)
      if (e != 1) return false;
    return true;
  }
};

TEST(Helfer, JedeArbeitGenauEinmalMitJederZahlVonHelfern) {
  for (std::size_t helfer : {0u, 1u, 3u, 7u, 16u})
    for (int runde = 0; runde < 50; ++runde) {
      Aufgabe a(40);
      mitHelfern(helfer, a.arbeit());
      ASSERT_TRUE(a.jedeEinmal()) << helfer << " helpers, round " << runde;
    }
}

// Waits (yielding) until bedingung holds, at most five seconds; whether it held.
template <class F>
bool warteBis(F bedingung) {
  auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!bedingung() && std::chrono::steady_clock::now() < bis) std::this_thread::yield();
  return bedingung();
}

// Whether helpers join in: each run waits until a second thread has begun,
// which without helpers would take the full five seconds and fail.
bool helferKommen() {
  std::mutex m;
  std::set<std::thread::id> faeden;
  std::atomic<bool> zwei{false};
  mitHelfern(3, [&] {
    {
      std::lock_guard l(m);
      faeden.insert(std::this_thread::get_id());
      if (faeden.size() >= 2) zwei = true;
    }
    warteBis([&] { return zwei.load(); });
  });
  return zwei;
}

TEST(Helfer, HelferKommenWirklichDazu) { EXPECT_TRUE(helferKommen()); }

TEST(Helfer, KehrtErstZurueckWennJederLaufFertigIst) {
  // The caller's own run ends as soon as a helper has begun; the helpers
  // take longer. Their runs are waited for all the same.
  for (int runde = 0; runde < 10; ++runde) {
    std::atomic<int> begonnen{0}, beendet{0};
    const auto ich = std::this_thread::get_id();
    mitHelfern(4, [&] {
      ++begonnen;
      if (std::this_thread::get_id() == ich)
        warteBis([&] { return begonnen >= 2; });
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++beendet;
    });
    EXPECT_GE(begonnen.load(), 2) << "round " << runde;
    EXPECT_EQ(begonnen.load(), beendet.load()) << "round " << runde;
  }
}

TEST(Helfer, FehlerDesAufrufersErstNachDenHelfern) {
  // The caller's run throws while a helper is still at work: the helper still
  // uses arbeit and what it refers to, so the error comes only after it.
  std::atomic<int> begonnen{0}, beendet{0};
  const auto ich = std::this_thread::get_id();
  EXPECT_THROW(mitHelfern(2,
                          [&] {
                            ++begonnen;
                            if (std::this_thread::get_id() == ich) {
                              warteBis([&] { return begonnen >= 2; });
                              throw std::runtime_error("kaputt");
                            }
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            ++beendet;
                          }),
               std::runtime_error);
  EXPECT_GE(begonnen.load(), 2);
  EXPECT_EQ(beendet.load(), begonnen.load() - 1);
  // And the helpers are there for the next caller.
  Aufgabe a(100);
  mitHelfern(3, a.arbeit());
  EXPECT_TRUE(a.jedeEinmal());
  EXPECT_TRUE(helferKommen());
}

TEST(Helfer, MehrereAufruferUndAufrufInnerhalb) {
  // Callers on several threads at once, and work that shares out work itself:
  // everything is done, and nothing waits for ever.
  std::vector<std::thread> aufrufer;
  std::atomic<bool> alleRichtig{true};
  for (int t = 0; t < 4; ++t)
    aufrufer.emplace_back([&] {
      for (int runde = 0; runde < 100; ++runde) {
        Aufgabe aussen(8);
        std::atomic<std::size_t> naechster{0};
        std::vector<std::atomic<bool>> innenRichtig(8);
        mitHelfern(3, [&] {
          for (std::size_t i; (i = naechster.fetch_add(1)) < 8;) {
            Aufgabe innen(5);
            mitHelfern(2, innen.arbeit());
            innenRichtig[i] = innen.jedeEinmal();
            ++aussen.erledigt[i];
          }
        });
        bool ok = aussen.jedeEinmal();
        for (const auto& r : innenRichtig) ok = ok && r;
        if (!ok) alleRichtig = false;
      }
    });
  for (auto& t : aufrufer) t.join();
  EXPECT_TRUE(alleRichtig);
}

}  // namespace
}  // namespace quorva
