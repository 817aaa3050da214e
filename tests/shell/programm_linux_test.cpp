// The built program as a user starts it: browser hand-off, token, job mode,
// and the error box when the server cannot start.
#include <httplib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "hilfe/umgebung.h"

namespace quorva::test {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process in a temporary folder and judges it only from outside:
// by its exit code, its captured output, the addresses handed to a fake xdg-open, and its HTTP
// answers. starte() prepares the folder and forks; the test then polls a file or calls warte(). A
// child that serves does not end by itself, so those tests must kill it and then call warte(),
// which also collects the ended process.
struct Lauf {
  pid_t pid = -1;
  std::string aus;  // file with stdout+stderr
};

// Tells the parent that the network set-up failed, not the program. It has to differ from 1, the
// result under test, and from 127, which means that the program could not be executed.
constexpr int keinNetzMoeglich = 77;

// In a network namespace of its own whose only ephemeral port is already
// taken, so that opening a listener on 127.0.0.1:0 fails for real.
void ohneFreienPort() {
  // The new namespace keeps the changed port range away from the rest of the machine. _exit leaves
  // the forked copy of the test program without running its exit handlers.
  if (unshare(CLONE_NEWNET) != 0) _exit(keinNetzMoeglich);
  int f = ::open("/proc/sys/net/ipv4/ip_local_port_range", O_WRONLY);
  // The range is written as lowest and highest port, here the same one; the text is 11 bytes long,
  // and a shorter write counts as failure.
  if (f < 0 || ::write(f, "40000 40000", 11) != 11) _exit(keinNetzMoeglich);
  ::close(f);
  int s = ::socket(AF_INET, SOCK_STREAM, 0);  // inherited by the program, holding the port
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(40000);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0) _exit(keinNetzMoeglich);
}

// Starts the program with a PATH whose first folder holds a fake xdg-open
// (records its arguments) and no zenity.
Lauf starte(const TempOrdner& t, std::vector<std::string> argumente, std::vector<std::string> umgebung,
            bool keinPort = false) {
  std::string bin = t / "bin";
  fs::create_directories(bin);
  // Writes one argument per line and appends, so a second call or an extra argument would show up
  // as a further line.
  t.schreibe("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + (t / "geoeffnet") +
                                 "\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  Lauf l;
  l.aus = t / "ausgabe";
  l.pid = fork();
  if (l.pid == 0) {
    int fd = ::open(l.aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both streams share one open file and thus one write position, so they do not overwrite each
    // other.
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    // This is the child's whole environment; nothing is inherited. HOME and the backup folder lie
    // in the temporary folder, so a run leaves the user's own files alone.
    std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin", "HOME=" + t.pfad(),
                                    "RIREVEDUD_SICHERUNGEN=" + (t / "daten/Sicherungen")};
    env.insert(env.end(), umgebung.begin(), umgebung.end());
    std::vector<char*> e, a;
    // The pointers lead into the strings of env, so env must be complete before this loop: a later
    // push_back could move them. execve needs a null pointer at the end of both lists.
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    std::string prog = QUORVA_PROGRAMM;
    a.push_back(prog.data());
    for (auto& s : argumente) a.push_back(s.data());
    a.push_back(nullptr);
    // Runs after the fork, so only the child loses its free port.
    if (keinPort) ohneFreienPort();
    execve(prog.c_str(), a.data(), e.data());
    _exit(127);
  }
  return l;
}

// Waits for the child's end; -1 when it still runs after the limit.
int warte(pid_t pid, std::chrono::seconds limit) {
  auto ende = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < ende) {
    int st = 0;
    // WNOHANG returns at once while the child runs. A child ended by a signal gives 128 plus its
    // number, so SIGKILL (9) becomes 137 and cannot pass for a normal 0 or 1.
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST(Programm, GibtDemBrowserDieStartadresseMitToken) {
  TempOrdner t;
  Lauf l = starte(t, {}, {});
  std::string url;
  // Up to 250 waits of 20 ms give the program about five seconds to call the opener.
  for (int i = 0; i < 250 && url.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    url = leseAlles(t / "geoeffnet");
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, std::regex("http://127\\.0\\.0\\.1:(\\d+)/#([0-9a-f]{32})\n"))) << url;
  // The same address on standard output: an opener may exist and open nothing.
  EXPECT_NE(leseAlles(l.aus).find(url), std::string::npos) << leseAlles(l.aus);
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  // The token stands after '#', a part browsers do not send to the server, so a request without
  // the header must be refused.
  auto ohne = c.Get("/api/status");
  ASSERT_TRUE(ohne);
  EXPECT_EQ(ohne->status, 403);
  auto mit = c.Get("/api/status", {{"X-Quorva", m[2]}});
  ASSERT_TRUE(mit);
  EXPECT_EQ(mit->status, 200);
  EXPECT_NE(mit->body.find("\"version\":\"0.9.12\""), std::string::npos);
  auto seite = c.Get("/");
  ASSERT_TRUE(seite);
  EXPECT_EQ(seite->status, 200);
  kill(l.pid, SIGKILL);
  warte(l.pid, std::chrono::seconds(5));
}

TEST(Programm, ServerStartFehlerZeigtMeldungUndEndetMitEins) {
  struct Fall {
    const char* lang;
    const char* erwartet;
  };
  for (Fall f : {Fall{"LANG=de_DE.UTF-8", "OBS Quorva konnte nicht starten: "},
                 Fall{"LANG=en_US.UTF-8", "OBS Quorva could not start: "},
                 Fall{"LANG=fr_FR.UTF-8", "OBS Quorva could not start: "}}) {
    TempOrdner t;
    Lauf l = starte(t, {}, {f.lang}, true);
    int code = warte(l.pid, std::chrono::seconds(10));
    // Must come before the check for 1, or a machine that forbids network namespaces would report
    // a failure.
    if (code == keinNetzMoeglich) GTEST_SKIP() << "no network namespace for this user";
    EXPECT_EQ(code, 1) << f.lang;
    std::string aus = leseAlles(l.aus);
    EXPECT_NE(aus.find(f.erwartet), std::string::npos) << aus;
    EXPECT_NE(aus.find("Address already in use"), std::string::npos) << aus;
    EXPECT_FALSE(fs::exists(t / "geoeffnet"));
  }
}

TEST(Programm, AuftragsModusEndetOhneServer) {
  TempOrdner t;
  // A job file that is no JSON and one with nothing to do both end with 0, and so does a missing
  // file below.
  for (std::string inhalt : {std::string("kein json"), std::string(R"({"repos":[],"entfernen":[]})")}) {
    std::string datei = t.schreibe("auftrag.json", inhalt);
    Lauf l = starte(t, {"--plugins", datei}, {});
    EXPECT_EQ(warte(l.pid, std::chrono::seconds(10)), 0) << inhalt;
  }
  Lauf fehlt = starte(t, {"--plugins", t / "gibt-es-nicht.json"}, {});
  EXPECT_EQ(warte(fehlt.pid, std::chrono::seconds(10)), 0);
  EXPECT_FALSE(fs::exists(t / "geoeffnet"));
}

TEST(Programm, PluginsOhneOderMitZweiPfadenIstNormalerStart) {
  // Only exactly one path after "--plugins" selects the job mode; with none or two the browser
  // must open as usual.
  for (std::vector<std::string> arg : {std::vector<std::string>{"--plugins"},
                                       std::vector<std::string>{"--plugins", "a", "b"}}) {
    TempOrdner t;
    Lauf l = starte(t, arg, {});
    bool geoeffnet = false;
    for (int i = 0; i < 250 && !geoeffnet; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      geoeffnet = !leseAlles(t / "geoeffnet").empty();
    }
    EXPECT_TRUE(geoeffnet) << arg.size();
    kill(l.pid, SIGKILL);
    warte(l.pid, std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace quorva::test
