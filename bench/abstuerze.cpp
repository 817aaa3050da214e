// The crash-report check on a folder of 2,000 reports in OBS's Windows
// layout, nearly all older than a month, beside one `cat` of the same files.
// Prints figures; never fails a test run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyse/kontext.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "windows/abstuerze.h"

namespace {

using Uhr = std::chrono::steady_clock;

// Formats the date in UTC. The report text and the file name both take theirs from here, so the
// two agree for one time point.
std::string tag(std::chrono::system_clock::time_point t) {
  std::time_t z = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&z, &tm);
  char s[32];
  std::strftime(s, sizeof s, "%Y-%m-%d", &tm);
  return s;
}

// About 40 KB, as a real report with its threads and module list.
std::string bericht(const std::string& datum, int i) {
  std::string s = "Unhandled exception: c0000005\r\nDate/Time: " + datum + ", 21:14:03\r\n";
  s += "Fault address: 7FFB2C3D1A2B (c:\\program files\\obs-studio\\bin\\64bit\\obs.dll)\r\n";
  s += "libobs version: 31.0.2 (64-bit)\r\nWindows version: 10.0 build 22631\r\nCPU: AMD Ryzen 7 5800X\r\n\r\n";
  for (int f = 0; f < 30; ++f) {
    s += "\r\nThread " + std::to_string(0x1000 + f) + (f == 0 ? ": (Crashed)\r\n" : ": \r\n");
    s += "Stack            EIP              Arg0             Arg1             Arg2             Arg3             "
         "Address\r\n";
    // Only frame 3 depends on the report: its module is the report number modulo 7, so report 9
    // names plugin2.dll and all 2,000 reports share seven plugin names.
    for (int z = 0; z < 8; ++z)
      s += "000000C3A5EFF6B0 00007FFB2C3D1A2B 0000020D5A3C1E40 0000000000000000 0000020D4F7A2B10 "
           "0000000000000001 " +
           std::string(z == 3 ? "plugin" + std::to_string(i % 7) + ".dll" : "obs.dll") + "!funktion+0x1b\r\n";
  }
  s += "\r\nLoaded modules:\r\nBase Address                      Module\r\n";
  for (int m = 0; m < 150; ++m)
    s += "00007FF6A1B20000-00007FF6A1D4E000 modul" + std::to_string(m) + ".dll (1.0." + std::to_string(m) + ")\r\n";
  return s;
}

double ms(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  using namespace quorva;
  test::TempOrdner t;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  test::SetzeUmgebung pd{"ProgramData", t / "pd"};
  std::string crashes = t / "obs/crashes";
  std::filesystem::create_directories(zuPfad(crashes));
  auto jetzt = std::chrono::system_clock::now();
  std::size_t bytes = 0;
  // Report 0 is 1 day old and report 19 is 20 days; report 20 jumps to 80 days and report 300 is
  // 60. Ages repeat, so many reports share a date.
  for (int i = 0; i < 2000; ++i) {
    // 20 reports of the last days, the rest from two months to a year ago.
    auto wann = jetzt - std::chrono::hours(24) * (i < 20 ? 1 + i % 20 : 60 + i % 300);
    std::string inhalt = bericht(tag(wann), i);
    bytes += inhalt.size();
    char name[64];
    // The time part comes from i and keeps the names apart where dates repeat: report 1999 ends in
    // 00-33-19. Without it, a later report of the same day would overwrite an earlier one.
    std::snprintf(name, sizeof name, "Crash %s %02d-%02d-%02d.txt", tag(wann).c_str(), i / 3600 % 24, i / 60 % 60,
                  i % 60);
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // timing starts.
    std::ofstream(zuPfad(crashes) / zuPfad(name), std::ios::binary) << inhalt;
  }
  analyse::Kontext k;
  k.OBS.Ordner = t / "obs";
  k.Log = "OBS 31.0.2\n";

  // The quotes end before the pattern: the folder is taken literally while the shell still expands
  // *.txt.
  std::string cat = "cat '" + crashes + "'/*.txt > /dev/null";
  auto miss = [](auto&& f) {
    std::vector<double> zeiten;
    for (int lauf = 0; lauf < 7; ++lauf) {
      auto a = Uhr::now();
      f();
      zeiten.push_back(ms(Uhr::now() - a));
    }
    // The middle of seven sorted times is at index 3, so one slow run does not move the result: 9,
    // 4, 5, 4, 6, 5, 4 gives 5.
    std::sort(zeiten.begin(), zeiten.end());
    return zeiten[zeiten.size() / 2];
  };
  std::size_t eintraege = 0;
  double pruefen = miss([&] {
    auto b = windows::pruefeAbstuerze(k);
    // Each run overwrites this, so the last one is printed. An empty result counts as 0 and b[0]
    // is not touched.
    eintraege = b.empty() ? 0 : b[0].Eintraege.size();
  });
  // This time includes starting the shell and cat as well as the reading.
  double katze = miss([&] { (void)std::system(cat.c_str()); });
  // A stricter floor: the same bytes read in this process, one buffer, no parsing.
  std::vector<char> puffer(1 << 17);
  double lesen = miss([&] {
    for (const auto& e : std::filesystem::directory_iterator(zuPfad(crashes))) {
      std::ifstream in(e.path(), std::ios::binary);
      // A file shorter than the buffer makes read() fail but leaves gcount() above 0, so it still
      // counts as a block; the next call reads nothing and ends the loop.
      while (in.read(puffer.data(), static_cast<std::streamsize>(puffer.size())) || in.gcount() > 0) {
      }
    }
  });
  std::printf("2000 crash reports, %.1f MB, %zu groups of recent ones\n", static_cast<double>(bytes) / 1e6, eintraege);
  std::printf("pruefeAbstuerze   %8.1f ms (median of 7)\n", pruefen);
  std::printf("cat of the files  %8.1f ms (median of 7)\n", katze);
  std::printf("plain read        %8.1f ms (median of 7)\n", lesen);
  std::printf("check / cat       %8.2f\n", katze > 0 ? pruefen / katze : 0.0);
  std::printf("check / read      %8.2f\n", lesen > 0 ? pruefen / lesen : 0.0);
}
