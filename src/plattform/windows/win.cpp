/*
 * Converts text between UTF-8 and UTF-16 and starts child processes through CreateProcessW. A
 * launch in erzeuge first rejects unusable input, then resolves a bare program name through
 * findeProgramm, builds the command line and, if variables were added, an environment block, and
 * last limits which handles the child inherits. Strings stay UTF-8 up to the system call and pass
 * through breit on the way in and schmal on the way out. Failures come back as messages ending in
 * systemText's wording. The functions share no state of their own, only the process environment
 * they read.
 */
#include "plattform/windows/win.h"

#include <algorithm>
#include <vector>

#include "basis/sprache.h"
#include "plattform/kommandozeile.h"

namespace quorva::plattform::win {

std::wstring breit(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. Because the length is passed explicitly, no terminator is
  // counted: "ä" is two bytes in and gives n = 1.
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
  // If the code page cannot be converted, the caller gets the raw bytes back instead of losing the
  // text.
  if (n <= 0) return std::string(bytes);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return schmal(w);
}

std::string trimme(std::string s) {
  // The mark has to go first, since its bytes are not white space and would stop the trimming of
  // blanks behind it.
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && leer(s[i])) ++i;
  return s.substr(i);
}

// Trailing full stops go as well, so the text fits inside the parentheses erzeuge puts around it:
// "Access is denied.\r\n" becomes "Access is denied". The result is never empty, as a code without
// a system text is given by its number.
std::string systemText(DWORD code) {
  wchar_t* puffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in puffer, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 in place, as no
  // arguments are passed for them.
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

std::string umgebungsWert(const char* name) {
  std::wstring n = breit(name);
  // The measuring call counts the terminator, the second one does not: for "abc" len is 4, then 3,
  // and the resize drops the spare character. Unset and empty variables both end up as "".
  DWORD len = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (len == 0) return "";
  std::wstring wert(len, L'\0');
  len = GetEnvironmentVariableW(n.c_str(), wert.data(), len);
  wert.resize(len);
  return schmal(wert);
}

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
  // Searching from index 1 skips a leading "=": in "=C:=C:\dir" the match is at 3, which leaves
  // "=C:". Without a match the whole entry is the name.
  std::size_t gleich = eintrag.find(L'=', 1);
  return eintrag.substr(0, gleich);
}

}  // namespace

std::wstring umgebungsBlock(const std::vector<std::pair<std::string, std::string>>& dazu) {
  std::vector<std::wstring> eintraege;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of terminated strings closed by an empty one, so p moves past each
    // terminator until it meets that empty string.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) eintraege.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, wert] : dazu) {
    std::wstring n = breit(name);
    // Removing the old entry before adding the new one keeps a name from appearing twice, even as
    // "Path" and "PATH". If dazu repeats a name, its last value wins.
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
  // An empty block still needs two terminators; with entries, the last one's own terminator
  // already supplies the first.
  if (eintraege.empty()) aus += L'\0';
  return aus;
}

std::wstring findeProgramm(std::string_view name) {
  std::wstring datei = breit(name);
  if (datei.find(L'.') == std::wstring::npos) datei += L".exe";
  std::vector<std::wstring> ordner;
  wchar_t puffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(puffer, MAX_PATH + 1);
  // On success n excludes the terminator; if the buffer is too small it is the size needed, which
  // is above MAX_PATH here, and the folder is skipped.
  if (n > 0 && n <= MAX_PATH) ordner.emplace_back(puffer, n);
  n = GetWindowsDirectoryW(puffer, MAX_PATH + 1);
  if (n > 0 && n <= MAX_PATH) ordner.emplace_back(puffer, n);
  std::wstring pfad = breit(umgebungsWert("PATH"));
  // For "a;b" the parts start at 0 and 2, then i becomes 4 and passes the size of 3. An empty PATH
  // yields one empty part, which the test below drops.
  for (std::size_t i = 0; i <= pfad.size();) {
    std::size_t ende = pfad.find(L';', i);
    if (ende == std::wstring::npos) ende = pfad.size();
    std::wstring teil = pfad.substr(i, ende - i);
    // PATH entries may be quoted, and a leading quote would shift the drive letter and fail the
    // test for an absolute folder.
    std::erase(teil, L'"');
    // Only absolute folders: "." or a relative entry would be the current folder again.
    bool absolut = (teil.size() >= 3 && teil[1] == L':' && (teil[2] == L'\\' || teil[2] == L'/')) ||
                   teil.starts_with(L"\\\\");
    if (absolut) ordner.push_back(std::move(teil));
    i = ende + 1;
  }
  for (auto& o : ordner) {
    // back() needs a non-empty string, which holds because empty system paths and non-absolute
    // PATH parts were not added.
    if (o.back() != L'\\' && o.back() != L'/') o += L'\\';
    std::wstring kandidat = o + datei;
    DWORD art = GetFileAttributesW(kandidat.c_str());
    if (art != INVALID_FILE_ATTRIBUTES && !(art & FILE_ATTRIBUTE_DIRECTORY)) return kandidat;
  }
  return {};
}

Ergebnis<Kind> erzeuge(const Befehl& befehl, HANDLE stdIn, HANDLE stdOut, HANDLE stdErr, bool angehalten) {
  // A NUL would silently cut the command line or block short; "=" cannot
  // stand in a variable's name.
  auto hatNull = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  if (befehl.programm.empty() || hatNull(befehl.programm)) {
    return fehler(T("Kein gültiges Programm angegeben.", "No valid program given."));
  }
  for (const auto& a : befehl.argumente) {
    if (hatNull(a)) return fehler(T("Ungültiges Argument für ", "Invalid argument for ") + befehl.programm);
  }
  if (hatNull(befehl.ordner)) return fehler(T("Ungültiger Arbeitsordner.", "Invalid working folder."));
  for (const auto& [name, wert] : befehl.umgebung) {
    if (name.empty() || name.find('=') != std::string::npos || hatNull(name) || hatNull(wert)) {
      return fehler(T("Ungültige Umgebungsvariable für ", "Invalid environment variable for ") + befehl.programm);
    }
  }
  std::wstring anwendung;
  // A name with a slash, backslash or colon counts as a path and skips the search; anwendung then
  // stays empty and CreateProcessW takes the program from the command line.
  if (befehl.programm.find_first_of("\\/:") == std::string::npos) {
    anwendung = findeProgramm(befehl.programm);
    if (anwendung.empty()) return fehler(T("Programm nicht gefunden: ", "Program not found: ") + befehl.programm);
  }

  // Kept in a mutable string because CreateProcessW may write into the command line buffer.
  std::wstring zeile = breit(windowsKommandozeile(befehl.programm, befehl.argumente));
  std::wstring ordner = breit(befehl.ordner);
  std::wstring umgebung;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // Left empty when nothing is added, so that a null pointer is passed and the child gets this
  // process's environment.
  if (!befehl.umgebung.empty()) umgebung = umgebungsBlock(befehl.umgebung);
  if (befehl.versteckt) flags |= CREATE_NO_WINDOW;
  if (angehalten) flags |= CREATE_SUSPENDED;

  STARTUPINFOEXW si{};
  // The size must be that of the extended structure, matching EXTENDED_STARTUPINFO_PRESENT, or the
  // attribute list would not be read.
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
    // Null handles are left out and repeats are listed once: with stdOut equal to stdErr and a
    // stdIn, anzahl is 2. The list only narrows inheritance, so callers must pass handles that are
    // already inheritable.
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
    // This call is expected to fail; it only reports the buffer size needed for one attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &groesse);
    attributPuffer.resize(groesse);
    attribute = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributPuffer.data());
    if (!InitializeProcThreadAttributeList(attribute, 1, 0, &groesse)) {
      return fehler(T("Interner Fehler (Attribute): ", "Internal error (attributes): ") + systemText(GetLastError()));
    }
    // The attribute list keeps a pointer to erben rather than a copy, so the array must live until
    // the list is deleted.
    if (!UpdateProcThreadAttribute(attribute, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, erben, anzahl * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      DWORD code = GetLastError();
      DeleteProcThreadAttributeList(attribute);
      return fehler(T("Interner Fehler (Attribute): ", "Internal error (attributes): ") + systemText(code));
    }
    si.lpAttributeList = attribute;
  }

  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(anwendung.empty() ? nullptr : anwendung.c_str(), zeile.data(), nullptr, nullptr,
                           anzahl > 0 ? TRUE : FALSE, flags, umgebung.empty() ? nullptr : umgebung.data(),
                           ordner.empty() ? nullptr : ordner.c_str(), &si.StartupInfo, &pi);
  // Read before the attribute list is deleted, as a later call could overwrite the error code.
  DWORD code = GetLastError();
  if (attribute) DeleteProcThreadAttributeList(attribute);
  if (!ok) {
    if (!ordner.empty() && code == ERROR_DIRECTORY) {
      return fehler(T("Arbeitsordner nicht nutzbar: ", "Working folder not usable: ") + befehl.ordner + " (" +
                    systemText(code) + ")");
    }
    return fehler(T("Konnte nicht gestartet werden: ", "Could not be started: ") + befehl.programm + " (" +
                  systemText(code) + ")");
  }
  Kind kind;
  kind.prozess = Griff(pi.hProcess);
  kind.faden = Griff(pi.hThread);
  kind.pid = pi.dwProcessId;
  // The thread handle is only needed to resume a suspended child. Closing it leaves the child
  // running, and the process handle stays with the caller.
  if (!angehalten) kind.faden.schliesse();
  return kind;
}

}  // namespace quorva::plattform::win
