/*
 * Checks how programs are run, detached, found and ended on Linux, using real child processes.
 * Most commands are short shell scripts whose output or files show what the child saw. Where a
 * test looks for a process by name, it runs a copy of sleep or sh under a name of its own, so that
 * other processes do not disturb the count. Time bounds tell a prompt return from one forced by a
 * limit, and several tests also check that no ended child is left unreaped.
 */
#include "plattform/prozesse.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "basis/sprache.h"
#include "testumgebung.h"

namespace quorva::plattform {
namespace {

using namespace quorva::testplattform;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Runs the script with /bin/sh, in the current folder and without extra variables; tests that need
// these set them afterwards.
Befehl sh(const std::string& skript) { return Befehl{"/bin/sh", {"-c", skript}, "", {}, true}; }

// The process functions look for a file name, while the tests hold full paths.
std::string name(const std::string& pfad) { return fs::path(pfad).filename().string(); }

// Children of this test process that ended but were never reaped.
int zombieKinder() {
  // A missing /proc gives 0: the loop ends at once and closedir is skipped.
  int anzahl = 0;
  DIR* d = ::opendir("/proc");
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    // Entries that are no process either have no stat file or one without a ")", and are passed
    // over.
    std::string stat = lese(std::string("/proc/") + e->d_name + "/stat");
    // The program name stands in parentheses and may itself hold blanks or ")". Only after the
    // last ")" do the fields have fixed places: the state, then the parent's id.
    auto zu = stat.rfind(')');
    if (zu == std::string::npos) continue;
    char zustand = 0;
    long eltern = 0;
    if (std::sscanf(stat.c_str() + zu + 1, " %c %ld", &zustand, &eltern) == 2 && zustand == 'Z' &&
        eltern == ::getpid())
      ++anzahl;
  }
  if (d) ::closedir(d);
  return anzahl;
}

// False both when nothing is found and when the query itself fails.
bool laeuft(const std::string& bild) {
  auto liste = prozesseNamens(bild);
  return liste && !liste->empty();
}

// --- fuehreAus ---

struct GrosseAusgabe {
  const char* fall;
  const char* skript;
};

// The two cases differ only in which stream is filled first.
class FuehreAusGross : public ::testing::TestWithParam<GrosseAusgabe> {};

// A child that fills one pipe while we might be waiting on the other must not
// block: both orders, 1 MiB each, far above the pipe buffer.
TEST_P(FuehreAusGross, LiestBeideAusgabenZugleich) {
  auto start = steady_clock::now();
  auto aus = fuehreAus(sh(GetParam().skript), std::chrono::seconds(30));
  ASSERT_TRUE(aus) << aus.error().text;
  // The code 3 comes from the script's last command, so it shows that the script ran to its end.
  EXPECT_EQ(aus->code, 3);
  // 1 << 20 is 1048576, the byte count given to head, so a lost or doubled block shows up here.
  EXPECT_EQ(aus->aus, std::string(1 << 20, 'a'));
  EXPECT_EQ(aus->fehler, std::string(1 << 20, 'e'));
  // Well below the 30 seconds allowed, so the result cannot owe itself to the time limit.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(
    Reihenfolgen, FuehreAusGross,
    ::testing::Values(
        GrosseAusgabe{"FehlerZuerst",
                      "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' a; exit 3"},
        GrosseAusgabe{"AusgabeZuerst",
                      "head -c 1048576 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 3"}),
    [](const auto& info) { return std::string(info.param.fall); });

TEST(FuehreAus, ArbeitsordnerUmgebungUndLeereEingabe) {
  TempOrdner ordner;
  Umgebung alt("QUORVA_ALT", "vorher");
  // The final cat returns at once only if standard input is empty. With an input left open it
  // would hang until the limit.
  Befehl b = sh("pwd; printf '%s\\n' \"$QX\" \"$QUORVA_ALT\" \"$QUORVA_BLEIBT\"; readlink /proc/$$/fd/0; cat");
  b.ordner = ordner.pfad().string();
  // QX holds shell syntax that must arrive as plain text; QUORVA_ALT replaces the inherited
  // "vorher".
  b.umgebung = {{"QX", "mit blank; $(kein) `befehl`"}, {"QUORVA_ALT", "nachher"}};
  // Set after the command was built but before it runs: the environment is inherited at the start.
  Umgebung bleibt("QUORVA_BLEIBT", "geerbt");
  auto aus = fuehreAus(b, std::chrono::seconds(10));
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->code, 0);
  EXPECT_EQ(zeilen(aus->aus), (std::vector<std::string>{ordner.pfad().string(), "mit blank; $(kein) `befehl`",
                                                        "nachher", "geerbt", "/dev/null"}));
}

TEST(FuehreAus, ArgumenteKommenUnveraendertAn) {
  std::vector<std::string> args = {"a b", "", "$(id)", "\"'\\", "ü;|&"};
  // The last "sh" becomes $0 of the script. Without it the first test argument would take that
  // place and be missing from the loop.
  Befehl b{"/bin/sh", {"-c", "for a; do printf '[%s]\\n' \"$a\"; done", "sh"}, "", {}, true};
  b.argumente.insert(b.argumente.end(), args.begin(), args.end());
  auto aus = fuehreAus(b, std::chrono::seconds(10));
  ASSERT_TRUE(aus) << aus.error().text;
  // The brackets make the empty argument visible as [] and show where blanks belong.
  EXPECT_EQ(aus->aus, "[a b]\n[]\n[$(id)]\n[\"'\\]\n[ü;|&]\n");
}

// Descriptors this program holds open (server socket, files) never reach a child.
TEST(FuehreAus, KindErbtKeineOffenenDateien) {
  int offen = ::open("/etc/passwd", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(offen, 0);
  auto aus = fuehreAus(sh("ls /proc/$$/fd"), std::chrono::seconds(10));
  ::close(offen);
  ASSERT_TRUE(aus) << aus.error().text;
  // Only the three standard streams may be listed; an inherited file would add a further number.
  EXPECT_EQ(aus->aus, "0\n1\n2\n");
}

TEST(FuehreAus, FindetProgrammAufPfad) {
  // A name without a slash is looked up on PATH.
  auto aus = fuehreAus(Befehl{"echo", {"hallo"}, "", {}, true}, std::chrono::seconds(10));
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->aus, "hallo\n");
}

TEST(FuehreAus, BeendetDurchSignalGibtShellCode) {
  auto aus = fuehreAus(sh("kill -9 $$"), std::chrono::seconds(10));
  ASSERT_TRUE(aus) << aus.error().text;
  // A child ended by a signal has no exit code, so it gets 128 plus the signal number as in a
  // shell, here 137.
  EXPECT_EQ(aus->code, 128 + 9);
}

// Past the limit the child and whatever it started are killed at once.
TEST(FuehreAus, ZeitlimitBeendetKindUndEnkel) {
  TempOrdner ordner;
  std::string schlaf = eindeutigeKopie(ordner, "/bin/sleep", "qz");
  auto start = steady_clock::now();
  // The command after sleep keeps the shell alive as its parent, so there really is a grandchild.
  // Without it a shell may replace itself with sleep.
  auto aus = fuehreAus(sh("'" + schlaf + "' 30; echo nie"), milliseconds(300));
  auto dauer = steady_clock::now() - start;
  ASSERT_FALSE(aus);
  EXPECT_FALSE(aus.error().text.empty());
  // The limit of 300 ms plus one second for ending the processes, far from the 30 seconds of the
  // sleep.
  EXPECT_LT(dauer, milliseconds(1300));
  // The grandchild is not ours to reap, so it may stay listed for a moment after it was killed.
  EXPECT_TRUE(warteBis([&] { return !laeuft(name(schlaf)); }, std::chrono::seconds(2)));
  EXPECT_EQ(zombieKinder(), 0);
}

// A background child that keeps the output open must not hold the caller
// until the time limit once the program itself has ended.
TEST(FuehreAus, EnkelMitOffenerAusgabeHaeltNichtAuf) {
  TempOrdner ordner;
  std::string schlaf = eindeutigeKopie(ordner, "/bin/sleep", "qe");
  auto start = steady_clock::now();
  // The sleep goes to the background and inherits the output pipe, so the end of the pipe would
  // come only after 20 seconds.
  auto aus = fuehreAus(sh("'" + schlaf + "' 20 & echo fertig"), std::chrono::seconds(15));
  auto dauer = steady_clock::now() - start;
  (void)beendeProzesse(name(schlaf), true);
  // The sleep is ended before the assertions, because a failing ASSERT would leave the test and
  // the process running.
  ASSERT_TRUE(aus) << aus.error().text;
  EXPECT_EQ(aus->aus, "fertig\n");
  EXPECT_EQ(aus->code, 0);
  EXPECT_LT(dauer, std::chrono::seconds(3));
}

struct Unstartbar {
  const char* fall;
  // A function, not a finished command: some paths lie in the temporary folder, which exists only
  // once the test runs.
  std::function<Befehl(const TempOrdner&)> befehl;
};

Befehl nichtAusfuehrbar(const TempOrdner& o) {
  // Written without the executable flag, so the file exists and has a valid first line but cannot
  // be started.
  schreibe(o / "text.sh", "#!/bin/sh\necho nein\n");
  return Befehl{o / "text.sh", {}, "", {}, true};
}

// Shared by fuehreAus and starteLosgeloest, which must both report each of these as an error.
const Unstartbar unstartbar[] = {
    {"NameNichtAufPfad", [](const TempOrdner&) { return Befehl{"quorva-gibt-es-nicht", {}, "", {}, true}; }},
    {"PfadFehlt", [](const TempOrdner& o) { return Befehl{o / "fehlt", {}, "", {}, true}; }},
    {"NichtAusfuehrbar", nichtAusfuehrbar},
    {"EinOrdner", [](const TempOrdner& o) { return Befehl{o.pfad().string(), {}, "", {}, true}; }},
    {"ArbeitsordnerFehlt", [](const TempOrdner& o) { return Befehl{"/bin/true", {}, o / "fehlt", {}, true}; }},
    {"LeeresProgramm", [](const TempOrdner&) { return Befehl{"", {}, "", {}, true}; }},
};

void PrintTo(const Unstartbar& u, std::ostream* os) { *os << u.fall; }
void PrintTo(const GrosseAusgabe& g, std::ostream* os) { *os << g.fall; }

class FuehreAusUnstartbar : public ::testing::TestWithParam<Unstartbar> {};

TEST_P(FuehreAusUnstartbar, IstEinFehler) {
  TempOrdner o;
  auto aus = fuehreAus(GetParam().befehl(o), std::chrono::seconds(10));
  // A program that never ran gives an error, not a result with a code such as the 127 of a shell.
  ASSERT_FALSE(aus);
  EXPECT_FALSE(aus.error().text.empty());
  // A failed start must not leave an ended child behind either.
  EXPECT_EQ(zombieKinder(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, FuehreAusUnstartbar, ::testing::ValuesIn(unstartbar),
                         [](const auto& info) { return std::string(info.param.fall); });

TEST(FuehreAus, FehlerTextNenntProgrammInDerSprache) {
  setzeSpracheWert("en");
  auto aus = fuehreAus(Befehl{"quorva-gibt-es-nicht", {}, "", {}, true});
  // Reset before the assertions, so that a failure here does not leave later tests in English.
  setzeSpracheWert("de");
  ASSERT_FALSE(aus);
  EXPECT_EQ(aus.error().text, "Program not found: quorva-gibt-es-nicht");
}

// --- starteLosgeloest ---

class StarteLosgeloestUnstartbar : public ::testing::TestWithParam<Unstartbar> {};

// Although the detached start does not wait for the program, it must still learn whether the start
// itself worked.
TEST_P(StarteLosgeloestUnstartbar, IstEinFehler) {
  TempOrdner o;
  auto r = starteLosgeloest(GetParam().befehl(o));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
  EXPECT_EQ(zombieKinder(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, StarteLosgeloestUnstartbar, ::testing::ValuesIn(unstartbar),
                         [](const auto& info) { return std::string(info.param.fall); });

// The child runs in the given folder with the extra variables, in its own
// session, with all standard streams on /dev/null, and leaves no zombie.
TEST(StarteLosgeloest, OrdnerUmgebungUndEigeneSitzung) {
  TempOrdner ordner;
  // The links are read before the braces, since inside them standard output already points to
  // info.tmp. The rename at the end lets the test take an existing info as complete.
  Befehl b = sh(
      "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
      "{ pwd; printf '%s\\n' \"$QX\"; cut -d' ' -f6 /proc/$$/stat; echo \"$fds\"; } > info.tmp; mv info.tmp info");
  b.ordner = ordner.pfad().string();
  b.umgebung = {{"QX", "wert mit \"blank\""}};
  auto start = steady_clock::now();
  ASSERT_TRUE(starteLosgeloest(b));
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_TRUE(warteBis([&] { return fs::exists(ordner / "info"); }));
  auto z = zeilen(lese(ordner / "info"));
  // Folder, variable, session and the three stream links, in the order the script writes them.
  ASSERT_EQ(z.size(), 6u);
  EXPECT_EQ(z[0], ordner.pfad().string());
  EXPECT_EQ(z[1], "wert mit \"blank\"");
  // Field 6 of stat is the session id. In our session, closing the terminal could end the child
  // too.
  EXPECT_NE(z[2], std::to_string(::getsid(0))) << "still in our session";
  EXPECT_EQ(z[3], "/dev/null");
  EXPECT_EQ(z[4], "/dev/null");
  EXPECT_EQ(z[5], "/dev/null");
  EXPECT_EQ(zombieKinder(), 0);
}

// Returns at once even though the program keeps running.
TEST(StarteLosgeloest, WartetNicht) {
  TempOrdner ordner;
  std::string schlaf = eindeutigeKopie(ordner, "/bin/sleep", "qw");
  auto start = steady_clock::now();
  ASSERT_TRUE(starteLosgeloest(Befehl{schlaf, {"30"}, "", {}, true}));
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(warteBis([&] { return laeuft(name(schlaf)); }));
  // The sleep would otherwise outlive the test by up to 30 seconds.
  ASSERT_TRUE(beendeProzesse(name(schlaf), true));
  EXPECT_TRUE(warteBis([&] { return !laeuft(name(schlaf)); }));
}

// --- prozesseNamens, beendeProzesse ---

TEST(Prozesse, FindetNachNamenMitPfadUndBeendetSanft) {
  TempOrdner ordner;
  std::string schlaf = eindeutigeKopie(ordner, "/bin/sleep", "qs");
  ASSERT_TRUE(starteLosgeloest(Befehl{schlaf, {"30"}, "", {}, true}));
  // Filled inside the wait, so the checks below use the very list that ended it.
  std::vector<Prozess> liste;
  ASSERT_TRUE(warteBis([&] {
    auto l = prozesseNamens(name(schlaf));
    if (l) liste = *l;
    return liste.size() == 1;
  }));
  // Never 0 or 1: a signal to 0 would reach our own process group, and 1 is the init process.
  EXPECT_GT(liste[0].pid, 1);
  EXPECT_EQ(liste[0].name, name(schlaf));
  // The full path is reported too, not just the name that was searched for.
  EXPECT_EQ(liste[0].pfad, schlaf);
  ASSERT_TRUE(beendeProzesse(name(schlaf), false));
  EXPECT_TRUE(warteBis([&] { return !laeuft(name(schlaf)); }));
}

// A program that ignores the polite request survives it and only the forced
// end stops it.
TEST(Prozesse, ErzwungenBeendetWasSanftNichtEndet) {
  TempOrdner ordner;
  std::string schale = eindeutigeKopie(ordner, "/bin/sh", "qt");
  // The shell ignores INT and creates "bereit" only after that, so the request cannot arrive while
  // INT would still end it. The loop keeps the shell itself running.
  Befehl b{schale, {"-c", "trap '' INT; : > bereit; while :; do sleep 0.05; done"}, ordner.pfad().string(), {}, true};
  ASSERT_TRUE(starteLosgeloest(b));
  ASSERT_TRUE(warteBis([&] { return fs::exists(ordner / "bereit"); }));
  ASSERT_TRUE(laeuft(name(schale)));
  // Success here does not mean the program has ended; a caller must look again to know.
  ASSERT_TRUE(beendeProzesse(name(schale), false));
  // Gives the program time to end if the request did work; an immediate look would prove nothing.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(laeuft(name(schale)));
  ASSERT_TRUE(beendeProzesse(name(schale), true));
  EXPECT_TRUE(warteBis([&] { return !laeuft(name(schale)); }));
}

TEST(Prozesse, UnbekannterNameIstLeerUndKeinFehler) {
  auto liste = prozesseNamens("quorva-unbekannt");
  ASSERT_TRUE(liste);
  EXPECT_TRUE(liste->empty());
  // An empty name matches nothing, rather than every process.
  auto leer = prozesseNamens("");
  ASSERT_TRUE(leer);
  EXPECT_TRUE(leer->empty());
  // Ending what does not run is a success, so callers need not ask first.
  EXPECT_TRUE(beendeProzesse("quorva-unbekannt", true));
}

TEST(Prozesse, EigenesProgrammIstDieseTestdatei) {
  std::string selbst = eigenesProgramm();
  ASSERT_FALSE(selbst.empty());
  // The path must equal the resolved target of the link, not the link or a relative call name.
  EXPECT_EQ(fs::canonical("/proc/self/exe"), fs::path(selbst));
  // Found by its own name, with the same path.
  auto liste = prozesseNamens(name(selbst).substr(0, 15) == name(selbst) ? name(selbst) : "");
  ASSERT_TRUE(liste);
  EXPECT_TRUE(std::any_of(liste->begin(), liste->end(),
                          [&](const Prozess& p) { return p.pid == ::getpid() && p.pfad == selbst; }));
}

TEST(Prozesse, ErhoehtGibtEsHierNicht) {
  setzeSpracheWert("en");
  // Must fail even for a command that could run, whether or not the tests run as root.
  auto r = fuehreErhoehtAus(Befehl{"/bin/true", {}, "", {}, true});
  setzeSpracheWert("de");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Administrator rights are not available here.");
  // Compared with the effective user, so the test holds for root as well as for a normal account.
  EXPECT_EQ(istAdmin(), ::geteuid() == 0);
}

}  // namespace
}  // namespace quorva::plattform
