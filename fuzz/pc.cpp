// What the PC and Windows tell about themselves: the facts script's JSON with
// the checks that read it, the process list of tasklist, and a crash report
// of OBS (as the newest report of the sample set-up's "crashes" folder).
#include <chrono>

#include <fmt/format.h>

#include "analyse/kontext.h"
#include "fuzz/gemeinsam.h"
#include "obs/obs.h"
#include "plattform/kommandozeile.h"
#include "windows/abstuerze.h"
#include "windows/pruefungen_pc.h"
#include "windows/stoerer.h"
#include "windows/system.h"

using namespace quorva;
namespace fs = std::filesystem;

namespace {

struct Stand {
  obs::OBS rec;
  fs::path bericht;  // a report of today, so that the check reads it
};

const Stand& stand() {
  static const Stand s = [] {
    fuzz::wurzel();
    Stand st;
    auto rec = obs::FindeOBS();
    if (!rec) fuzz::befund("no sample set-up: " + rec.error().text);
    st.rec = std::move(*rec);
    auto heute = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day t{heute};
    fs::create_directories(fs::path(st.rec.Ordner) / "crashes");
    st.bericht = fs::path(st.rec.Ordner) / "crashes" /
                 fmt::format("Crash {:04}-{:02}-{:02} 10-00-00.txt", int(t.year()), unsigned(t.month()), unsigned(t.day()));
    return st;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  const Stand& s = stand();
  fuzz::sprache(n);
  std::string_view text(reinterpret_cast<const char*>(d), n);

  if (auto info = windows::leseSystemJson(text)) {
    (void)windows::alterMonate(info->BIOS.Datum);
    for (const auto& g : info->GPUs) (void)windows::alterMonate(g.Datum);
    analyse::Kontext k;
    k.OBS = s.rec;
    k.System = std::move(*info);
    for (auto pruefe : {windows::pruefeTreiber, windows::pruefeBIOS, windows::pruefeEnergieplan, windows::pruefeGameDVR,
                        windows::pruefeWindows, windows::pruefeSpeicherplatz, windows::pruefeStoerer})
      (void)analyse::zuJson(pruefe(k));
    for (const auto& st : windows::stoererListe(nullptr)) (void)windows::autostartVon(k.System, st);
  }
  for (const auto& p : plattform::leseTasklistCsv(text)) (void)p;

  (void)windows::schuldigImStack(text);
  (void)windows::modulArt(text);
  FILE* f = std::fopen(s.bericht.c_str(), "wb");
  if (!f || std::fwrite(d, 1, n, f) != n || std::fclose(f) != 0) fuzz::befund("cannot write the report");
  analyse::Kontext k;
  k.OBS = s.rec;
  (void)analyse::zuJson(windows::pruefeAbstuerze(k));
  return 0;
}
