// Time of each step of examining a handed-in log, on a log file named on the
// command line (bench/ansehen_datei.py writes real-looking ones). With
// --kern, only the examination core (the one pass over the log and the
// checks, as the handed-in-log route runs them), the best of five runs; with
// --profil, the one pass alone twenty times over (for perf record).
// Prints figures; never fails a test run.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "analyse/kontext.h"
#include "analyse/log.h"
#include "analyse/setup.h"

int main(int argc, char** argv) {
  using namespace quorva;
  using Uhr = std::chrono::steady_clock;
  const std::string_view art = argc >= 3 ? argv[1] : "";
  const bool nurKern = art == "--kern";
  if (argc < 2 || (argc >= 3 && !nurKern && art != "--profil")) {
    std::puts("usage: bench_log_teile [--kern | --profil] <log file>");
    return 0;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (art == "--profil") {
    analyse::LogBloecke b;
    for (int i = 0; i < 20; ++i) (void)analyse::leseLogWerte(log, &b);
    return 0;
  }
  if (nurKern) {
    // Wall time, and the processor time of this process: on a shared machine
    // the second shows the work itself when other programs hold the cores.
    double beste = 0, besteCpu = 0;
    for (int i = 0; i < 5; ++i) {
      obs::OBS o;
      o.LogInhalt = log;  // the copy stands for the received body and is not timed
      o.Ansicht = true;
      auto t = Uhr::now();
      std::clock_t c = std::clock();
      auto e = analyse::Untersuche(std::move(o), nullptr);
      double cpu = 1000.0 * static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC;
      double ms = std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
      if (i == 0 || ms < beste) beste = ms;
      if (i == 0 || cpu < besteCpu) besteCpu = cpu;
    }
    std::printf("kern %.1f ms\nkern-cpu %.1f ms\n", beste, besteCpu);
    return 0;
  }
  auto miss = [](const char* name, auto&& f) {
    auto t = Uhr::now();
    f();
    std::printf("%-22s %8.1f ms\n", name, std::chrono::duration<double, std::milli>(Uhr::now() - t).count());
  };
  std::size_t n = 0;
  miss("leseLogWerte", [&] { (void)analyse::leseLogWerte(log, nullptr); });
  miss("lines", [&] { analyse::jedeZeile(log, [&](std::string_view) { return ++n, true; }); });
  for (std::size_t teile : {1, 2, 4, 8, 16}) {
    char name[40];
    std::snprintf(name, sizeof name, "leseLogWerte %zu parts", teile);
    analyse::LogBloecke b;
    miss(name, [&] { (void)analyse::leseLogWerte(log, &b, teile); });
  }
  miss("leseLogBloecke", [&] { (void)analyse::leseLogBloecke(log); });
  miss("alleVerluste", [&] { (void)analyse::alleVerluste(log); });
  miss("leseEncoder", [&] { (void)analyse::leseEncoder(log); });
  miss("leinwandFps", [&] { (void)analyse::leinwandFps(log); });
  miss("basisAufloesung", [&] {
    double b, h;
    (void)analyse::basisAufloesung(log, b, h);
  });
  miss("Untersuche (whole)", [&] {
    obs::OBS o;
    o.LogInhalt = log;
    o.Ansicht = true;
    (void)analyse::Untersuche(std::move(o), nullptr);
  });
  analyse::Kontext k;
  k.Log = log;
  k.fremderLog = true;
  k.OBS.Ansicht = true;
  miss("bereiteLogVor", [&] { analyse::bereiteLogVor(k); });
  for (const auto& zeile : analyse::pruefungen) {
    auto t = Uhr::now();
    (void)zeile.pruefung(k);
    double ms = std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
    if (ms >= 1) std::printf("  %-20.*s %8.1f ms\n", static_cast<int>(zeile.id.size()), zeile.id.data(), ms);
  }
  miss("Setup", [&] { (void)k.Setup(); });
  std::printf("%zu lines, %.1f MB\n", n, log.size() / 1e6);
}
