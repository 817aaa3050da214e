// Known folders on Linux: the home folder, the XDG base and user directories,
// and fixed system folders standing in for the Windows ones.
#include "plattform/ordner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace quorva::plattform {

namespace {

std::string ohneSchraegstrichAmEnde(std::string pfad) {
  while (pfad.size() > 1 && pfad.back() == '/') pfad.pop_back();
  return pfad;
}

// An XDG base directory: the variable when it holds an absolute path (the XDG
// rules ignore relative ones), else the fallback below the home folder.
std::string xdgBasis(std::string_view variable, std::string_view unterHeim) {
  std::string wert = umgebung(variable);
  if (!wert.empty() && wert.front() == '/') return ohneSchraegstrichAmEnde(wert);
  std::string heim = heimOrdner();
  if (heim.empty()) return "";
  return heim + "/" + std::string(unterHeim);
}

// One entry of user-dirs.dirs, as xdg-user-dirs writes it:
//   XDG_DOCUMENTS_DIR="$HOME/Dokumente"
// The value is "$HOME/..." or an absolute path; anything else is not used.
std::string xdgBenutzerOrdner(std::string_view schluessel) {
  std::string heim = heimOrdner();
  std::ifstream datei(xdgBasis("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string zeile;
  std::string gefunden;
  while (std::getline(datei, zeile)) {
    std::string_view z = zeile;
    while (!z.empty() && (z.front() == ' ' || z.front() == '\t')) z.remove_prefix(1);
    if (!z.starts_with(schluessel)) continue;
    z.remove_prefix(schluessel.size());
    while (!z.empty() && (z.front() == ' ' || z.front() == '\t')) z.remove_prefix(1);
    if (!z.starts_with('=')) continue;
    z.remove_prefix(1);
    while (!z.empty() && (z.back() == ' ' || z.back() == '\t' || z.back() == '\r')) z.remove_suffix(1);
    if (z.size() >= 2 && z.front() == '"' && z.back() == '"') z = z.substr(1, z.size() - 2);
    std::string wert;
    for (std::size_t i = 0; i < z.size(); ++i) {
      if (z[i] == '\\' && i + 1 < z.size()) ++i;  // shell escape: \" \\ \$
      wert += z[i];
    }
    std::string pfad;
    if (wert.starts_with("$HOME") && (wert.size() == 5 || wert[5] == '/')) {
      if (heim.empty()) continue;
      pfad = heim + wert.substr(5);
    } else if (wert.starts_with("${HOME}") && (wert.size() == 7 || wert[7] == '/')) {
      if (heim.empty()) continue;
      pfad = heim + wert.substr(7);
    } else if (wert.starts_with('/')) {
      pfad = wert;
    } else {
      continue;
    }
    gefunden = ohneSchraegstrichAmEnde(pfad);  // like a shell sourcing the file, the last entry wins
  }
  return gefunden;
}

std::string benutzerOrdner(std::string_view schluessel, std::string_view standard) {
  std::string pfad = xdgBenutzerOrdner(schluessel);
  if (!pfad.empty()) return pfad;
  std::string heim = heimOrdner();
  if (heim.empty()) return "";
  return heim + "/" + std::string(standard);
}

}  // namespace

std::string umgebung(std::string_view name) {
  const char* wert = std::getenv(std::string(name).c_str());
  return wert ? wert : "";
}

std::string heimOrdner() {
  std::string heim = umgebung("HOME");
  if (!heim.empty()) return ohneSchraegstrichAmEnde(heim);
  long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> puffer(groesse > 0 ? static_cast<std::size_t>(groesse) : 16384);
  passwd eintrag{};
  passwd* ergebnis = nullptr;
  if (::getpwuid_r(::getuid(), &eintrag, puffer.data(), puffer.size(), &ergebnis) == 0 && ergebnis &&
      ergebnis->pw_dir)
    return ohneSchraegstrichAmEnde(ergebnis->pw_dir);
  return "";
}

std::string dokumenteOrdner() { return benutzerOrdner("XDG_DOCUMENTS_DIR", "Documents"); }

std::string desktopOrdner() { return benutzerOrdner("XDG_DESKTOP_DIR", "Desktop"); }

std::string oneDriveOrdner() { return ohneSchraegstrichAmEnde(umgebung("OneDrive")); }

std::string appDatenOrdner() { return xdgBasis("XDG_CONFIG_HOME", ".config"); }

std::string lokalerCache() { return xdgBasis("XDG_CACHE_HOME", ".cache"); }

std::string programmeOrdner() { return "/usr"; }

std::string programmDaten() {
  std::string wert = umgebung("ProgramData");
  return wert.empty() ? "/usr/share" : ohneSchraegstrichAmEnde(wert);
}

std::string tempOrdner() {
  std::string wert = umgebung("TMPDIR");
  return wert.empty() ? "/tmp" : ohneSchraegstrichAmEnde(wert);
}

std::string obsKonfigStandard() {
  std::string basis = appDatenOrdner();
  return basis.empty() ? "" : basis + "/obs-studio";
}

std::string obsProgrammStandardOrdner() { return "/usr"; }

}  // namespace quorva::plattform
