// How close the upload measurement comes to the real rate: a loopback
// endpoint reads request bodies at a fixed rate shared by all connections
// (5, 20 and 50 Mbit/s, or the rates named on the command line), and the
// program's measurement (5 seconds, 4 workers) runs against it. Prints
// measured / real per rate; 0.9 to 1.1 is the aim. Never fails a test run.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analyse/uploadcheck.h"
#include "hilfe/testserver.h"

namespace {

using Uhr = std::chrono::steady_clock;

// Hands out reading time so that all connections together never read faster
// than the rate.
class Drossel {
 public:
  explicit Drossel(double bitProSekunde) : bitProSekunde_(bitProSekunde) {}
  void nimm(std::size_t bytes) {
    Uhr::time_point bis;
    {
      std::lock_guard l(mu_);
      auto jetzt = Uhr::now();
      if (naechste_ < jetzt) naechste_ = jetzt;
      naechste_ += std::chrono::duration_cast<Uhr::duration>(
          std::chrono::duration<double>(static_cast<double>(bytes) * 8.0 / bitProSekunde_));
      bis = naechste_;
    }
    std::this_thread::sleep_until(bis);
  }

 private:
  std::mutex mu_;
  double bitProSekunde_;
  Uhr::time_point naechste_{};
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quorva;
  std::vector<double> raten;
  for (int i = 1; i < argc; ++i) raten.push_back(std::atof(argv[i]));
  if (raten.empty()) raten = {5, 20, 50};
  std::printf("%-10s %12s %12s %8s\n", "Mbit/s", "measured", "real", "ratio");
  for (double mbit : raten) {
    if (mbit <= 0) continue;
    Drossel drossel(mbit * 1'000'000);
    test::TestServer srv;
    srv.s.Post("/api/uploadtest",
               [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& leser) {
                 leser([&](const char*, std::size_t n) {
                   drossel.nimm(n);
                   return true;
                 });
                 res.set_content("ok", "text/plain");
               });
    auto start = Uhr::now();
    auto r = analyse::messeUploadGegen(srv.url("/api/uploadtest"), std::chrono::seconds(5), 4);
    double sekunden = std::chrono::duration<double>(Uhr::now() - start).count();
    if (!r) {
      std::printf("%-10.0f failed: %s\n", mbit, r.error().text.c_str());
      continue;
    }
    double real = mbit * 1000;
    std::printf("%-10.0f %9lld kbit %9.0f kbit %8.3f   (%.1f s)\n", mbit, *r, real, static_cast<double>(*r) / real,
                sekunden);
  }
  return 0;
}
