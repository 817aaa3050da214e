// Known folders and the environment on Windows. Folders the user can move
// (Documents, Desktop) come from the Known Folder API, which follows such a
// move; the ones OBS itself finds through the environment (APPDATA,
// ProgramFiles, ProgramData) come from there first, so both agree. The home
// folder is USERPROFILE first: Windows sets it for every process from the
// profile, and a caller that points it elsewhere (a test, a portable set-up)
// means that folder.
#include "plattform/ordner.h"

#include <shlobj.h>

#include "plattform/windows/win.h"

namespace quorva::plattform {

using win::breit;
using win::schmal;

std::string umgebung(std::string_view name) {
  std::wstring n = breit(name);
  if (n.empty()) return "";
  std::wstring wert(256, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    DWORD len = GetEnvironmentVariableW(n.c_str(), wert.data(), static_cast<DWORD>(wert.size()));
    if (len == 0) return "";
    if (len < wert.size()) return schmal(std::wstring_view(wert.data(), len));
    wert.resize(len);
  }
}

namespace {

std::string bekannterOrdner(const KNOWNFOLDERID& id) {
  wchar_t* pfad = nullptr;
  std::string aus;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &pfad)) && pfad) aus = schmal(pfad);
  if (pfad) CoTaskMemFree(pfad);
  return aus;
}

std::string erstes(std::initializer_list<std::string> kandidaten) {
  for (const auto& k : kandidaten) {
    if (!k.empty()) return k;
  }
  return "";
}

std::string unter(const std::string& ordner, std::string_view name) {
  if (ordner.empty()) return "";
  if (ordner.back() == '\\' || ordner.back() == '/') return ordner + std::string(name);
  return ordner + "\\" + std::string(name);
}

}  // namespace

std::string heimOrdner() { return erstes({umgebung("USERPROFILE"), bekannterOrdner(FOLDERID_Profile)}); }

std::string dokumenteOrdner() {
  return erstes({bekannterOrdner(FOLDERID_Documents), unter(heimOrdner(), "Documents")});
}

std::string desktopOrdner() { return erstes({bekannterOrdner(FOLDERID_Desktop), unter(heimOrdner(), "Desktop")}); }

std::string oneDriveOrdner() { return erstes({umgebung("OneDrive"), umgebung("OneDriveConsumer")}); }

std::string appDatenOrdner() { return erstes({umgebung("APPDATA"), bekannterOrdner(FOLDERID_RoamingAppData)}); }

std::string lokalerCache() { return erstes({umgebung("LOCALAPPDATA"), bekannterOrdner(FOLDERID_LocalAppData)}); }

std::string programmeOrdner() {
  return erstes({umgebung("ProgramFiles"), bekannterOrdner(FOLDERID_ProgramFiles), "C:\\Program Files"});
}

std::string programmDaten() {
  return erstes({umgebung("ProgramData"), bekannterOrdner(FOLDERID_ProgramData), "C:\\ProgramData"});
}

std::string tempOrdner() {
  wchar_t puffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, puffer);
  if (n == 0 || n > MAX_PATH + 1) return umgebung("TEMP");
  std::wstring_view pfad(puffer, n);
  // "C:\Users\x\AppData\Local\Temp\" without its trailing separator, like
  // every other folder here; a drive root keeps it.
  if (pfad.size() > 3 && pfad.back() == L'\\') pfad.remove_suffix(1);
  return schmal(pfad);
}

std::string obsKonfigStandard() { return unter(appDatenOrdner(), "obs-studio"); }

std::string obsProgrammStandardOrdner() { return unter(programmeOrdner(), "obs-studio"); }

}  // namespace quorva::plattform
