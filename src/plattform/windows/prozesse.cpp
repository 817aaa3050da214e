// Processes on Windows: tasklist and taskkill by image name, CreateProcessW
// for everything that runs, PowerShell's Start-Process for the elevated run.
#include "plattform/prozesse.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "basis/sprache.h"
#include "plattform/kommandozeile.h"
#include "plattform/windows/win.h"

#include <shellapi.h>

namespace quorva::plattform {

using win::breit;
using win::Griff;
using win::schmal;

std::string obsBildName() { return "obs64.exe"; }

std::string obsProgrammPfad(const std::string& programmOrdner) {
  std::string pfad = programmOrdner;
  if (!pfad.empty() && pfad.back() != '\\' && pfad.back() != '/') pfad += '\\';
  return pfad + "bin\\64bit\\obs64.exe";
}

namespace {

bool gleichOhneFall(std::string_view a, std::string_view b) {
  std::wstring wa = breit(a), wb = breit(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

std::string pfadVon(DWORD pid) {
  Griff p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!p) return "";
  std::wstring puffer(32768, L'\0');
  DWORD n = static_cast<DWORD>(puffer.size());
  if (!QueryFullProcessImageNameW(p.get(), 0, puffer.data(), &n)) return "";
  return schmal(std::wstring_view(puffer.data(), n));
}

// Reads a pipe to its end on its own thread, so a child that fills one pipe
// while we wait on the other cannot block both of us. The thread shares the
// state, so a thread that cannot be stopped never touches freed memory.
struct Leser {
  Griff rohr;
  std::string daten;
  static DWORD WINAPI lauf(void* zeiger) {
    std::unique_ptr<std::shared_ptr<Leser>> selbst(static_cast<std::shared_ptr<Leser>*>(zeiger));
    Leser& l = **selbst;
    char puffer[8192];
    DWORD n = 0;
    while (ReadFile(l.rohr.get(), puffer, sizeof puffer, &n, nullptr) && n > 0) l.daten.append(puffer, n);
    return 0;
  }
};

// An inheritable write end for the child and our own read end.
bool rohr(Griff& lesen, Griff& schreiben) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  lesen = Griff(r);
  schreiben = Griff(w);
  return true;
}

std::string dauerText(long long ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

Ergebnis<Ausgabe> fuehreAus(const Befehl& befehl, std::chrono::milliseconds zeitlimit) {
  auto aus = std::make_shared<Leser>(), err = std::make_shared<Leser>();
  Griff ausSchreiben, fehlerSchreiben;
  if (!rohr(aus->rohr, ausSchreiben) || !rohr(err->rohr, fehlerSchreiben)) {
    return fehler(T("Interner Fehler (Pipe): ", "Internal error (pipe): ") + win::systemText(GetLastError()));
  }
  // Standard input is NUL, so a tool that asks for input ends instead of waiting.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Griff nichts(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!nichts) {
    return fehler(T("Interner Fehler (NUL): ", "Internal error (NUL): ") + win::systemText(GetLastError()));
  }
  // The child starts held, joins a job that collects everything it starts,
  // and only then runs: past the time limit the whole tree is ended.
  auto kind = win::erzeuge(befehl, nichts.get(), ausSchreiben.get(), fehlerSchreiben.get(), true);
  ausSchreiben.schliesse();
  fehlerSchreiben.schliesse();
  nichts.schliesse();
  if (!kind) return std::unexpected(kind.error());
  Griff job(CreateJobObjectW(nullptr, nullptr));
  if (job && !AssignProcessToJobObject(job.get(), kind->prozess.get())) job.schliesse();
  ResumeThread(kind->faden.get());
  kind->faden.schliesse();

  Griff faeden[2];
  std::shared_ptr<Leser>* leser[2] = {new std::shared_ptr<Leser>(aus), new std::shared_ptr<Leser>(err)};
  for (int i = 0; i < 2; ++i) {
    faeden[i] = Griff(CreateThread(nullptr, 0, &Leser::lauf, leser[i], 0, nullptr));
    if (!faeden[i]) Leser::lauf(leser[i]);  // no thread to be had: read here, one pipe after the other
  }

  long long ms = std::max<long long>(0, zeitlimit.count());
  DWORD warte = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  bool abgelaufen = WaitForSingleObject(kind->prozess.get(), warte) == WAIT_TIMEOUT;
  if (abgelaufen) {
    if (job) TerminateJobObject(job.get(), 1);
    TerminateProcess(kind->prozess.get(), 1);
    WaitForSingleObject(kind->prozess.get(), 5000);
  }
  // A program the child started may still hold the pipes open; it gets a
  // moment, then the reads are cancelled so this call returns.
  bool vollstaendig[2] = {true, true};
  for (int i = 0; i < 2; ++i) {
    if (!faeden[i]) continue;
    if (WaitForSingleObject(faeden[i].get(), 2000) == WAIT_TIMEOUT) {
      CancelSynchronousIo(faeden[i].get());
      // A thread that still reads keeps its state; we leave it and its text.
      vollstaendig[i] = WaitForSingleObject(faeden[i].get(), 2000) == WAIT_OBJECT_0;
    }
  }
  if (abgelaufen) {
    return fehler(T("Zeitlimit überschritten, das Programm wurde beendet: ",
                    "Time limit exceeded, the program was ended: ") +
                  befehl.programm + " (" + dauerText(ms) + ")");
  }
  DWORD code = 0;
  GetExitCodeProcess(kind->prozess.get(), &code);
  Ausgabe ergebnis;
  ergebnis.code = static_cast<int>(code);
  if (vollstaendig[0]) ergebnis.aus = std::move(aus->daten);
  if (vollstaendig[1]) ergebnis.fehler = std::move(err->daten);
  return ergebnis;
}

Ergebnis<> starteLosgeloest(const Befehl& befehl) {
  auto kind = win::erzeuge(befehl);
  if (!kind) return std::unexpected(kind.error());
  return {};
}

Ergebnis<std::vector<Prozess>> prozesseNamens(std::string_view bildName) {
  Befehl b{.programm = "tasklist",
           .argumente = {"/FI", "IMAGENAME eq " + std::string(bildName), "/NH", "/FO", "CSV"},
           .ordner = "",
           .umgebung = {},
           .versteckt = true};
  auto aus = fuehreAus(b, std::chrono::seconds(30));
  if (!aus) return std::unexpected(aus.error());
  if (aus->code != 0) {
    return fehler(T("Die Prozessliste ließ sich nicht lesen: ", "The process list could not be read: ") +
                  win::trimme(win::ausCodepage(aus->fehler.empty() ? aus->aus : aus->fehler, CP_OEMCP)));
  }
  std::vector<Prozess> liste;
  for (auto& p : leseTasklistCsv(win::ausCodepage(aus->aus, CP_OEMCP))) {
    if (!gleichOhneFall(p.name, bildName)) continue;
    p.pfad = pfadVon(static_cast<DWORD>(p.pid));
    liste.push_back(std::move(p));
  }
  return liste;
}

Ergebnis<> beendeProzesse(std::string_view bildName, bool erzwingen) {
  Befehl b{.programm = "taskkill", .argumente = {}, .ordner = "", .umgebung = {}, .versteckt = true};
  if (erzwingen) b.argumente.push_back("/F");
  b.argumente.push_back("/IM");
  b.argumente.push_back(std::string(bildName));
  auto aus = fuehreAus(b, std::chrono::seconds(30));
  if (!aus) return std::unexpected(aus.error());
  // 128: no process of that name, which is what the caller wants.
  if (aus->code == 0 || aus->code == 128) return {};
  std::string text = win::trimme(win::ausCodepage(aus->fehler.empty() ? aus->aus : aus->fehler, CP_OEMCP));
  return fehler(T("„", "“") + std::string(bildName) + T("“ ließ sich nicht beenden: ", "” could not be ended: ") +
                text);
}

Ergebnis<> beendeMitKindern(std::string_view programmName) {
  if (!istProgrammName(programmName))
    return fehler(T("Kein gültiger Programmname: ", "Not a valid program name: ") + std::string(programmName));
  std::string bild = std::string(programmName) + ".exe";
  Befehl b{.programm = "taskkill", .argumente = {"/F", "/T", "/IM", bild}, .ordner = "", .umgebung = {},
           .versteckt = true};
  auto aus = fuehreAus(b, std::chrono::seconds(30));
  if (!aus) return std::unexpected(aus.error());
  // 128: no process of that name. taskkill's words for it depend on the
  // display language, its exit code does not.
  if (aus->code == 0 || aus->code == 128) return {};
  std::string text = win::trimme(win::ausCodepage(aus->fehler.empty() ? aus->aus : aus->fehler, CP_OEMCP));
  return fehler(T("„", "“") + bild + T("“ ließ sich nicht beenden: ", "” could not be ended: ") + text);
}

std::string ausKonsole(std::string_view bytes) { return win::ausCodepage(bytes, CP_OEMCP); }

Ergebnis<int> fuehreErhoehtAus(const Befehl& befehl) {
  // The user may take a while at the elevation prompt and the job itself
  // may be long; a day stands for "no limit".
  return fuehreErhoehtAusBis(befehl, std::chrono::hours(24));
}

bool windowsWerkzeuge() { return true; }

Ergebnis<int> fuehreErhoehtAusBis(const Befehl& befehl, std::chrono::milliseconds zeitlimit) {
  auto aus = fuehreAus(erhoehterAufruf(befehl), zeitlimit);
  if (!aus) return std::unexpected(aus.error());
  std::string ausgabe = win::trimme(aus->aus);
  std::size_t pos = ausgabe.rfind("OBSQ_CODE=");
  if (aus->code == 0 && pos != std::string::npos) {
    long long code = 0;
    const char* anfang = ausgabe.data() + pos + 10;
    const char* ende = ausgabe.data() + ausgabe.size();
    auto [rest, fc] = std::from_chars(anfang, ende, code);
    if (fc == std::errc{} && rest != anfang) return static_cast<int>(code);
  }
  // A refused prompt ends up here too, with PowerShell's words for it.
  std::string grund = win::trimme(aus->fehler);
  if (grund.empty()) grund = ausgabe;
  std::string text = T("Der Schritt mit Adminrechten lief nicht (Anfrage abgelehnt?)",
                       "The step with admin rights did not run (prompt refused?)");
  return fehler(grund.empty() ? text + "." : text + ": " + grund);
}

bool istAdmin() {
  using Abfrage = BOOL(WINAPI*)();
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return false;
  auto f = reinterpret_cast<Abfrage>(reinterpret_cast<void*>(GetProcAddress(shell, "IsUserAnAdmin")));
  bool admin = f && f() != FALSE;
  FreeLibrary(shell);
  return admin;
}

long eigeneProzessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string eigenesProgramm() {
  std::wstring puffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0) return "";
    if (n < puffer.size()) return schmal(std::wstring_view(puffer.data(), n));
    if (puffer.size() >= 32768) return "";
    puffer.resize(puffer.size() * 2);
  }
}

std::vector<std::string> eigeneArgumente(int, char**) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> aus;
  for (int i = 1; w && i < n; ++i) aus.push_back(schmal(w[i]));
  if (w) LocalFree(w);
  return aus;
}

}  // namespace quorva::plattform
