/*
 * Runs an OBS process on its own Xvfb display for a test, with its files below one temporary
 * folder. The constructor picks a port and writes the configuration, sound, picture and scene
 * collection; starte() then brings up Xvfb once and OBS after it, and polls until OBS is usable.
 * The two pids carry the state: 0 means no process, and a child that has ended must be collected
 * with waitpid before its pid is dropped. Failures are reported with the text the processes wrote
 * to files in the temporary folder.
 */
#include "hilfe/echtes_obs.h"

#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "live/ws.h"
#include "hilfe/umgebung.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quorva::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Looks through the folders in PATH for an executable of this name, with a short default list when
// PATH is unset. Empty entries are passed over, so the current folder does not count.
bool aufPfad(const std::string& name) {
  std::string pfad = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::stringstream s(pfad);
  std::string teil;
  while (std::getline(s, teil, ':'))
    if (!teil.empty() && access((fs::path(teil) / name).c_str(), X_OK) == 0) return true;
  return false;
}

// A file that cannot be opened reads as "", so callers may ask for a log or an output that does
// not exist yet.
std::string lies(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void schreibe(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Port 0 lets the system choose. The acceptor closes on return, which frees the number for OBS to
// bind later.
int freierPort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// A 1-second 440 Hz sine, 48 kHz, 16-bit stereo, with the given peak (1.0 = full scale).
void schreibeTon(const fs::path& p, double spitze) {
  const int rate = 48000, kanaele = 2;
  std::string daten;
  // 440 whole periods fit into the 48000 frames, so the end joins the beginning without a jump
  // when the file is looped. A peak of 0.5 is 20·log10(0.5), about -6 dB.
  for (int i = 0; i < rate; ++i) {
    auto v = static_cast<int16_t>(std::lround(std::sin(2 * M_PI * 440.0 * i / rate) * spitze * 32767));
    for (int k = 0; k < kanaele; ++k) {
      daten += static_cast<char>(v & 0xff);
      daten += static_cast<char>((v >> 8) & 0xff);
    }
  }
  auto u32 = [](uint32_t x) { return std::string{char(x), char(x >> 8), char(x >> 16), char(x >> 24)}; };
  auto u16 = [](uint16_t x) { return std::string{char(x), char(x >> 8)}; };
  // The header counts bytes: 48000 frames of 2 channels with 2 bytes make 192000 bytes of data,
  // and the RIFF size is 36 more, 192036. The numbers are little-endian, which u16 and u32 build
  // byte by byte.
  std::string w = "RIFF" + u32(36 + daten.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(kanaele) + u32(rate) +
                  u32(rate * kanaele * 2) + u16(kanaele * 2) + u16(16) + "data" + u32(daten.size()) + daten;
  schreibe(p, w);
}

void schreibeBild(const fs::path& p) {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  bild.width = 64;
  bild.height = 36;
  bild.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixel(64 * 36 * 3, 128);
  fs::create_directories(p.parent_path());
  // A row stride of 0 tells libpng that the rows lie tightly packed, here 64 * 3 = 192 bytes each.
  png_image_write_to_file(&bild, p.c_str(), 0, pixel.data(), 0, nullptr);
}

// Starts a program from an argument vector with extra environment and its
// output in a file; the pid, or 0.
long spawne(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& aus,
            int erbeFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    bool ersetzt = false;
    // Names are compared up to and including the "=", so "HOME=/x" replaces HOME but leaves a
    // variable such as HOMEPAGE alone. Inherited entries that are replaced must go, or the child
    // would see the name twice.
    for (auto& x : extraEnv)
      if (s.substr(0, s.find('=') + 1) == x.substr(0, x.find('=') + 1)) ersetzt = true;
    if (!ersetzt) env.push_back(s);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // These arrays point into the strings of argv and env, so both must be complete before this and
  // stay unchanged until the spawn is done.
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, aus.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Actions run in the order they were added: stderr is copied from descriptor 1 after that has
  // been opened on the file. Because of O_APPEND, the output of a later start follows that of the
  // earlier ones.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  (void)erbeFd;
  pid_t pid = 0;
  int r = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : 0;
}

// Waits for the child to end, at most `frist`; true when it ended.
bool warteEnde(long pid, std::chrono::milliseconds frist) {
  auto ende = std::chrono::steady_clock::now() + frist;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
    // A negative result means there is no such child to wait for, for instance because laeuft()
    // already collected it; that counts as ended. The check comes before the deadline, so a
    // `frist` of 0 still looks once.
    if (r == pid || r < 0) return true;
    if (std::chrono::steady_clock::now() >= ende) return false;
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace

bool echtesObsDa() { return aufPfad("obs") && aufPfad("Xvfb"); }


EchtesObs::EchtesObs(EchtesObsOptionen o) : opt_(std::move(o)) {
  // The port must be known before bereite(), which writes it into both websocket configurations.
  port_ = freierPort();
  bereite();
}

EchtesObs::~EchtesObs() {
  // OBS goes first, as it is a client of the display that Xvfb provides. The temporary folder is a
  // member and so outlives both processes.
  stoppe(10s);
  if (xvfbPid_) {
    kill(static_cast<pid_t>(xvfbPid_), SIGTERM);
    if (!warteEnde(xvfbPid_, 5s)) {
      kill(static_cast<pid_t>(xvfbPid_), SIGKILL);
      warteEnde(xvfbPid_, 5s);
    }
  }
}

fs::path EchtesObs::sammlungPfad() const {
  return konfigOrdner() / "basic" / "scenes" / (opt_.sammlungName + ".json");
}

// Runs in the constructor and not in starte(), so changes a test makes to these files afterwards
// are not overwritten by a start.
void EchtesObs::bereite() {
  fs::path k = konfigOrdner();
  fs::create_directories(k / "basic" / "scenes");
  fs::create_directories(aufnahmeOrdner());
  schreibeTon(medienOrdner() / "ton_-6db.wav", 0.5);
  schreibeTon(medienOrdner() / "ton_0db.wav", 1.0);
  schreibeBild(medienOrdner() / "bild.png");

  std::string an = opt_.websocket ? "true" : "false";
  schreibe(k / "global.ini",
           "[General]\nFirstRun=false\nLastVersion=486539266\nEnableAutoUpdates=false\nConfirmOnExit=false\n"
           "WarnBeforeStartingStream=false\nWarnBeforeStoppingStream=false\nWarnBeforeStoppingRecord=false\n\n"
           "[Basic]\nProfile=Test\nProfileDir=Test\nSceneCollection=" + opt_.sammlungName +
           "\nSceneCollectionFile=" + opt_.sammlungName +
           "\n\n[BasicWindow]\nPreviewEnabled=false\nSysTrayEnabled=false\nSysTrayWhenStarted=false\n"
           "ShowTransitions=false\n\n[OBSWebSocket]\nFirstLoad=false\nServerEnabled=" + an +
           "\nServerPort=" + std::to_string(port_) + "\nAlertsEnabled=false\nAuthRequired=true\nServerPassword=" +
           opt_.passwort + "\n");
  schreibeWsKonfig(k, port_, opt_.passwort, opt_.websocket);
  schreibe(k / "basic" / "profiles" / "Test" / "basic.ini",
           "[General]\nName=Test\n\n[Video]\nBaseCX=" + std::to_string(opt_.basisBreite) +
           "\nBaseCY=" + std::to_string(opt_.basisHoehe) + "\nOutputCX=" + std::to_string(opt_.basisBreite) +
           "\nOutputCY=" + std::to_string(opt_.basisHoehe) + "\nFPSType=1\nFPSInt=" + std::to_string(opt_.fps) +
           "\n\n[Audio]\nSampleRate=48000\nChannelSetup=Stereo\n\n[Output]\nMode=Simple\n\n"
           "[SimpleOutput]\nFilePath=" + aufnahmeOrdner().string() +
           "\nRecFormat=mkv\nRecQuality=Stream\nRecEncoder=x264\nStreamEncoder=x264\nVBitrate=500\n");
  if (!opt_.sammlung.empty()) {
    std::string text = lies(opt_.sammlung);
    // The search begins anew after each replacement until no placeholder is left; 8 and 10 are the
    // lengths of the two placeholders.
    for (std::size_t p; (p = text.find("@MEDIEN@")) != std::string::npos;)
      text.replace(p, 8, medienOrdner().string());
    for (std::size_t p; (p = text.find("@FIXTURES@")) != std::string::npos;)
      text.replace(p, 10, QUORVA_FIXTURES);
    schreibe(sammlungPfad(), text);
  }
}

// waitpid gives 0 while the child runs. When it has ended, this call collects it, and later calls
// get an error, which also reads as not running.
bool EchtesObs::laeuft() const {
  if (!obsPid_) return false;
  return waitpid(static_cast<pid_t>(obsPid_), nullptr, WNOHANG) == 0;
}

Ergebnis<> EchtesObs::starte(std::chrono::seconds frist) {
  if (laeuft()) return {};
  if (!xvfbPid_) {
    int rohr[2];
    if (pipe(rohr) != 0) return fehler("pipe");
    // Xvfb writes the display number it chose to the inherited descriptor.
    xvfbPid_ = spawne({"Xvfb", "-displayfd", std::to_string(rohr[1]), "-screen", "0", "1280x720x24", "-nolisten",
                       "tcp"},
                      {}, fs::path(ordner_.pfad()) / "xvfb.txt");
    // The parent must close its writing end, or the read loop below would wait forever if Xvfb
    // ended without writing a number.
    close(rohr[1]);
    std::string nr;
    char c;
    while (read(rohr[0], &c, 1) == 1 && c != '\n') nr += c;
    close(rohr[0]);
    if (!xvfbPid_ || nr.empty()) return fehler("Xvfb did not start: " + lies(fs::path(ordner_.pfad()) / "xvfb.txt"));
    anzeige_ = std::stoi(nr);
  }
  // OBS 29 under Xvfb now and then deadlocks in start-up or shut-down: Qt and
  // Mesa's software renderer wait for each other on the one X connection
  // (seen in its threads' stacks). A start that hangs is ended and made once
  // more, each attempt with half the time.
  std::string aus;
  for (int versuch = 1; versuch <= 2; ++versuch) {
    obsPid_ = spawne({"obs", "--multi", "--disable-missing-files-check", "--minimize-to-tray", "--disable-updater",
                      "--profile", "Test", "--collection", opt_.sammlungName},
                     {"HOME=" + heim().string(), "XDG_CONFIG_HOME=" + (heim() / ".config").string(),
                      "DISPLAY=:" + std::to_string(anzeige_), "LIBGL_ALWAYS_SOFTWARE=1", "LANG=C.UTF-8"},
                     fs::path(ordner_.pfad()) / "obs-ausgabe.txt");
    if (!obsPid_) return fehler("obs could not be started");
    // The default of 90 s gives 45 s per attempt; whole seconds are divided, so 91 s gives 45 s
    // too.
    auto ende = std::chrono::steady_clock::now() + frist / 2;
    while (std::chrono::steady_clock::now() < ende) {
      if (!laeuft()) {
        obsPid_ = 0;
        return fehler("OBS ended during start-up:\n" + ausgabe());
      }
      if (opt_.websocket) {
        // The connection serves as the test of readiness and is dropped again at once.
        auto c = live::Verbinde(konfigOrdner().string(), 0);
        if (c) return {};
      } else if (log().find("==== Startup complete") != std::string::npos) {
        return {};
      }
      std::this_thread::sleep_for(250ms);
    }
    // Taken before stoppe(), so the message ends with what OBS wrote while it hung and not with
    // its shut-down.
    aus = ausgabe();
    stoppe(0s);
  }
  // At most the last 4000 bytes are reported: an output of 10000 bytes is cut at 6000.
  return fehler("OBS did not become ready in time:\n" + aus.substr(aus.size() > 4000 ? aus.size() - 4000 : 0));
}

void EchtesObs::stoppe(std::chrono::seconds frist) {
  if (!obsPid_) return;
  // A child that ended by itself has been collected by laeuft(), so its pid may belong to another
  // process by now and must not be signalled.
  if (!laeuft()) {
    obsPid_ = 0;
    return;
  }
  kill(static_cast<pid_t>(obsPid_), SIGINT);
  if (!warteEnde(obsPid_, frist)) {
    kill(static_cast<pid_t>(obsPid_), SIGKILL);
    warteEnde(obsPid_, 10s);
  }
  obsPid_ = 0;
}

fs::path EchtesObs::logPfad() const {
  fs::path neueste;
  fs::file_time_type zeit{};
  std::error_code ec;
  for (auto& e : fs::directory_iterator(konfigOrdner() / "logs", ec)) {
    if (e.path().extension() != ".txt") continue;
    auto t = e.last_write_time(ec);
    // The first log is taken because neueste is empty, not by its time: a default file time need
    // not lie before real ones. A missing folder leaves the path empty.
    if (neueste.empty() || t > zeit) neueste = e.path(), zeit = t;
  }
  return neueste;
}

std::string EchtesObs::log() const {
  auto p = logPfad();
  return p.empty() ? "" : lies(p);
}

std::string EchtesObs::ausgabe() const { return lies(fs::path(ordner_.pfad()) / "obs-ausgabe.txt"); }

}  // namespace quorva::test
