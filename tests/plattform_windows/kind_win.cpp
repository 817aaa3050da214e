// The child process of the Windows platform tests. It shows what it received:
// its arguments (as the C runtime split them), its working folder and its
// environment, and it produces output, exit codes and waits on request.
// Copied as "powershell.exe" it stands in for PowerShell (see powershell()).
#include <windows.h>

#include <string>
#include <string_view>

namespace {

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void schreibe(DWORD welcher, std::string_view text) {
  HANDLE h = GetStdHandle(welcher);
  while (!text.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr)) return;
    text.remove_prefix(n);
  }
}

// As PowerShell for the facts scripts: checks the arguments the program
// passes and prints facts behind a byte-order mark, as Windows PowerShell
// does (one object that both the PC and the Windows facts can read).
int powershell(int argc, wchar_t** argv) {
  const wchar_t* soll[] = {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass", L"-Command"};
  if (argc != 7) return 3;
  for (int i = 0; i < 5; ++i) {
    if (std::wstring_view(argv[i + 1]) != soll[i]) return 3;
  }
  if (std::wstring_view(argv[6]).find(L"ConvertTo-Json") == std::wstring_view::npos) return 4;
  schreibe(STD_OUTPUT_HANDLE, "\xEF\xBB\xBF{\"os\":{\"Caption\":\"Windows 11\",\"BuildNumber\":\"22631\"},\"osBuild\":\"22631\"}");
  return 0;
}

// As a recording stand-in for a Windows tool (copied as "powercfg.exe" and
// the like): when QUORVA_AUFZEICHNUNG names a file, appends its own name
// without ".exe", each argument and "--", one per line; writes
// QUORVA_AUSGABE to standard error and ends with the code in QUORVA_CODE.
bool zeichneAuf(std::wstring_view name, int argc, wchar_t** argv, int& code) {
  wchar_t datei[32768], puffer[32768];
  DWORD n = GetEnvironmentVariableW(L"QUORVA_AUFZEICHNUNG", datei, 32768);
  if (n == 0 || n >= 32768) return false;
  if (name.size() > 4 && CompareStringOrdinal(name.data() + name.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL)
    name.remove_suffix(4);
  std::string text = utf8(name) + "\n";
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
  text += "--\n";
  HANDLE f = CreateFileW(datei, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  DWORD geschrieben = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &geschrieben, nullptr);
  CloseHandle(f);
  n = GetEnvironmentVariableW(L"QUORVA_AUSGABE", puffer, 32768);
  if (n > 0 && n < 32768) schreibe(STD_ERROR_HANDLE, utf8(std::wstring_view(puffer, n)));
  n = GetEnvironmentVariableW(L"QUORVA_CODE", puffer, 32768);
  code = n > 0 && n < 32768 ? static_cast<int>(std::wcstol(puffer, nullptr, 10)) : 0;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t selbst[32768];
  DWORD laenge = GetModuleFileNameW(nullptr, selbst, 32768);
  std::wstring_view name(selbst, laenge);
  name.remove_prefix(name.find_last_of(L'\\') + 1);
  if (int code = 0; zeichneAuf(name, argc, argv, code)) return code;
  if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), L"powershell.exe", -1, TRUE) == CSTR_EQUAL)
    return powershell(argc, argv);
  std::wstring art = argc > 1 ? argv[1] : L"";
  if (art == L"echo") {
    // Each argument as "<bytes>:<text>\n", so blanks and line ends stay visible.
    for (int i = 2; i < argc; ++i) {
      std::string a = utf8(argv[i]);
      schreibe(STD_OUTPUT_HANDLE, std::to_string(a.size()) + ":" + a + "\n");
    }
    return 0;
  }
  if (art == L"ordner") {
    wchar_t puffer[32768];
    DWORD n = GetCurrentDirectoryW(32768, puffer);
    schreibe(STD_OUTPUT_HANDLE, utf8(std::wstring_view(puffer, n)));
    return 0;
  }
  if (art == L"umgebung" && argc > 2) {
    wchar_t puffer[32768];
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(argv[2], puffer, 32768);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 3;
    schreibe(STD_OUTPUT_HANDLE, utf8(std::wstring_view(puffer, n)));
    return 0;
  }
  if (art == L"start") {
    // How it was asked to show itself: "<uses show flag> <show value> <has console window>".
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    schreibe(STD_OUTPUT_HANDLE, std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0) + " " +
                                    std::to_string(si.wShowWindow) + " " +
                                    std::to_string(GetConsoleWindow() != nullptr ? 1 : 0));
    return 0;
  }
  if (art == L"fehler") {
    schreibe(STD_OUTPUT_HANDLE, "ok");
    schreibe(STD_ERROR_HANDLE, "oops");
    return 7;
  }
  if (art == L"viel" && argc > 2) {
    // Both streams in turns: a parent that reads one after the other blocks.
    long n = std::wcstol(argv[2], nullptr, 10);
    std::string a(4096, 'a'), b(4096, 'b');
    for (long i = 0; i < n; i += 4096) {
      schreibe(STD_OUTPUT_HANDLE, a);
      schreibe(STD_ERROR_HANDLE, b);
    }
    return 0;
  }
  if (art == L"schlafe" && argc > 2) {
    Sleep(static_cast<DWORD>(std::wcstol(argv[2], nullptr, 10)));
    return 0;
  }
  if (art == L"pid" && argc > 3) {
    // Writes its id into a file (so the test can watch it), then waits.
    HANDLE f = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string pid = std::to_string(GetCurrentProcessId());
    DWORD n = 0;
    WriteFile(f, pid.data(), static_cast<DWORD>(pid.size()), &n, nullptr);
    CloseHandle(f);
    Sleep(static_cast<DWORD>(std::wcstol(argv[3], nullptr, 10)));
    return 0;
  }
  if (art == L"kind" && argc > 3) {
    // Starts another program (a copy under another name) that writes its id
    // into the file, then waits itself: ending by name with /T must end both.
    std::wstring zeile = L"\"" + std::wstring(argv[2]) + L"\" pid \"" + argv[3] + L"\" 60000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[2], zeile.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
      return 4;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Sleep(60000);
    return 0;
  }
  if (art == L"enkel" && argc > 2) {
    // Starts a grandchild that writes its id into the file, then waits itself.
    wchar_t selbst[32768];
    GetModuleFileNameW(nullptr, selbst, 32768);
    std::wstring zeile = L"\"" + std::wstring(selbst) + L"\" pid \"" + argv[2] + L"\" 60000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(selbst, zeile.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
      return 4;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Sleep(60000);
    return 0;
  }
  return 2;
}
