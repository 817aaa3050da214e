#include "plattform/dateien.h"

#include <algorithm>

#include "plattform/windows/win.h"

namespace quorva::plattform {

Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach) {
  // Within one volume this is a rename that replaces the target atomically;
  // write-through makes it durable before we report success.
  if (!MoveFileExW(win::breit(von).c_str(), win::breit(nach).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fehler(win::systemText(GetLastError()));
  }
  return {};
}

Ergebnis<> schreibeDatei(const std::string& pfad, std::string_view bytes) {
  HANDLE h = CreateFileW(win::breit(pfad).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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

std::expected<NeueDatei, NeueDatei::Fehlschlag> NeueDatei::erzeuge(const std::string& pfad) {
  // CREATE_NEW fails when anything of that name exists; the handle is not
  // inherited by children, and the file inherits the folder's permissions
  // (the user's own folders: the owner only).
  HANDLE h = CreateFileW(win::breit(pfad).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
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

}  // namespace quorva::plattform
