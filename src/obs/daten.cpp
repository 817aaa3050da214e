/*
 * Works out the folder for backups and the data files beside it, and holds the helpers that write,
 * set aside and read files. sicherungsOrdner may rename an older folder on the way, and datenDatei
 * goes through it, so merely asking for a path can already change the disk. The writing helpers
 * return failures as values for the caller to handle.
 */
#include "obs/daten.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {
// Two first calls at once must not end in different folders: the move runs
// under this lock, and a move that failed because someone else (another
// process) already made it counts as done.
std::mutex umzugMu;
}  // namespace

std::string sicherungsOrdner() {
  std::string env = plattform::umgebung("RIREVEDUD_SICHERUNGEN");
  if (!env.empty()) return env;

  fs::path heim = zuPfad(plattform::heimOrdner());
  fs::path dokumente = heim / "Documents";
  // The first folder that exists wins; if none does, Documents under the home folder is used
  // although it is not there.
  for (fs::path kandidat : {heim / "Documents", heim / "OneDrive" / "Documents", heim / "OneDrive" / "Dokumente"}) {
    if (existiert(pfadText(kandidat))) {
      dokumente = kandidat;
      break;
    }
  }
  fs::path neu = dokumente / "OBS Quorva";
  fs::path alt = dokumente / "OBS-Quorva";

  std::lock_guard l(umzugMu);
  // With both folders present the old one is left alone. If the rename fails and the new one is
  // still missing, the old path is returned, so the existing backups stay in use.
  if (!existiert(pfadText(neu)) && existiert(pfadText(alt))) {
    std::error_code ec;
    fs::rename(alt, neu, ec);
    if (ec && !existiert(pfadText(neu))) return pfadText(alt / "Sicherungen");
  }
  return pfadText(neu / "Sicherungen");
}

std::string datenDatei(std::string_view name) {
  return pfadText(zuPfad(sicherungsOrdner()).parent_path() / zuPfad(name));
}

Ergebnis<> schreibeSicher(const std::string& pfad, std::string_view bytes) {
  std::string tmp = pfad + std::string(tmpEndung);
  // The target is touched only after the whole content is in the file beside it; a failed write
  // leaves the old content.
  if (auto w = plattform::schreibeDatei(tmp, bytes); !w) return w;
  return plattform::ersetzeDatei(tmp, pfad);
}

Ergebnis<std::string> legeBeiseite(const std::string& pfad) {
  fs::path p = zuPfad(pfad);
  std::string stamm = pfadText(p.stem()), endung = pfadText(p.extension());
  // a.json becomes a-unlesbar.json, then a-unlesbar-2.json; after 999 taken names the search gives
  // up.
  for (int i = 1; i < 1000; ++i) {
    fs::path ziel = p.parent_path() / zuPfad(stamm + "-unlesbar" + (i == 1 ? "" : "-" + std::to_string(i)) + endung);
    if (existiert(pfadText(ziel))) continue;
    std::error_code ec;
    fs::rename(p, ziel, ec);
    if (ec) return fehler(pfad + ": " + ec.message());
    return pfadText(ziel);
  }
  return fehler(pfad + ": " + T("kein freier Name daneben", "no free name beside it"));
}

Ergebnis<std::string> schreibeUnterFreiemNamen(const std::string& ordner, const std::string& grund,
                                               const std::string& endung, std::string_view inhalt) {
  for (int i = 1; i < 1000; ++i) {
    std::string name = grund + (i == 1 ? "" : "-" + std::to_string(i)) + endung;
    // The create call itself reports a taken name; only that moves on to the next number, while
    // another error ends the search. The bare name is returned, not the path.
    auto d = plattform::NeueDatei::erzeuge(pfadText(zuPfad(ordner) / zuPfad(name)));
    if (!d) {
      if (d.error().schonDa) continue;
      return fehler(d.error().text);
    }
    if (auto w = d->schreibe(inhalt); !w) return std::unexpected(w.error());
    if (auto z = d->schliesse(); !z) return std::unexpected(z.error());
    return name;
  }
  return fehler(T("Kein freier Dateiname für die Sicherung", "No free file name for the backup"));
}

bool existiert(const std::string& pfad) {
  std::error_code ec;
  (void)fs::status(zuPfad(pfad), ec);
  return !ec;
}

Ergebnis<std::string> leseDatei(const std::string& pfad) { return plattform::leseDatei(pfad); }

}  // namespace quorva::obs
