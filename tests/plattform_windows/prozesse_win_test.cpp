// The Windows process layer against real children: the test child
// quorva_kind.exe beside this program, and the system's own tools.
#include "plattform/prozesse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "plattform/kommandozeile.h"
#include "plattform/windows/win.h"

#include <shellapi.h>

namespace quorva::plattform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Cuts at the last backslash: "C:\a\b.exe" gives "C:\a". Without a backslash the whole text comes
// back, since find_last_of then returns npos.
std::string ordnerVon(const std::string& pfad) { return pfad.substr(0, pfad.find_last_of('\\')); }

std::string kindPfad() { return ordnerVon(eigenesProgramm()) + "\\quorva_kind.exe"; }

// Runs hidden, in no particular folder and with nothing added to the environment; tests that need
// something else change the returned value before they start it.
Befehl kind(std::vector<std::string> argumente) {
  return Befehl{.programm = kindPfad(), .argumente = std::move(argumente), .ordner = "", .umgebung = {},
                .versteckt = true};
}

// The "<bytes>:<text>\n" lines of the child's echo back into arguments.
std::vector<std::string> leseEcho(const std::string& aus) {
  std::vector<std::string> liste;
  std::size_t i = 0;
  // The length in front decides where an argument ends, so line ends and colons inside it do no
  // harm. For "3:abc\n0:\n" the first colon is at 1 and n is 3, so i moves to 1 + 1 + 3 + 1 = 6;
  // there the empty argument is read and i becomes 9, the end.
  while (i < aus.size()) {
    std::size_t doppel = aus.find(':', i);
    std::size_t n = std::stoul(aus.substr(i, doppel - i));
    liste.push_back(aus.substr(doppel + 1, n));
    i = doppel + 1 + n + 1;
  }
  return liste;
}

// Waits until the child has written its id into the file.
// Up to 30 s: under wine, with the other test shards running beside it, a
// child can take more than 10 s before it writes its file.
DWORD wartePid(const fs::path& datei) {
  // 600 rounds of 50 ms make the 30 s. The child opens its file without sharing, so a read during
  // its write fails and is tried again instead of yielding half a number. After the last round the
  // result is 0, which callers must check, as it is no usable process id.
  for (int i = 0; i < 600; ++i) {
    std::ifstream ein(datei);
    DWORD pid = 0;
    if (ein >> pid && pid != 0) return pid;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// Each entry is a case that quoting can get wrong: empty text, blanks, tabs and line ends, quotes,
// backslashes at the end (where they would escape the closing quote) or before a quote, text
// beyond ASCII, and characters that cmd would interpret.
const std::vector<std::string> schwierige = {
    "abc", "", "a b", "a\tb", "a\"b", "\"", "a \"b\"", "C:\\Program Files\\", "C:\\dir\\", "\\\\server\\share",
    "a\\\\\"b", "a b\\\\", "\\", "it's", "'a b'", "Grüße 日本 😀", "  ", "\\\"", "a\nb", "%PATH%", "^&|<>",
};

// Checks the quoting alone, without starting anything: Windows' own parser has to give back the
// same list. The program path is compared separately, because the parser treats the first entry by
// simpler rules than the rest.
TEST(WinKommandozeile, CommandLineToArgvWGibtJedesArgumentZurueck) {
  std::string zeile = windowsKommandozeile("C:\\Program Files\\x\\prog.exe", schwierige);
  int anzahl = 0;
  wchar_t** argv = CommandLineToArgvW(win::breit(zeile).c_str(), &anzahl);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> zurueck;
  for (int i = 0; i < anzahl; ++i) zurueck.push_back(win::schmal(argv[i]));
  // The array and its strings are one block, so a single LocalFree releases them; the texts were
  // copied into zurueck before that.
  LocalFree(argv);
  ASSERT_FALSE(zurueck.empty());
  EXPECT_EQ(zurueck.front(), "C:\\Program Files\\x\\prog.exe");
  EXPECT_EQ(std::vector<std::string>(zurueck.begin() + 1, zurueck.end()), schwierige);
}

TEST(WinKommandozeile, DieMeldungBleibtEinArgument) {
  std::string text = "OBS Quorva konnte nicht starten: \"Port\" C:\\pfad\\ \n zweite Zeile ' „x“";
  std::string arg = win::meldungsArgument(text);
  EXPECT_TRUE(arg.starts_with("javascript:alert(\"OBS Quorva konnte nicht starten: \\\"Port\\\" C:\\\\pfad\\\\ \\n"));
  EXPECT_TRUE(arg.ends_with("„x“\");close()"));
  int anzahl = 0;
  wchar_t** argv = CommandLineToArgvW(win::breit(windowsKommandozeile("mshta", {arg})).c_str(), &anzahl);
  ASSERT_NE(argv, nullptr);
  // Two entries, the program and the message: a blank or quote that was not protected would split
  // the message and raise the count.
  ASSERT_EQ(anzahl, 2);
  EXPECT_EQ(win::schmal(argv[1]), arg);
  LocalFree(argv);
}

// The same list as in the parser test, but now through a real process start and the C runtime's
// splitting in the child. The leading "echo" selects the child's mode and is not echoed back.
TEST(WinProzesse, ArgumenteKommenUnveraendertBeimKindAn) {
  std::vector<std::string> args = {"echo"};
  args.insert(args.end(), schwierige.begin(), schwierige.end());
  auto aus = fuehreAus(kind(args));
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->code, 0);
  EXPECT_EQ(leseEcho(aus->aus), schwierige);
}

TEST(WinProzesse, ArbeitsordnerUndUmgebung) {
  fs::path ordner = fs::temp_directory_path() / u8"quorva ordner ü";
  fs::create_directories(ordner);
  Befehl b = kind({"ordner"});
  b.ordner = win::schmal(ordner.wstring());
  auto aus = fuehreAus(b);
  ASSERT_TRUE(aus) << aus.error().text;
  // Compared as paths after conversion from UTF-8, so the ü in the folder name also checks the
  // encoding on the way to the child and back.
  EXPECT_EQ(fs::path(win::breit(aus->aus)), ordner);
  fs::remove_all(ordner);

  // Added variables reach the child; a name that exists in other case is
  // replaced, not doubled; the rest of the environment stays.
  SetEnvironmentVariableW(L"QUORVA_DOPPELT", L"alt");
  b = kind({"umgebung", "QUORVA_NEU"});
  b.umgebung = {{"QUORVA_NEU", "Wert mit Blank und ü"}, {"quorva_doppelt", "neu"}};
  aus = fuehreAus(b);
  ASSERT_TRUE(aus);
  EXPECT_EQ(aus->code, 0);
  EXPECT_EQ(aus->aus, "Wert mit Blank und ü");
  // Asks for the upper-case name although the addition was written in lower case. Were both
  // entries in the child's block, the old value "alt" could be the one found.
  b.argumente = {"umgebung", "QUORVA_DOPPELT"};
  aus = fuehreAus(b);
  ASSERT_TRUE(aus);
  EXPECT_EQ(aus->aus, "neu");
  b.argumente = {"umgebung", "PATH"};
  aus = fuehreAus(b);
  ASSERT_TRUE(aus);
  EXPECT_EQ(aus->code, 0);
  EXPECT_FALSE(aus->aus.empty());
  SetEnvironmentVariableW(L"QUORVA_DOPPELT", nullptr);

  // Without additions the child sees this process's environment.
  SetEnvironmentVariableW(L"QUORVA_GEERBT", L"ja");
  aus = fuehreAus(kind({"umgebung", "QUORVA_GEERBT"}));
  ASSERT_TRUE(aus);
  EXPECT_EQ(aus->aus, "ja");
  SetEnvironmentVariableW(L"QUORVA_GEERBT", nullptr);
}

// The child's "start" mode answers with three fields: show flag used, show value, console window
// present. "1 0 0" therefore means asked to hide and no console window.
TEST(WinProzesse, VersteckteKinderZeigenKeinFenster) {
  auto versteckt = fuehreAus(kind({"start"}));
  Befehl b = kind({"start"});
  b.versteckt = false;
  auto sichtbar = fuehreAus(b);
  ASSERT_TRUE(versteckt) << versteckt.error().text;
  ASSERT_TRUE(sichtbar) << sichtbar.error().text;
  // Asked to start hidden (SW_HIDE is 0), or left to its own default.
  EXPECT_TRUE(versteckt->aus.starts_with("1 0 ")) << versteckt->aus;
  EXPECT_TRUE(sichtbar->aus.starts_with("0 ")) << sichtbar->aus;
  // CREATE_NO_WINDOW shows only where a console has a window at all (not
  // under a headless wine): then the hidden child must have none.
  if (sichtbar->aus.ends_with(" 1")) {
    EXPECT_TRUE(versteckt->aus.ends_with(" 0")) << versteckt->aus;
  }
}

TEST(WinProzesse, CodeUndBeideAusgaben) {
  auto aus = fuehreAus(kind({"fehler"}));
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->code, 7);
  EXPECT_EQ(aus->aus, "ok");
  EXPECT_EQ(aus->fehler, "oops");
}

// The child writes 4096 bytes to each stream in turn, 256 times, far more than a pipe holds by
// default. It can only finish if both pipes are drained while it runs, and the full comparison
// shows that nothing was lost or mixed between them.
TEST(WinProzesse, VielAusgabeAufBeidenKanaelenBlockiertNicht) {
  auto aus = fuehreAus(kind({"viel", "1048576"}), 60s);
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->aus, std::string(1048576, 'a'));
  EXPECT_EQ(aus->fehler, std::string(1048576, 'b'));
}

// The child would sleep for 60 s, so coming back in under 20 s shows it was not waited for; the
// gap above the 500 ms limit leaves room for a slow machine. Running out of time is reported as an
// error naming the program, not as a result with an exit code.
TEST(WinProzesse, ZeitlimitBeendetDasKind) {
  auto start = std::chrono::steady_clock::now();
  auto aus = fuehreAus(kind({"schlafe", "60000"}), 500ms);
  auto dauer = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(aus);
  EXPECT_NE(aus.error().text.find("quorva_kind.exe"), std::string::npos) << aus.error().text;
  EXPECT_LT(dauer, 20s);
}

TEST(WinProzesse, ZeitlimitBeendetAuchWasDasKindStartete) {
  fs::path pidDatei = fs::temp_directory_path() / ("quorva-enkel-" + std::to_string(GetCurrentProcessId()));
  fs::remove(pidDatei);
  // fuehreAus blocks until the time limit, so it runs in its own thread while this one learns the
  // grandchild's id.
  std::thread lauf([&] { EXPECT_FALSE(fuehreAus(kind({"enkel", win::schmal(pidDatei.wstring())}), 3s)); });
  DWORD enkel = wartePid(pidDatei);
  ASSERT_NE(enkel, 0u);
  // Opened before the join, while the grandchild should still be running. An open handle keeps
  // referring to that process even after it ends, whereas its bare id could by then belong to
  // another.
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, enkel);
  lauf.join();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0) << "the grandchild outlived the time limit";
  CloseHandle(h);
  fs::remove(pidDatei);
}

TEST(WinProzesse, UnbekanntesProgrammIstEinFehler) {
  Befehl b{.programm = "quorva-gibt-es-nicht", .argumente = {}, .ordner = "", .umgebung = {}, .versteckt = true};
  auto aus = fuehreAus(b);
  ASSERT_FALSE(aus);
  EXPECT_NE(aus.error().text.find("quorva-gibt-es-nicht"), std::string::npos);
  EXPECT_FALSE(starteLosgeloest(b));
}

TEST(WinProzesse, UngueltigeBefehleStartenNichts) {
  // The explicit length 3 keeps the zero byte inside the string. A Windows command line ends at
  // the first zero, so such an argument could only arrive cut short; it has to be refused.
  Befehl b = kind({"echo", std::string("a\0b", 3)});
  EXPECT_FALSE(fuehreAus(b));
  b = kind({"echo"});
  // In an environment block the first "=" ends the name, so "A=B" with the value "x" would arrive
  // as a variable A with the value "B=x". An empty name is refused as well.
  b.umgebung = {{"A=B", "x"}};
  EXPECT_FALSE(fuehreAus(b));
  b.umgebung = {{"", "x"}};
  EXPECT_FALSE(starteLosgeloest(b));
  b = kind({"echo"});
  b.ordner = "C:\\quorva-gibt-es-nicht";
  auto e = fuehreAus(b);
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().text.find("quorva-gibt-es-nicht"), std::string::npos) << e.error().text;
}

TEST(WinProzesse, NamenWerdenNieImAktuellenOrdnerGesucht) {
  // A program of that name in the current folder (the user's downloads, say)
  // must not run in place of the one on PATH.
  fs::path ordner = fs::temp_directory_path() / "quorva-suche";
  fs::remove_all(ordner);
  fs::create_directories(ordner / "hier");
  fs::create_directories(ordner / "pfad");
  fs::copy_file(win::breit(kindPfad()), ordner / "hier" / "quorva_gesucht.exe");
  wchar_t vorher[32768];
  GetCurrentDirectoryW(32768, vorher);
  SetCurrentDirectoryW((ordner / "hier").c_str());
  Befehl b{.programm = "quorva_gesucht", .argumente = {"echo", "x"}, .ordner = "", .umgebung = {},
           .versteckt = true};
  // Only the current folder holds the program at this point, so finding it would mean the current
  // folder was searched. The result is checked further down, once the folder and PATH are
  // restored.
  auto nichtGefunden = fuehreAus(b);

  fs::copy_file(win::breit(kindPfad()), ordner / "pfad" / "quorva_gesucht.exe");
  std::wstring pfad(32768, L'\0');
  // The call returns the length without the closing zero, and resize cuts the buffer to it;
  // otherwise the new entry would be appended behind thousands of zero characters.
  pfad.resize(GetEnvironmentVariableW(L"PATH", pfad.data(), 32768));
  SetEnvironmentVariableW(L"PATH", (pfad + L";" + (ordner / "pfad").wstring()).c_str());
  // Both copies would print the same, so this run shows that PATH is searched, while the run
  // before it shows that the current folder is not.
  auto gefunden = fuehreAus(b);
  SetEnvironmentVariableW(L"PATH", pfad.c_str());
  // Has to come before the delete: Windows does not remove a folder that is some process's current
  // one.
  SetCurrentDirectoryW(vorher);
  fs::remove_all(ordner);

  ASSERT_FALSE(nichtGefunden);
  EXPECT_NE(nichtGefunden.error().text.find("quorva_gesucht"), std::string::npos);
  ASSERT_TRUE(gefunden) << gefunden.error().text;
  EXPECT_EQ(gefunden->aus, "1:x\n");
}

// Gives each test a folder with a renamed copy of the child, which the test may start several
// times and end by its image name. The name contains this process's id, so test programs running
// side by side do not end each other's children.
class WinOpfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = fs::temp_directory_path() / "quorva-opfer";
    fs::create_directories(ordner);
    // A copy under its own image name, so ending it by name hits nothing else.
    bild = "quorva_opfer_" + std::to_string(GetCurrentProcessId()) + ".exe";
    fs::copy_file(win::breit(kindPfad()), ordner / bild, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    // The processes go first, because Windows does not delete the file of a running program. This
    // also ends children that a failed assertion left behind.
    beendeProzesse(bild, true);
    std::error_code f;
    for (int i = 0; i < 50 && !fs::remove_all(ordner, f) && f; ++i) std::this_thread::sleep_for(100ms);
  }
  // Starts the copy detached; its process handle, or null.
  HANDLE starte(const std::string& name) {
    fs::path pidDatei = ordner / (name + ".pid");
    Befehl b{.programm = win::schmal((ordner / bild).wstring()),
             .argumente = {"pid", win::schmal(pidDatei.wstring()), "60000"},
             .ordner = win::schmal(ordner.wstring()),
             .umgebung = {},
             .versteckt = true};
    // A detached start reports only whether it worked, so the process id has to come from the file
    // the child writes.
    if (!starteLosgeloest(b)) return nullptr;
    DWORD pid = wartePid(pidDatei);
    // SYNCHRONIZE is needed to wait for the process, the query right for GetProcessId. The caller
    // closes the handle.
    return pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
  }
  fs::path ordner;
  std::string bild;
};

TEST_F(WinOpfer, LosgeloestGestartetImArbeitsordnerUndBeiNamenBeendet) {
  HANDLE a = starte("a");
  HANDLE b = starte("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means the process has not ended.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT) << "the child must keep running after the start returns";
  auto e = beendeProzesse(bild, true);
  EXPECT_TRUE(e) << e.error().text;
  EXPECT_EQ(WaitForSingleObject(a, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 10000), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
  // Nothing of that name left: still no error.
  EXPECT_TRUE(beendeProzesse(bild, true));
  EXPECT_TRUE(beendeProzesse(bild, false));
}

// An unfiltered list on a working system contains at least this test program, so an empty one
// means that tasklist itself is of no use here.
bool tasklistListetEtwas() {
  auto aus = fuehreAus(Befehl{.programm = "tasklist", .argumente = {"/NH", "/FO", "CSV"}, .ordner = "",
                              .umgebung = {}, .versteckt = true});
  return aus && !leseTasklistCsv(aus->aus).empty();
}

TEST_F(WinOpfer, ProzesseNamensFindetJedenMitPidUndPfad) {
  // Before the copy is started, no match must be an empty list and not an error.
  auto keiner = prozesseNamens(bild);
  ASSERT_TRUE(keiner) << keiner.error().text;
  EXPECT_TRUE(keiner->empty());
  if (!tasklistListetEtwas()) GTEST_SKIP() << "this tasklist lists no processes at all (wine's is a stub)";

  HANDLE a = starte("a");
  ASSERT_NE(a, nullptr);
  DWORD pid = GetProcessId(a);
  // Image names on Windows ignore case, so the upper-case spelling must find the same process. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  std::string grossGeschrieben = bild;
  for (auto& c : grossGeschrieben) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto liste = prozesseNamens(grossGeschrieben);
  ASSERT_TRUE(liste) << liste.error().text;
  ASSERT_EQ(liste->size(), 1u);
  EXPECT_EQ(liste->front().pid, static_cast<long>(pid));
  EXPECT_EQ(fs::path(win::breit(liste->front().pfad)), ordner / bild);
  CloseHandle(a);
}

// Another thread's pipe, inheritable as every child's pipe must be while its
// child is created. Once we close our write end, the pipe is broken unless a
// child holds a copy.
struct FremdesRohr {
  HANDLE lesen = nullptr, schreiben = nullptr;
  FremdesRohr() {
    // The TRUE makes both ends inheritable, so any child created with general handle inheritance
    // would receive a copy.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    CreatePipe(&lesen, &schreiben, &sa, 0);
  }
  ~FremdesRohr() {
    CloseHandle(lesen);
    // Null once gebrochen() has closed the write end, which keeps it from being closed twice.
    if (schreiben) CloseHandle(schreiben);
  }
  bool gebrochen() {
    if (schreiben) CloseHandle(schreiben);
    schreiben = nullptr;
    DWORD n = 0;
    // Peeking does not block as a read would. With no write end left anywhere it fails with
    // ERROR_BROKEN_PIPE; if a child holds a copy, it succeeds with 0 bytes available and the
    // answer is false.
    return !PeekNamedPipe(lesen, nullptr, 0, nullptr, &n, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
  }
};

// TerminateProcess returns before the process is really gone, hence the wait of up to 5 s. A
// process that can no longer be opened is left alone.
void beende(DWORD pid) {
  HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!h) return;
  TerminateProcess(h, 0);
  WaitForSingleObject(h, 5000);
  CloseHandle(h);
}

TEST(WinProzesse, KinderErbenKeineFremdenHandles) {
  // Had a long child inherited a pipe another thread made for its own short
  // child, that thread's read would wait for the long child to end.
  fs::path pidDatei = fs::temp_directory_path() / ("quorva-erbe-" + std::to_string(GetCurrentProcessId()));
  {
    FremdesRohr fremd;
    std::thread lang([&] { (void)fuehreAus(kind({"pid", win::schmal(pidDatei.wstring()), "3000"}), 20s); });
    DWORD pid = wartePid(pidDatei);
    EXPECT_NE(pid, 0u);
    // Must be asked while the child is still alive: once it ends, its copies of handles close and
    // the pipe would look broken in either case. The child stays for 3000 ms after writing its id.
    EXPECT_TRUE(fremd.gebrochen()) << "the child of fuehreAus inherited a handle not meant for it";
    // Ending the child early lets fuehreAus return, so the join need not wait out the rest of the
    // 3 s.
    beende(pid);
    lang.join();
  }
  // Without this the second wartePid could read the id of the first child, which has already
  // ended.
  fs::remove(pidDatei);
  {
    FremdesRohr fremd;
    // No thread is needed here, since a detached start returns while the child is still running.
    ASSERT_TRUE(starteLosgeloest(kind({"pid", win::schmal(pidDatei.wstring()), "3000"})));
    DWORD pid = wartePid(pidDatei);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(fremd.gebrochen()) << "the detached child inherited a handle";
    beende(pid);
  }
  fs::remove(pidDatei);
}

// If run, the child would end with code 7. A PowerShell that prints nothing gives no such code,
// and that silence must become an error rather than count as success.
TEST(WinProzesse, ErhoehterLaufOhnePowerShellIstEinFehler) {
  auto ps = fuehreAus(Befehl{.programm = "powershell",
                             .argumente = {"-NoProfile", "-NonInteractive", "-Command", "[Console]::Out.Write(6*7)"},
                             .ordner = "", .umgebung = {}, .versteckt = true});
  if (ps && ps->aus == "42") GTEST_SKIP() << "a real PowerShell would show the elevation prompt";
  // wine's powershell does nothing and says nothing; that is no exit code.
  auto e = fuehreErhoehtAus(kind({"fehler"}));
  EXPECT_FALSE(e);
}

TEST(WinProzesse, EigenesProgrammUndAdmin) {
  std::string ich = eigenesProgramm();
  // The child is looked up beside this program, so a wrong own path would make nearly every test
  // here fail; this one shows the cause directly.
  EXPECT_TRUE(ich.ends_with("\\quorva_tests.exe")) << ich;
  EXPECT_TRUE(fs::exists(win::breit(ich)));
  EXPECT_TRUE(fs::exists(win::breit(kindPfad())));

  // Compared with the token's membership in the Administrators group.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  BOOL mitglied = FALSE;
  // A null token means the caller's own. Only an enabled membership counts, so an administrator's
  // process that was not elevated gives FALSE here, and istAdmin() has to agree.
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &mitglied));
  FreeSid(admins);
  EXPECT_EQ(istAdmin(), mitglied != FALSE);
}

TEST(WinProzesse, ObsNamen) {
  EXPECT_EQ(obsBildName(), "obs64.exe");
  EXPECT_EQ(obsProgrammPfad("C:\\Program Files\\obs-studio"), "C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe");
  // A backslash at the end of the folder must not be doubled in the joined path.
  EXPECT_EQ(obsProgrammPfad("D:\\OBS\\"), "D:\\OBS\\bin\\64bit\\obs64.exe");
}

}  // namespace
}  // namespace quorva::plattform
