// Downloads to disk: http::laden against `curl -o` on the same loopback
// server, 300 MiB (or the MiB named on the command line). Prints both times,
// their ratio (the aim: at most 1.2) and how much the peak resident memory
// grew during laden (the aim: at most 32 MiB, the body is streamed). Never
// fails a test run.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "basis/http.h"
#include "basis/pfad.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"

namespace {

using Uhr = std::chrono::steady_clock;

// Peak resident memory in KiB from /proc; -1 where the system has none.
long spitzeKiB() {
  std::ifstream s("/proc/self/status");
  std::string zeile;
  while (std::getline(s, zeile))
    if (zeile.starts_with("VmHWM:")) return std::atol(zeile.c_str() + 6);
  return -1;
}

// Starts the peak count afresh (Linux 4.0 and later).
void spitzeZuruecksetzen() { std::ofstream("/proc/self/clear_refs") << "5"; }

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace quorva;
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
  const std::string stueck(1 << 20, 'q');
  test::TestServer srv;
  srv.s.Get("/gross", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(mib << 20, "application/octet-stream",
                             [&](std::size_t versatz, std::size_t, httplib::DataSink& sink) {
                               std::size_t innen = versatz % stueck.size();
                               return sink.write(stueck.data() + innen, stueck.size() - innen);
                             });
  });
  test::TempOrdner t;
  const std::string url = srv.url("/gross");

  spitzeZuruecksetzen();
  long vorher = spitzeKiB();
  auto start = Uhr::now();
  auto r = http::laden(url, t / "laden.bin", {.zeitlimit = std::chrono::minutes(10), .maxBytes = (mib + 1) << 20});
  double unsere = sekunden(Uhr::now() - start);
  long nachher = spitzeKiB();
  if (!r) {
    std::printf("laden failed: %s\n", r.error().text.c_str());
    return 0;
  }
  std::error_code ec;
  std::printf("laden:   %zu MiB in %.2f s (%.0f MiB/s), file %ju bytes\n", mib, unsere, mib / unsere,
              static_cast<std::uintmax_t>(std::filesystem::file_size(zuPfad(t / "laden.bin"), ec)));
  if (vorher >= 0 && nachher >= 0)
    std::printf("         peak resident memory grew by %.1f MiB (aim: at most 32)\n", (nachher - vorher) / 1024.0);
  std::filesystem::remove(zuPfad(t / "laden.bin"), ec);

  start = Uhr::now();
  auto c = plattform::fuehreAus({.programm = "curl", .argumente = {"-s", "-o", t / "curl.bin", url}},
                                std::chrono::minutes(10));
  double curl = sekunden(Uhr::now() - start);
  if (!c || c->code != 0) {
    std::printf("curl -o: not available (%s)\n", c ? c->fehler.c_str() : c.error().text.c_str());
    return 0;
  }
  std::printf("curl -o: %zu MiB in %.2f s (%.0f MiB/s)\n", mib, curl, mib / curl);
  std::printf("ratio laden / curl: %.2f (aim: at most 1.2)\n", unsere / curl);
  return 0;
}
