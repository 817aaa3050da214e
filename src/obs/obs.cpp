/*
 * Builds the OBS record by settling which folders apply, reading the active scene collection and
 * profile from the settings files, and filling gaps from what lies in the folders. FindeOBS passes
 * the folder from obsOrdnerStandard to FindeOBSIn, which does the work; the program folder comes
 * from obsProgrammStandard whichever folder is examined. Names read from the settings go through
 * sichererName before they become part of a path. The paths in the record are fixed once it is
 * built, while LeseLog goes back to the disk when it is called.
 */
#include "obs/obs.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/ini.h"
#include "obs/installation_merker.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {


// Only s is lower-cased, so endung must be given in lower case. The length check keeps the
// subtraction from wrapping on short names.
bool endetMitKlein(std::string_view s, std::string_view endung) {
  return s.size() >= endung.size() && klein(s.substr(s.size() - endung.size())) == endung;
}

// A file or folder name read from OBS's settings must stay one name inside
// its folder: a handed-in backup could otherwise point the program anywhere.
bool sichererName(std::string_view name) {
  // These two hold no separator and would pass the checks below, yet they lead to the folder
  // itself or its parent.
  if (name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  // On Windows a name such as "D:x" points to another drive without holding a separator; elsewhere
  // a colon is an ordinary character.
  if constexpr (fs::path::preferred_separator == '\\') {
    if (name.find(':') != std::string_view::npos) return false;
  }
  return true;
}

// Appending an absolute part would replace everything before it, so parts taken from settings must
// have passed sichererName.
std::string verbinde(const fs::path& basis, std::initializer_list<std::string_view> teile) {
  fs::path p = basis;
  for (auto t : teile) p /= zuPfad(std::string(t));
  return pfadText(p);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> aenderungsZeit(const std::string& pfad) {
  std::error_code ec;
  auto t = fs::last_write_time(zuPfad(pfad), ec);
  if (ec) return std::nullopt;
  // The file clock has its own epoch and tick, hence the change of clock and then of duration.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
}

std::string obsOrdnerStandard() {
  auto m = ladeMerker();
  if (!m.Ordner.empty()) return m.Ordner;
  if (auto e = plattform::umgebung("RIREVEDUD_ORDNER"); !e.empty()) return e;
  return plattform::obsKonfigStandard();
}

std::string obsProgrammStandard() {
  auto m = ladeMerker();
  if (!m.Programm.empty()) return m.Programm;
  if (auto e = plattform::umgebung("RIREVEDUD_PROGRAMM"); !e.empty()) return e;
  return plattform::obsProgrammStandardOrdner();
}

std::string neuesteDatei(const std::string& ordner, std::string_view endung) {
  auto eintraege = plattform::leseOrdner(ordner);
  if (!eintraege) return "";
  std::string beste;
  fs::file_time_type besteZeit{};
  for (const auto& e : *eintraege) {
    if (!endetMitKlein(e.name, endung)) continue;
    fs::path p = zuPfad(ordner) / zuPfad(e.name);
    std::error_code ec;
    if (fs::is_directory(p, ec)) continue;
    auto zeit = fs::last_write_time(p, ec);
    if (ec) continue;
    (void)fs::file_size(p, ec);
    if (ec) continue;
    // The first candidate is taken whatever its time, because real file times can lie before the
    // file clock's epoch, where besteZeit starts. Of several files with equal times the first one
    // read stays.
    if (beste.empty() || zeit > besteZeit) {
      beste = pfadText(p);
      besteZeit = zeit;
    }
  }
  return beste;
}

Ergebnis<OBS> FindeOBS() { return FindeOBSIn(obsOrdnerStandard()); }

Ergebnis<OBS> FindeOBSIn(const std::string& ordner) {
  OBS o;
  o.Ordner = ordner;
  o.Programm = obsProgrammStandard();
  std::error_code ec;
  if (!fs::is_directory(zuPfad(ordner), ec) || ec)
    return fehler(T("OBS wurde auf diesem Rechner nicht gefunden (kein Ordner ",
                    "OBS was not found on this computer (no folder ") +
                  ordner + ").");
  fs::path c = zuPfad(ordner);

  std::string f, p;
  o.IniPfad = pfadText(c / "user.ini");
  // The first file that names a collection or a profile supplies all the values; the two files are
  // never mixed. If neither does, IniPfad stays at user.ini.
  for (const char* name : {"user.ini", "global.ini"}) {
    auto ini = LeseIni(pfadText(c / name));
    if (!ini) continue;
    std::string datei = ini->Wert("Basic", "SceneCollectionFile");
    std::string profil = ini->Wert("Basic", "ProfileDir");
    if (datei.empty() && profil.empty()) continue;
    o.IniPfad = pfadText(c / name);
    o.Sammlung = ini->Wert("Basic", "SceneCollection");
    f = std::move(datei);
    p = std::move(profil);
    break;
  }

  bool fVerweigert = false;
  // The name may be stored with or without its extension: "Szenen.json" becomes "Szenen" here and
  // gets ".json" back when SammlungPfad is built.
  if (endetMitKlein(f, ".json")) f.resize(f.size() - 5);
  if (!f.empty() && !sichererName(f)) {
    f.clear();
    fVerweigert = true;  // a named collection outside its folder is not replaced by another one
  }
  if (f.empty() && !fVerweigert) {
    std::string neu = neuesteDatei(verbinde(c, {"basic", "scenes"}), ".json");
    if (!neu.empty()) {
      f = pfadText(zuPfad(neu).filename());
      f.resize(f.size() - 5);
    }
  }
  if (!f.empty()) {
    o.SammlungPfad = verbinde(c, {"basic", "scenes", f + ".json"});
    if (o.Sammlung.empty()) o.Sammlung = f;
  }

  // As with the collection, a refused name leaves the profile empty. Only a missing name falls
  // back to the first one in byte order.
  bool pVerweigert = !p.empty() && !sichererName(p);
  if (pVerweigert) p.clear();
  if (p.empty() && !pVerweigert) {
    std::vector<std::string> namen;
    if (auto eintraege = plattform::leseOrdner(pfadText(c / "basic" / "profiles")))
      for (const auto& e : *eintraege) namen.push_back(e.name);
    if (!namen.empty()) p = *std::min_element(namen.begin(), namen.end());
  }
  if (!p.empty()) {
    o.Profil = p;
    o.ProfilPfad = verbinde(c, {"basic", "profiles", p, "basic.ini"});
  }

  o.LogPfad = neuesteDatei(pfadText(c / "logs"), ".txt");
  if (!o.LogPfad.empty())
    if (auto z = aenderungsZeit(o.LogPfad)) o.LogZeit = *z;
  return o;
}

std::string OBS::LeseLog() const {
  if (!LogInhalt.empty()) return LogInhalt;
  if (LogPfad.empty()) return "";
  auto inhalt = leseDatei(LogPfad);
  return inhalt ? *inhalt : "";
}

}  // namespace quorva::obs
