#include "plattform/dateien.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "basis/krypto.h"

#include "plattform/windows/win.h"

namespace quorva::plattform {

namespace {

// Paths past MAX_PATH reach the system only in the "\\?\" form, which takes
// the path as it is: absolute, with backslashes, nothing to resolve.
std::wstring systemPfad(const std::string& utf8) {
  std::wstring p = win::breit(utf8);
  if (p.size() < MAX_PATH - 12 || p.starts_with(L"\\\\")) return p;
  DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring voll(n, L'\0');
  n = GetFullPathNameW(p.c_str(), n, voll.data(), nullptr);
  voll.resize(n);
  if (voll.size() < 3 || voll[1] != L':') return p;  // a share or device keeps its own form
  return L"\\\\?\\" + voll;
}

}  // namespace

Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach) {
  // Within one volume this is a rename that replaces the target atomically;
  // write-through makes it durable before we report success.
  if (!MoveFileExW(systemPfad(von).c_str(), systemPfad(nach).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fehler(win::systemText(GetLastError()));
  }
  return {};
}

Ergebnis<std::string> leseDatei(const std::string& pfad) { return leseDateiAnfang(pfad, std::string::npos); }

Ergebnis<std::string> leseDateiAnfang(const std::string& pfad, std::size_t hoechstens) {
  // Sharing everything: OBS keeps its log open for writing while it runs, and
  // a reader must not stop it from renaming or removing its files either.
  HANDLE h = CreateFileW(systemPfad(pfad).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // Windows opens no folder as a file and says "access denied"; say what it is.
    DWORD art = GetFileAttributesW(systemPfad(pfad).c_str());
    if (e == ERROR_ACCESS_DENIED && art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY))
      return fehler(std::generic_category().message(EISDIR));
    return fehler(win::systemText(e));
  }
  win::Griff griff(h);
  LARGE_INTEGER groesse{};
  std::string inhalt;
  // The size is a hint only: the file may grow or shrink while it is read.
  inhalt.resize(std::min(GetFileSizeEx(h, &groesse) && groesse.QuadPart > 0
                             ? static_cast<std::size_t>(groesse.QuadPart) + 1
                             : 65536,
                         hoechstens));
  std::size_t gelesen = 0;
  while (gelesen < hoechstens) {
    if (gelesen == inhalt.size()) inhalt.resize(std::min(inhalt.size() * 2, hoechstens));
    DWORD n = 0;
    DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(inhalt.size() - gelesen, 1u << 30));
    if (!ReadFile(h, inhalt.data() + gelesen, stueck, &n, nullptr)) return fehler(win::systemText(GetLastError()));
    if (n == 0) break;
    gelesen += n;
  }
  inhalt.resize(gelesen);
  return inhalt;
}

Ergebnis<> schreibeDatei(const std::string& pfad, std::string_view bytes) {
  HANDLE h = CreateFileW(systemPfad(pfad).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fehler(win::systemText(GetLastError()));
  std::size_t geschrieben = 0;
  while (geschrieben < bytes.size()) {
    DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - geschrieben, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + geschrieben, stueck, &n, nullptr)) {
      DWORD e = GetLastError();
      CloseHandle(h);
      return fehler(win::systemText(e));
    }
    geschrieben += n;
  }
  // A rename must never publish a file whose bytes are not on the disk yet.
  DWORD e = FlushFileBuffers(h) ? 0 : GetLastError();
  if (!CloseHandle(h) && e == 0) e = GetLastError();
  if (e != 0) return fehler(win::systemText(e));
  return {};
}

Ergebnis<std::vector<OrdnerEintrag>> leseOrdner(const std::string& ordner) {
  std::wstring muster = systemPfad(ordner);
  if (!muster.empty() && muster.back() != L'\\' && muster.back() != L'/') muster += L'\\';
  muster += L'*';
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileExW(muster.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return std::vector<OrdnerEintrag>{};  // an empty drive root
    return fehler(win::systemText(e));
  }
  std::vector<OrdnerEintrag> aus;
  using Art = OrdnerEintrag::Art;
  do {
    std::wstring_view name = d.cFileName;
    if (name == L"." || name == L"..") continue;
    // Symbolic links and junctions lead elsewhere; other reparse points
    // (OneDrive's files that live online, deduplicated files) are ordinary
    // files and folders to the user.
    bool link = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                (d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    Art art = link ? Art::Link : (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Art::Ordner : Art::Datei;
    aus.push_back({win::schmal(name), art});
  } while (FindNextFileW(h, &d));
  DWORD e = GetLastError();
  FindClose(h);
  if (e != ERROR_NO_MORE_FILES) return fehler(win::systemText(e));
  return aus;
}

bool istVerweis(const std::string& pfad) {
  std::wstring p = systemPfad(pfad);
  while (p.size() > 3 && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
  DWORD art = GetFileAttributesW(p.c_str());
  if (art == INVALID_FILE_ATTRIBUTES || !(art & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // The kind of reparse point is only told by the folder listing.
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return true;  // unknown: rather not follow it
  FindClose(h);
  return d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

std::expected<NeueDatei, NeueDatei::Fehlschlag> NeueDatei::erzeuge(const std::string& pfad) {
  // CREATE_NEW fails when anything of that name exists; the handle is not
  // inherited by children, and the file inherits the folder's permissions
  // (the user's own folders: the owner only).
  HANDLE h = CreateFileW(systemPfad(pfad).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return std::unexpected(Fehlschlag{win::systemText(e), e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS});
  }
  return NeueDatei(reinterpret_cast<std::intptr_t>(h));
}

NeueDatei& NeueDatei::operator=(NeueDatei&& o) noexcept {
  if (this != &o) {
    if (griff_ != kein) CloseHandle(reinterpret_cast<HANDLE>(griff_));
    griff_ = o.griff_;
    o.griff_ = kein;
  }
  return *this;
}

NeueDatei::~NeueDatei() {
  if (griff_ != kein) CloseHandle(reinterpret_cast<HANDLE>(griff_));
}

Ergebnis<> NeueDatei::schreibe(std::string_view bytes) {
  if (griff_ == kein) return fehler(win::systemText(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(griff_), bytes.data(), stueck, &n, nullptr))
      return fehler(win::systemText(GetLastError()));
    bytes.remove_prefix(n);
  }
  return {};
}

Ergebnis<> NeueDatei::schliesse() {
  if (griff_ == kein) return fehler(win::systemText(ERROR_INVALID_HANDLE));
  HANDLE h = reinterpret_cast<HANDLE>(griff_);
  griff_ = kein;
  if (!CloseHandle(h)) return fehler(win::systemText(GetLastError()));
  return {};
}

Ergebnis<GehalteneDatei> GehalteneDatei::oeffne(const std::string& pfad) {
  // Read sharing only: while the handle is open nobody can write, rename or
  // delete the file, and NTFS renames no folder with an open file inside.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused.
  HANDLE h = CreateFileW(systemPfad(pfad).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fehler(win::systemText(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    DWORD e = GetLastError();
    CloseHandle(h);
    return fehler(win::systemText(e));
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return fehler(win::systemText(ERROR_CANT_ACCESS_FILE));
  }
  return GehalteneDatei(reinterpret_cast<std::intptr_t>(h), pfad);
}

GehalteneDatei& GehalteneDatei::operator=(GehalteneDatei&& o) noexcept {
  if (this != &o) {
    if (griff_ != kein) CloseHandle(reinterpret_cast<HANDLE>(griff_));
    griff_ = std::exchange(o.griff_, kein);
    pfad_ = std::move(o.pfad_);
  }
  return *this;
}

GehalteneDatei::~GehalteneDatei() {
  if (griff_ != kein) CloseHandle(reinterpret_cast<HANDLE>(griff_));
}

Ergebnis<std::string> GehalteneDatei::sha256Hex() {
  if (griff_ == kein) return fehler(win::systemText(ERROR_INVALID_HANDLE));
  HANDLE h = reinterpret_cast<HANDLE>(griff_);
  LARGE_INTEGER anfang{};
  if (!SetFilePointerEx(h, anfang, nullptr, FILE_BEGIN)) return fehler(win::systemText(GetLastError()));
  Sha256Stueckweise hash;
  std::string puffer(1 << 20, '\0');
  while (true) {
    DWORD n = 0;
    if (!ReadFile(h, puffer.data(), static_cast<DWORD>(puffer.size()), &n, nullptr))
      return fehler(win::systemText(GetLastError()));
    if (n == 0) break;
    hash.dazu(std::string_view(puffer.data(), n));
  }
  std::string hex = hash.hexFertig();
  if (hex.empty()) return fehler("SHA-256");
  return hex;
}

bool GehalteneDatei::dieselbe() const {
  if (griff_ == kein) return false;
  BY_HANDLE_FILE_INFORMATION gehalten{}, jetzt{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(griff_), &gehalten)) return false;
  // Only the attributes are asked for: that needs no sharing.
  win::Griff pfad(CreateFileW(systemPfad(pfad_).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!pfad || !GetFileInformationByHandle(pfad.get(), &jetzt)) return false;
  if (jetzt.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  return gehalten.dwVolumeSerialNumber == jetzt.dwVolumeSerialNumber &&
         gehalten.nFileIndexHigh == jetzt.nFileIndexHigh && gehalten.nFileIndexLow == jetzt.nFileIndexLow;
}

}  // namespace quorva::plattform
