// Round trip of "GetStats" against a real OBS over obs-websocket on loopback:
// median and 99th percentile over 1,000 requests. Prints figures; never fails
// a test run. Target: median ≤ 1 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "hilfe/echtes_obs.h"
#include "live/ws.h"

int main() {
  using namespace quorva;
  if (!test::echtesObsDa()) {
    std::puts("obs or Xvfb not installed: nothing measured");
    return 0;
  }
  test::EchtesObs obs;
  if (auto r = obs.starte(); !r) {
    std::printf("OBS did not start: %s\n", r.error().text.c_str());
    return 0;
  }
  auto c = live::Verbinde(obs.konfigOrdner().string(), live::maskeKeine);
  if (!c) {
    std::printf("no connection: %s\n", c.error().text.c_str());
    return 0;
  }
  for (int i = 0; i < 50; ++i) (void)(*c)->Anfrage("GetStats");  // warm up
  std::vector<double> ms;
  int fehler = 0;
  for (int i = 0; i < 1000; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = (*c)->Anfrage("GetStats");
    auto t1 = std::chrono::steady_clock::now();
    if (!r) ++fehler;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("GetStats round trip over %zu requests: median %.3f ms, p99 %.3f ms, max %.3f ms, failed %d\n",
              ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), fehler);
  std::printf("target median <= 1 ms: %s\n", ms[ms.size() / 2] <= 1.0 ? "met" : "missed");
  return 0;
}
