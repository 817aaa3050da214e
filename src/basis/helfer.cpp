#include "basis/helfer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorva {
namespace {

class Helfer {
 public:
  void mit(std::size_t helfer, const std::function<void()>& arbeit) {
    // A flag, not a lock: arbeit may call mitHelfern again on this same thread.
    if (helfer == 0 || besetzt_.exchange(true)) {
      arbeit();
      return;
    }
    {
      std::lock_guard l(m_);
      while (faeden_ < helfer) {
        try {
          std::thread([this] { warte(); }).detach();
          ++faeden_;
        } catch (const std::system_error&) {
          break;  // no thread to be had: fewer helpers
        }
      }
      auftrag_ = &arbeit;
      angebote_ = std::min(helfer, faeden_);
    }
    neu_.notify_all();
    std::exception_ptr fehler;
    try {
      arbeit();
    } catch (...) {
      fehler = std::current_exception();  // passed on once no helper uses arbeit any more
    }
    {
      std::unique_lock l(m_);
      // What no helper has taken yet is withdrawn: arbeit has run to its end
      // here, so there is nothing left for a late helper to do.
      angebote_ = 0;
      fertig_.wait(l, [this] { return laufend_ == 0; });
      auftrag_ = nullptr;
    }
    besetzt_ = false;
    if (fehler) std::rethrow_exception(fehler);
  }

 private:
  void warte() {
    std::unique_lock l(m_);
    for (;;) {
      neu_.wait(l, [this] { return angebote_ > 0; });
      --angebote_;
      ++laufend_;
      const std::function<void()>* a = auftrag_;
      l.unlock();
      (*a)();
      l.lock();
      if (--laufend_ == 0) fertig_.notify_one();
    }
  }

  std::atomic<bool> besetzt_{false};  // one caller's work at a time
  std::mutex m_;
  std::condition_variable neu_, fertig_;
  // Only counted: the threads are detached and wait for as long as the program runs.
  std::size_t faeden_ = 0;
  const std::function<void()>* auftrag_ = nullptr;
  std::size_t angebote_ = 0, laufend_ = 0;
};

}  // namespace

void mitHelfern(std::size_t helfer, const std::function<void()>& arbeit) {
  // Never destroyed: its threads wait until the program ends, and a pool torn
  // down while the program exits would have to wake and join them first.
  static Helfer& h = *new Helfer;
  h.mit(helfer, arbeit);
}

}  // namespace quorva
