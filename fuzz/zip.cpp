// Zip archives as handed in: listed among the backups, and unpacked into a
// fresh folder with the limits for foreign archives and for the program's own
// backups. Nothing may be written outside that folder, nor any link made.
#include <set>

#include "fuzz/gemeinsam.h"
#include "obs/sicherung.h"

using namespace quorva;
namespace fs = std::filesystem;

namespace {

// Every path below the private folder, links not followed.
std::set<fs::path> alles() {
  std::set<fs::path> aus;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(fuzz::wurzel(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    aus.insert(it->path());
  return aus;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  static const std::set<fs::path> vorher = [] {
    fs::create_directories(fs::path(fuzz::wurzel()) / "sicherungen");
    return alles();
  }();
  fuzz::sprache(n);
  const fs::path lauf = fs::path(fuzz::wurzel()) / "lauf";
  const fs::path ziel = lauf / "ziel";
  const fs::path zip = fs::path(fuzz::wurzel()) / "sicherungen" / "OBS-Sicherung-2025-01-01_00-00-00.zip";
  std::error_code ec;
  fs::remove_all(lauf, ec);
  fs::create_directories(ziel);
  FILE* f = std::fopen(zip.c_str(), "wb");
  if (!f || std::fwrite(d, 1, n, f) != n || std::fclose(f) != 0) fuzz::befund("cannot write the zip");

  // Listing reads the archive's comment.
  for (const obs::Sicherung& s : obs::ListeSicherungen()) (void)obs::sicherungJson(s);

  // Small totals keep a run fast; the checks are the same at any size.
  constexpr std::uint64_t ohneGrenze = ~0ull;
  obs::EntpackGrenzen fremd{.maxBytes = 8u << 20, .verhaeltnisAb = 1u << 16};
  obs::EntpackGrenzen eigen{.maxEintraege = ohneGrenze, .maxBytes = 8u << 20, .maxVerhaeltnis = ohneGrenze};
  (void)obs::Entpacke(pfadText(zip), pfadText(ziel), n & 2 ? eigen : fremd);

  for (const fs::path& p : alles()) {
    if (vorher.contains(p) || p == lauf || p == zip) continue;
    auto [ende, _] = std::mismatch(ziel.begin(), ziel.end(), p.begin(), p.end());
    if (ende != ziel.end()) fuzz::befund("written outside the target: " + p.string());
    if (fs::is_symlink(fs::symlink_status(p, ec))) fuzz::befund("link made: " + p.string());
  }
  fs::remove_all(lauf, ec);
  return 0;
}
