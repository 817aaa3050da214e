// The examination of a 50 MB handed-in log without rules, and with rules
// that name 30 plugins by log pattern (a third of them installed, approvals
// for the log's OBS version): the version check's share of the time. Target:
// with rules at most 3x the run without. Best of five runs each.
// Prints figures; never fails a test run.
//
//   bench_versionen [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analyse/kontext.h"
#include "analyse/remote.h"

int main(int argc, char** argv) {
  using namespace quorva;
  using Uhr = std::chrono::steady_clock;
  const std::size_t mb = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 50;

  // A log of OBS's usual lines: its head with the version and the loaded
  // plugins, then settings, frame and audio lines up to the size.
  std::string log = "10:00:00.000: CPU Name: AMD Ryzen 7 5800X 8-Core Processor\n"
                    "10:00:00.001: OBS 31.0.2 (64-bit, windows)\n";
  for (int i = 0; i < 30; i += 3)
    log += "10:00:00.100: [plugin-" + std::to_string(i) + "] Module loaded (version 1." + std::to_string(i) + ".0)\n";
  const std::string koerper =
      "10:00:01.000: [DShow Device: 'Kamera'] settings updated: \n"
      "10:00:01.000: \tvideo device: Cam Link 4K\n"
      "10:00:01.000: \tresolution: 1920x1080\n"
      "10:00:02.000: adding 21 milliseconds of audio buffering, total audio buffering is now 42 milliseconds "
      "(source: Mikrofon)\n"
      "10:00:03.000: [ffmpeg muxer: 'adv_file_output'] Writing file 'C:/Users/x/Videos/2024-01-01 10-00-00.mkv'...\n"
      "10:00:04.000: Output 'adv_stream': Number of lagged frames due to rendering lag/stalls: 12 (0.1%)\n"
      "10:00:05.000: [rtmp stream: 'adv_stream'] Interface: Realtek PCIe GbE Family Controller (ethernet, 1000 mbps)\n";
  while (log.size() < mb * 1024 * 1024) log += koerper;

  auto regeln = std::make_shared<analyse::RemoteRegeln>();
  regeln->Obs = analyse::ObsRegeln{.Empfohlen = "31.0.2", .Neuste = "31.1.0", .Download = "", .Seite = ""};
  for (int i = 0; i < 30; ++i) {
    std::string name = "plugin-" + std::to_string(i);
    regeln->Plugins.push_back({.Name = name,
                               .LogMuster = "\\[" + name + "\\] Module loaded \\(version ([\\d.]+)\\)",
                               .Version = "2.0.0",
                               .Link = "https://github.com/o/" + name});
    regeln->Obs->Plugins.push_back({.Name = name, .Obs = "31.0", .Ab = "1.5", .Text = "", .TextEn = ""});
  }

  auto lauf = [&](analyse::RegelnZeiger r, std::size_t& befunde) {
    double beste = 0;
    for (int i = 0; i < 5; ++i) {
      obs::OBS o;
      o.LogInhalt = log;  // the copy stands for the received body and is not timed
      o.Ansicht = true;
      auto t = Uhr::now();
      auto e = analyse::Untersuche(std::move(o), r);
      double ms = std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
      befunde = e ? e->first.size() : 0;
      if (i == 0 || ms < beste) beste = ms;
    }
    return beste;
  };
  std::size_t ohneN = 0, mitN = 0;
  double ohne = lauf(nullptr, ohneN);
  double mit = lauf(regeln, mitN);
  std::printf("log          %zu MB\nwithout rules %8.1f ms (%zu findings)\nwith rules    %8.1f ms (%zu findings)\n"
              "ratio         %8.2fx (target <= 3x)\n",
              mb, ohne, ohneN, mit, mitN, mit / ohne);
  return 0;
}
