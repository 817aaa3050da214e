// Processes on Linux: /proc for the process list, signals for ending, and
// fork/exec for starting. Children are prepared completely before fork (paths,
// argument and environment arrays), because between fork and exec a child of a
// multi-threaded program may only make async-signal-safe calls.
#include "plattform/prozesse.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

#include "basis/sprache.h"
#include "plattform/linux/intern.h"
#include "plattform/ordner.h"

extern char** environ;

namespace quorva::plattform {

namespace intern {

std::string systemText(int nummer) {
  char puffer[256];
  // GNU strerror_r: returns the text, which may or may not live in the buffer.
  return ::strerror_r(nummer, puffer, sizeof puffer);
}

std::string programmAufPfad(std::string_view name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string_view::npos) return std::string(name);
  std::string suchpfad = umgebung("PATH");
  if (suchpfad.empty()) suchpfad = "/bin:/usr/bin";  // execvp's own default
  std::size_t anfang = 0;
  while (anfang <= suchpfad.size()) {
    std::size_t ende = suchpfad.find(':', anfang);
    if (ende == std::string::npos) ende = suchpfad.size();
    std::string ordner = suchpfad.substr(anfang, ende - anfang);
    if (ordner.empty()) ordner = ".";  // an empty PATH element means the current folder
    std::string kandidat = ordner + "/" + std::string(name);
    struct stat st {};
    if (::stat(kandidat.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(kandidat.c_str(), X_OK) == 0)
      return kandidat;
    anfang = ende + 1;
  }
  return "";
}

}  // namespace intern

namespace {

using intern::systemText;

// Read once at start-up: a self-update renames the running file, and
// /proc/self/exe would then name the renamed file instead of the program.
std::string leseLink(const std::string& pfad) {
  std::string puffer(4096, '\0');
  while (true) {
    ssize_t n = ::readlink(pfad.c_str(), puffer.data(), puffer.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < puffer.size()) {
      puffer.resize(static_cast<std::size_t>(n));
      return puffer;
    }
    puffer.resize(puffer.size() * 2);
  }
}

std::string ohneGeloescht(std::string pfad) {
  static constexpr std::string_view zusatz = " (deleted)";
  if (pfad.size() > zusatz.size() && pfad.ends_with(zusatz)) pfad.resize(pfad.size() - zusatz.size());
  return pfad;
}

const std::string eigenerPfad = ohneGeloescht(leseLink("/proc/self/exe"));

std::string dateiName(std::string_view pfad) {
  auto pos = pfad.rfind('/');
  return std::string(pos == std::string_view::npos ? pfad : pfad.substr(pos + 1));
}

// A file descriptor that closes itself.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      schliesse();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { schliesse(); }
  void schliesse() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Rohr {
  Fd lesen, schreiben;
};

Ergebnis<Rohr> neuesRohr() {
  int f[2];
  if (::pipe2(f, O_CLOEXEC) != 0) return fehler(T("Interner Fehler (pipe): ", "Internal error (pipe): ") + systemText(errno));
  return Rohr{Fd(f[0]), Fd(f[1])};
}

// Everything a child needs, built before fork.
struct Start {
  std::string datei;   // the file to execute
  std::string ordner;  // working folder, "" = unchanged
  std::vector<std::string> argTexte;
  std::vector<std::string> umgebungTexte;
  std::vector<char*> argv;
  std::vector<char*> envp;

  // Pointer arrays last, once the strings no longer move.
  void zeiger() {
    argv.clear();
    envp.clear();
    for (auto& a : argTexte) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : umgebungTexte) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

bool hatNull(std::string_view s) { return s.find('\0') != std::string_view::npos; }

Ergebnis<std::unique_ptr<Start>> bereite(const Befehl& b) {
  if (b.programm.empty() || hatNull(b.programm))
    return fehler(T("Kein gültiges Programm angegeben.", "No valid program given."));
  for (const auto& a : b.argumente)
    if (hatNull(a)) return fehler(T("Ungültiges Argument für ", "Invalid argument for ") + b.programm);
  if (hatNull(b.ordner)) return fehler(T("Ungültiger Arbeitsordner.", "Invalid working folder."));

  auto s = std::make_unique<Start>();
  s->ordner = b.ordner;
  if (b.programm.find('/') != std::string::npos) {
    // A relative path means the caller's folder, not the child's working folder.
    std::error_code ec;
    auto abs = std::filesystem::absolute(b.programm, ec);
    s->datei = ec ? b.programm : abs.string();
  } else {
    s->datei = intern::programmAufPfad(b.programm);
    if (s->datei.empty()) return fehler(T("Programm nicht gefunden: ", "Program not found: ") + b.programm);
  }

  s->argTexte.push_back(b.programm);
  s->argTexte.insert(s->argTexte.end(), b.argumente.begin(), b.argumente.end());

  for (const auto& [name, wert] : b.umgebung) {
    if (name.empty() || name.find('=') != std::string::npos || hatNull(name) || hatNull(wert))
      return fehler(T("Ungültige Umgebungsvariable für ", "Invalid environment variable for ") + b.programm);
  }
  auto ersetzt = [&](std::string_view eintrag) {
    auto gleich = eintrag.find('=');
    std::string_view name = eintrag.substr(0, gleich);
    return std::any_of(b.umgebung.begin(), b.umgebung.end(), [&](const auto& p) { return p.first == name; });
  };
  for (char** e = environ; e && *e; ++e)
    if (!ersetzt(*e)) s->umgebungTexte.emplace_back(*e);
  for (const auto& [name, wert] : b.umgebung) {
    // A later pair for the same name wins, as it would with repeated setenv.
    std::erase_if(s->umgebungTexte, [&](const std::string& t) { return t.starts_with(name + "="); });
    s->umgebungTexte.push_back(name + "=" + wert);
  }
  return s;
}

// What a child reports through the close-on-exec pipe when it cannot run.
enum Stufe : int { stufeSitzung = 1, stufeOrdner = 2, stufeStart = 3, stufeGabel = 4 };
struct Meldung {
  int stufe = 0;
  int nummer = 0;
};

void melde(int fd, int stufe, int nummer) {
  Meldung m{stufe, nummer};
  ssize_t r;
  do r = ::write(fd, &m, sizeof m);
  while (r < 0 && errno == EINTR);
}

// In the child, before anything else: signals back to their defaults, since an
// ignored signal (SIGPIPE, often) would stay ignored across exec.
void setzeSignaleZurueck() {
  sigset_t leer;
  sigemptyset(&leer);
  sigprocmask(SIG_SETMASK, &leer, nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    sigaction(sig, &sa, nullptr);
  }
}

// Only async-signal-safe calls from here on. Sets up standard input, output and
// error, the working folder and the environment, and executes; on failure it
// reports through meldeFd and ends.
[[noreturn]] void wirdKind(const Start& s, int ein, int aus, int err, int meldeFd) {
  // Move the three sources above 2 first, so that setting one standard stream
  // cannot overwrite the source of another.
  int quellen[3] = {ein, aus, err};
  for (int& q : quellen) {
    int neu = ::fcntl(q, F_DUPFD_CLOEXEC, 10);
    if (neu < 0) {
      melde(meldeFd, stufeStart, errno);
      ::_exit(127);
    }
    q = neu;
  }
  for (int i = 0; i < 3; ++i) {
    if (::dup2(quellen[i], i) < 0) {
      melde(meldeFd, stufeStart, errno);
      ::_exit(127);
    }
  }
  if (!s.ordner.empty() && ::chdir(s.ordner.c_str()) != 0) {
    melde(meldeFd, stufeOrdner, errno);
    ::_exit(127);
  }
  // No inherited descriptor (the server's socket, open files) reaches the child.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    long grenze = ::sysconf(_SC_OPEN_MAX);
    if (grenze < 0 || grenze > 65536) grenze = 65536;
    for (int fd = 3; fd < grenze; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(s.datei.c_str(), s.argv.data(), s.envp.data());
  melde(meldeFd, stufeStart, errno);
  ::_exit(127);
}

// Waits for the close-on-exec pipe: nothing arrives when exec succeeded.
Ergebnis<> leseMeldung(Fd& lesen, const Befehl& b) {
  Meldung m;
  std::size_t gelesen = 0;
  auto* ziel = reinterpret_cast<char*>(&m);
  while (gelesen < sizeof m) {
    ssize_t n = ::read(lesen.fd, ziel + gelesen, sizeof m - gelesen);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    gelesen += static_cast<std::size_t>(n);
  }
  lesen.schliesse();
  if (gelesen < sizeof m) return {};
  if (m.stufe == stufeOrdner)
    return fehler(T("Arbeitsordner nicht nutzbar: ", "Working folder not usable: ") + b.ordner + " (" +
                  systemText(m.nummer) + ")");
  return fehler(T("Konnte nicht gestartet werden: ", "Could not be started: ") + b.programm + " (" +
                systemText(m.nummer) + ")");
}

void ernte(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

Ergebnis<Fd> oeffneNull(int art) {
  int fd = ::open("/dev/null", art | O_CLOEXEC);
  if (fd < 0) return fehler(T("Interner Fehler (/dev/null): ", "Internal error (/dev/null): ") + systemText(errno));
  return Fd(fd);
}

// /proc/<pid>/stat as text; empty when the process is gone. Read with read(2): a process may end between
// the open and the read, and libstdc++'s file buffer throws on that failed read instead of reporting it.
std::string statZeile(const std::string& ordner) {
  std::string zeile;
  int fd = ::open((ordner + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return zeile;
  char puffer[1024];
  for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) zeile.append(puffer, static_cast<std::size_t>(n));
  ::close(fd);
  return zeile;
}

// State of /proc/<pid>/stat: the name between the first "(" and the last ")",
// then the one-letter state.
bool leseStat(const std::string& ordner, std::string& comm, char& zustand) {
  std::string zeile = statZeile(ordner);
  auto auf = zeile.find('(');
  auto zu = zeile.rfind(')');
  if (auf == std::string::npos || zu == std::string::npos || zu < auf || zu + 2 >= zeile.size()) return false;
  comm = zeile.substr(auf + 1, zu - auf - 1);
  zustand = zeile[zu + 2];
  return true;
}

}  // namespace

std::string obsBildName() { return "obs"; }

std::string obsProgrammPfad(const std::string& programmOrdner) { return programmOrdner + "/bin/obs"; }

Ergebnis<std::vector<Prozess>> prozesseNamens(std::string_view bildName) {
  std::vector<Prozess> liste;
  if (bildName.empty()) return liste;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return fehler(T("Prozessliste nicht lesbar: ", "Process list not readable: ") + systemText(errno));
  while (dirent* e = ::readdir(proc.get())) {
    std::string_view n = e->d_name;
    if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::string ordner = "/proc/" + std::string(n);
    std::string comm;
    char zustand = '?';
    if (!leseStat(ordner, comm, zustand)) continue;  // ended meanwhile
    // A zombie has ended and only waits for its parent; it does not run.
    if (zustand == 'Z' || zustand == 'X' || zustand == 'x') continue;
    std::string pfad = ohneGeloescht(leseLink(ordner + "/exe"));
    if (comm != bildName && (pfad.empty() || dateiName(pfad) != bildName)) continue;
    liste.push_back(Prozess{std::stol(std::string(n)), std::string(bildName), pfad});
  }
  return liste;
}

Ergebnis<> beendeProzesse(std::string_view bildName, bool erzwingen) {
  auto liste = prozesseNamens(bildName);
  if (!liste) return std::unexpected(liste.error());
  // SIGINT is the polite request: OBS saves its files and exits cleanly on it (it
  // dies at once on SIGTERM), and any program that does not handle it ends as on SIGTERM.
  int signal = erzwingen ? SIGKILL : SIGINT;
  std::string fehlerText;
  for (const auto& p : *liste) {
    if (p.pid == ::getpid()) continue;  // never this program itself
    if (::kill(static_cast<pid_t>(p.pid), signal) != 0 && errno != ESRCH && fehlerText.empty())
      fehlerText = T("Prozess ", "Process ") + std::to_string(p.pid) + T(" ließ sich nicht beenden: ", " could not be ended: ") +
                   systemText(errno);
  }
  if (!fehlerText.empty()) return fehler(fehlerText);
  return {};
}

namespace {

struct Eintrag {
  pid_t pid = 0, eltern = 0;
  bool trifft = false;  // runs under the name asked for
};

// Every living process with its parent; trifft for those of that name.
Ergebnis<std::vector<Eintrag>> prozessBaum(std::string_view name) {
  std::vector<Eintrag> liste;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return fehler(T("Prozessliste nicht lesbar: ", "Process list not readable: ") + systemText(errno));
  while (dirent* e = ::readdir(proc.get())) {
    std::string_view n = e->d_name;
    if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::string ordner = "/proc/" + std::string(n);
    std::string zeile = statZeile(ordner);
    auto auf = zeile.find('(');
    auto zu = zeile.rfind(')');
    if (auf == std::string::npos || zu == std::string::npos || zu < auf || zu + 2 >= zeile.size()) continue;
    char zustand = zeile[zu + 2];
    if (zustand == 'Z' || zustand == 'X' || zustand == 'x') continue;  // ended already
    Eintrag p;
    p.pid = static_cast<pid_t>(std::stol(std::string(n)));
    p.eltern = static_cast<pid_t>(std::atol(zeile.c_str() + zu + 3));
    std::string comm = zeile.substr(auf + 1, zu - auf - 1);
    if (comm == name) {
      p.trifft = true;
    } else {
      std::string pfad = ohneGeloescht(leseLink(ordner + "/exe"));
      p.trifft = !pfad.empty() && dateiName(pfad) == name;
    }
    liste.push_back(p);
  }
  return liste;
}

bool lebt(pid_t pid) {
  std::string comm;
  char zustand = '?';
  return leseStat("/proc/" + std::to_string(pid), comm, zustand) && zustand != 'Z' && zustand != 'X' &&
         zustand != 'x';
}

}  // namespace

Ergebnis<> beendeMitKindern(std::string_view programmName) {
  if (!istProgrammName(programmName))
    return fehler(T("Kein gültiger Programmname: ", "Not a valid program name: ") + std::string(programmName));
  // The tree is stopped before it is killed: a stopped process starts
  // nothing more, so no child appears between the scan and the kill. The
  // scan is repeated until it finds no one new.
  std::set<pid_t> baum;
  std::string fehlerText;
  auto merkeFehler = [&](pid_t pid) {
    if (fehlerText.empty())
      fehlerText = T("Prozess ", "Process ") + std::to_string(pid) +
                   T(" ließ sich nicht beenden: ", " could not be ended: ") + systemText(errno);
  };
  for (int runde = 0; runde < 10; ++runde) {
    auto liste = prozessBaum(programmName);
    if (!liste) return std::unexpected(liste.error());
    std::set<pid_t> neu;
    bool weiter = true;
    while (weiter) {
      weiter = false;
      for (const Eintrag& p : *liste) {
        if (p.pid == ::getpid() || baum.contains(p.pid) || neu.contains(p.pid)) continue;
        if (p.trifft || baum.contains(p.eltern) || neu.contains(p.eltern)) {
          neu.insert(p.pid);
          weiter = true;
        }
      }
    }
    if (neu.empty()) break;
    for (pid_t pid : neu) {
      if (::kill(pid, SIGSTOP) != 0 && errno != ESRCH) merkeFehler(pid);
      baum.insert(pid);
    }
  }
  for (pid_t pid : baum)
    if (::kill(pid, SIGKILL) != 0 && errno != ESRCH) merkeFehler(pid);
  // SIGKILL takes effect asynchronously; the caller is told "ended" only
  // once the processes are gone.
  for (int i = 0; i < 100; ++i) {
    if (std::none_of(baum.begin(), baum.end(), lebt)) break;
    ::usleep(20'000);
  }
  if (!fehlerText.empty()) return fehler(fehlerText);
  return {};
}

Ergebnis<> starteLosgeloest(const Befehl& befehl) {
  auto start = bereite(befehl);
  if (!start) return std::unexpected(start.error());
  Start& s = **start;
  s.zeiger();
  auto nul = oeffneNull(O_RDWR);
  if (!nul) return std::unexpected(nul.error());
  auto rohr = neuesRohr();
  if (!rohr) return std::unexpected(rohr.error());

  // Double fork: the middle child makes a new session, starts the program and
  // leaves at once; the program is adopted by init, so it is reaped without us
  // and has no terminal and no link to this program's session.
  pid_t mitte = ::fork();
  if (mitte < 0) return fehler(T("Konnte nicht gestartet werden: ", "Could not be started: ") + befehl.programm + " (" + systemText(errno) + ")");
  if (mitte == 0) {
    setzeSignaleZurueck();
    if (::setsid() < 0) {
      melde(rohr->schreiben.fd, stufeSitzung, errno);
      ::_exit(127);
    }
    pid_t kind = ::fork();
    if (kind < 0) {
      melde(rohr->schreiben.fd, stufeGabel, errno);
      ::_exit(127);
    }
    if (kind == 0) wirdKind(s, nul->fd, nul->fd, nul->fd, rohr->schreiben.fd);
    ::_exit(0);
  }
  rohr->schreiben.schliesse();
  nul->schliesse();
  int status = 0;
  ernte(mitte, &status);
  return leseMeldung(rohr->lesen, befehl);
}

Ergebnis<Ausgabe> fuehreAus(const Befehl& befehl, std::chrono::milliseconds zeitlimit) {
  using Uhr = std::chrono::steady_clock;  // a real child runs in real time, whatever clock the tests set
  auto start = bereite(befehl);
  if (!start) return std::unexpected(start.error());
  Start& s = **start;
  s.zeiger();
  auto nul = oeffneNull(O_RDONLY);
  if (!nul) return std::unexpected(nul.error());
  auto aus = neuesRohr();
  if (!aus) return std::unexpected(aus.error());
  auto err = neuesRohr();
  if (!err) return std::unexpected(err.error());
  auto meld = neuesRohr();
  if (!meld) return std::unexpected(meld.error());

  pid_t pid = ::fork();
  if (pid < 0) return fehler(T("Konnte nicht gestartet werden: ", "Could not be started: ") + befehl.programm + " (" + systemText(errno) + ")");
  if (pid == 0) {
    setzeSignaleZurueck();
    // Its own process group, so a time-out ends whatever it started too.
    ::setpgid(0, 0);
    wirdKind(s, nul->fd, aus->schreiben.fd, err->schreiben.fd, meld->schreiben.fd);
  }
  ::setpgid(pid, pid);  // also from here, so the group exists before any kill below
  nul->schliesse();
  aus->schreiben.schliesse();
  err->schreiben.schliesse();
  meld->schreiben.schliesse();
  int status = 0;
  if (auto gestartet = leseMeldung(meld->lesen, befehl); !gestartet) {
    ernte(pid, &status);
    return std::unexpected(gestartet.error());
  }

  // Both outputs are read as they come, so a child that fills one pipe while we
  // wait on the other cannot block. A child that ends while something it
  // started still holds the pipes open gets a short grace, then we stop reading.
  constexpr auto takt = std::chrono::milliseconds(50);
  constexpr auto nachlauf = std::chrono::milliseconds(500);
  const auto frist = Uhr::now() + zeitlimit;
  Ausgabe ergebnis;
  bool beendet = false;
  Uhr::time_point endeZeit{};
  pollfd fds[2] = {{aus->lesen.fd, POLLIN, 0}, {err->lesen.fd, POLLIN, 0}};
  std::string* ziele[2] = {&ergebnis.aus, &ergebnis.fehler};
  char puffer[65536];
  while (true) {
    if (!beendet) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD)) {
        beendet = true;
        endeZeit = Uhr::now();
        if (r != pid) status = -1;  // reaped elsewhere (SIGCHLD ignored): exit code unknown
      }
    }
    bool offen = fds[0].fd >= 0 || fds[1].fd >= 0;
    if (beendet && !offen) break;
    auto jetzt = Uhr::now();
    if (!beendet && jetzt >= frist) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ernte(pid, &status);
      return fehler(T("Zeitlimit überschritten, das Programm wurde beendet: ",
                      "Time limit exceeded, the program was ended: ") +
                    befehl.programm);
    }
    if (beendet && jetzt >= endeZeit + nachlauf) break;
    auto rest = beendet ? endeZeit + nachlauf - jetzt : std::min<Uhr::duration>(frist - jetzt, takt);
    int warte = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(rest).count());
    int r = ::poll(fds, 2, warte);  // a negative fd is skipped by poll
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, puffer, sizeof puffer);
      if (n > 0) ziele[i]->append(puffer, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fds[i].fd = -1;
    }
  }
  if (status == -1) ergebnis.code = -1;
  else if (WIFEXITED(status)) ergebnis.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) ergebnis.code = 128 + WTERMSIG(status);  // as a shell reports it
  return ergebnis;
}

std::string ausKonsole(std::string_view bytes) { return std::string(bytes); }

Ergebnis<int> fuehreErhoehtAus(const Befehl&) {
  return fehler(T("Erhöhte Rechte gibt es hier nicht.", "Administrator rights are not available here."));
}

Ergebnis<int> fuehreErhoehtAusBis(const Befehl& befehl, std::chrono::milliseconds) { return fuehreErhoehtAus(befehl); }

bool windowsWerkzeuge() { return false; }

bool istAdmin() { return ::geteuid() == 0; }

std::string eigenesProgramm() { return eigenerPfad; }

long eigeneProzessId() { return static_cast<long>(::getpid()); }

std::vector<std::string> eigeneArgumente(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace quorva::plattform
