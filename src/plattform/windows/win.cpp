#include "plattform/windows/win.h"

#include <algorithm>
#include <vector>

#include "basis/sprache.h"
#include "plattform/kommandozeile.h"

namespace quorva::plattform::win {

std::wstring breit(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring aus(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), aus.data(), n);
  return aus;
}

std::string schmal(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return {};
  std::string aus(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), aus.data(), n, nullptr, nullptr);
  return aus;
}

std::string ausCodepage(std::string_view bytes, unsigned codepage) {
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::string(bytes);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return schmal(w);
}

std::string trimme(std::string s) {
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && leer(s[i])) ++i;
  return s.substr(i);
}

std::string systemText(DWORD code) {
  wchar_t* puffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
  std::string text;
  if (n > 0 && puffer) text = schmal(std::wstring_view(puffer, n));
  if (puffer) LocalFree(puffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = T("Systemfehler ", "system error ") + std::to_string(code);
  return text;
}

namespace {

bool gleichOhneFall(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool vorOhneFall(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_LESS_THAN;
}

// The name of "NAME=value"; entries like "=C:=C:\dir" keep their leading "=".
std::wstring_view nameVon(std::wstring_view eintrag) {
  std::size_t gleich = eintrag.find(L'=', 1);
  return eintrag.substr(0, gleich);
}

}  // namespace

std::wstring umgebungsBlock(const std::vector<std::pair<std::string, std::string>>& dazu) {
  std::vector<std::wstring> eintraege;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) eintraege.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, wert] : dazu) {
    std::wstring n = breit(name);
    std::erase_if(eintraege, [&](const std::wstring& e) { return gleichOhneFall(nameVon(e), n); });
    eintraege.push_back(n + L"=" + breit(wert));
  }
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const std::wstring& a, const std::wstring& b) { return vorOhneFall(nameVon(a), nameVon(b)); });
  std::wstring aus;
  for (const auto& e : eintraege) {
    aus += e;
    aus += L'\0';
  }
  aus += L'\0';
  if (eintraege.empty()) aus += L'\0';
  return aus;
}

Ergebnis<Kind> erzeuge(const Befehl& befehl, HANDLE stdIn, HANDLE stdOut, HANDLE stdErr) {
  std::wstring zeile = breit(windowsKommandozeile(befehl.programm, befehl.argumente));
  std::wstring ordner = breit(befehl.ordner);
  std::wstring umgebung;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (!befehl.umgebung.empty()) umgebung = umgebungsBlock(befehl.umgebung);
  if (befehl.versteckt) flags |= CREATE_NO_WINDOW;

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  if (befehl.versteckt) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }

  // Only the handles meant for this child are inherited: another thread may
  // be creating its own pipes right now, and a child holding their write end
  // would keep that reader waiting until it ends.
  HANDLE erben[3];
  DWORD anzahl = 0;
  for (HANDLE h : {stdIn, stdOut, stdErr}) {
    if (h && std::find(erben, erben + anzahl, h) == erben + anzahl) erben[anzahl++] = h;
  }
  std::vector<char> attributPuffer;
  LPPROC_THREAD_ATTRIBUTE_LIST attribute = nullptr;
  if (anzahl > 0) {
    si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = stdIn;
    si.StartupInfo.hStdOutput = stdOut;
    si.StartupInfo.hStdError = stdErr;
    SIZE_T groesse = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    attributPuffer.resize(groesse);
    attribute = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributPuffer.data());
    if (!InitializeProcThreadAttributeList(attribute, 1, 0, &groesse) ||
        !UpdateProcThreadAttribute(attribute, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erben, anzahl * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      DWORD code = GetLastError();
      if (attribute) DeleteProcThreadAttributeList(attribute);
      return fehler(T("Prozessstart vorbereiten fehlgeschlagen: ", "Preparing the process start failed: ") +
                    systemText(code));
    }
    si.lpAttributeList = attribute;
  }

  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, zeile.data(), nullptr, nullptr, anzahl > 0 ? TRUE : FALSE, flags,
                           umgebung.empty() ? nullptr : umgebung.data(), ordner.empty() ? nullptr : ordner.c_str(),
                           &si.StartupInfo, &pi);
  DWORD code = GetLastError();
  if (attribute) DeleteProcThreadAttributeList(attribute);
  if (!ok) {
    return fehler(T("„", "“") + befehl.programm + T("“ ließ sich nicht starten: ", "” could not be started: ") +
                  systemText(code));
  }
  CloseHandle(pi.hThread);
  Kind kind;
  kind.prozess = Griff(pi.hProcess);
  kind.pid = pi.dwProcessId;
  return kind;
}

}  // namespace quorva::plattform::win
