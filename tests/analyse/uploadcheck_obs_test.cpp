// The upload check's fix in a real OBS: the repair rewrites the advanced
// mode's streamEncoder.json, OBS loads it and streams to a local RTMP
// receiver (ffmpeg) with the new bitrate, which the log then shows and
// leseStreamBitrate reads back. While OBS streams the check offers no fix.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "analyse/uploadcheck.h"
#include "basis/bau.h"
#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "live/ws.h"
#include "obs/ini.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"

// POSIX leaves this declaration to the program; posix_spawnp needs it so that ffmpeg starts with
// this process's environment.
extern char** environ;

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An RTMP receiver that takes one stream and throws it away.
class RtmpEmpfaenger {
 public:
  // With -listen 1 ffmpeg acts as the RTMP server and waits for OBS to connect. If the spawn
  // fails, pid_ stays 0, which laeuft() and the destructor both take as "no process".
  RtmpEmpfaenger(int port, const std::string& ausgabe) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "info", "-listen", "1",
                                     "-f", "flv", "-i", "rtmp://127.0.0.1:" + std::to_string(port) + "/live/x",
                                     "-f", "null", "-"};
    std::vector<char*> a;
    // These pointers lead into the strings of argv, so argv must stay unchanged until the spawn is
    // done.
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the opening of descriptor 1: stderr is made a copy of it, and ffmpeg writes
    // its log to stderr. That is how ffmpeg.txt gets the text shown when the stream does not
    // start.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t p = 0;
    if (posix_spawnp(&p, "ffmpeg", &fa, nullptr, a.data(), environ) == 0) pid_ = p;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~RtmpEmpfaenger() {
    if (!pid_) return;
    // SIGKILL does not depend on ffmpeg reacting, and the blocking waitpid then reaps the child so
    // that no zombie is left.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // With WNOHANG waitpid returns 0 while the child still runs and its pid once it has ended.
  bool laeuft() const { return pid_ && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = 0;
};

bool ffmpegDa() {
  for (const char* d : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
    if (access(d, X_OK) == 0) return true;
  return false;
}

// Calls f about every 200 ms, so f has to bear being called repeatedly. The last call after the
// deadline catches a condition that came true during the final sleep.
template <class F>
bool warteBis(F&& f, std::chrono::seconds frist) {
  auto ende = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < ende) {
    if (f()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return f();
}

// The pointer leads into the vector passed in, so that vector has to outlive every use of the
// result.
const Befund* uploadBefundIn(const std::vector<Befund>& befunde) {
  for (const auto& b : befunde)
    if (b.ID == "upload_bitrate") return &b;
  return nullptr;
}

TEST(UploadEchtesObs, NeueBitrateStreamtUndStehtImLog) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  if (!ffmpegDa()) GTEST_SKIP() << "ffmpeg not installed";
  setzeSpracheWert("de");
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  test::SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", test::fixtur("analyse/system.json")};
  test::EchtesObs o({.sammlung = test::fixtur("live/Live.json")});
  const std::string ordner = o.konfigOrdner().string();
  test::SetzeUmgebung standard{"RIREVEDUD_ORDNER", ordner};
  const std::string alt = bau().internSchalter;
  bau().internSchalter = "1";
  auto alterMesser = uploadMesser;
  // Puts the replaced globals back in its destructor, because a failing ASSERT leaves the test
  // early. uploadMesser must not outlive the test: its replacement refers to the local variable
  // upload.
  struct Zurueck {
    std::string alt;
    std::function<Ergebnis<long long>()> messer;
    ~Zurueck() {
      bau().internSchalter = alt;
      uploadMesser = messer;
      reparatur::obsLaeuft = obs::ObsLaeuft;
      reparatur::obsSchliessen = obs::SchliesseOBS;
    }
  } zurueck{alt, alterMesser};
  long long upload = 8000;  // Grenze 5000
  // Captures upload by reference, so assigning to it later changes what the next examination
  // measures. The limit follows from it: 0.75 × 8000 − 1000 = 5000 kbit/s.
  uploadMesser = [&]() -> Ergebnis<long long> { return upload; };

  // The advanced output mode with its stream encoder at 6000 kbit/s, and a
  // custom RTMP server on this machine.
  const int port = test::freierPort();
  const fs::path profil = o.konfigOrdner() / "basic/profiles/Test";
  auto ini = obs::LeseIni((profil / "basic.ini").string());
  ASSERT_TRUE(ini);
  ini->Setze("Output", "Mode", "Advanced");
  ini->Setze("AdvOut", "Encoder", "obs_x264");
  ini->Setze("AdvOut", "TrackIndex", "1");
  ini->Setze("AdvOut", "RecType", "Standard");
  ini->Setze("AdvOut", "RecFilePath", o.aufnahmeOrdner().string());
  ASSERT_TRUE(ini->Speichern());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything reads it.
  std::ofstream(profil / "service.json")
      << R"({"settings":{"bwtest":false,"key":"x","server":"rtmp://127.0.0.1:)" << port
      << R"(/live","use_auth":false},"type":"rtmp_custom"})";
  std::ofstream(profil / "streamEncoder.json")
      << R"({"rate_control":"CBR","bitrate":6000,"keyint_sec":3,"preset":"ultrafast","profile":"baseline","tune":"zerolatency","x264opts":""})";

  // The repair, while OBS is closed.
  auto rec = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(rec) << rec.error().text;
  // Both hooks are replaced so that the repair takes OBS as closed, whatever else runs on the
  // machine.
  reparatur::obsLaeuft = [] { return false; };
  reparatur::obsSchliessen = []() -> Ergebnis<bool> { return false; };
  auto vorher = Untersuche(*rec, nullptr);
  ASSERT_TRUE(vorher) << vorher.error().text;
  const Befund* b = uploadBefundIn(vorher->first);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->Behebbar) << b->Titel << " / " << b->Loesung;
  // This kind sends the repair to streamEncoder.json; the simple mode would change VBitrate in the
  // profile instead.
  ASSERT_EQ(b->Aenderungen.at(0).Art, "stream_bitrate_json");
  auto a = reparatur::Behebe(*rec, nullptr, {{"upload_bitrate", {}}}, nullptr);
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_NE(std::find(a.ergebnis->Schritte.begin(), a.ergebnis->Schritte.end(),
                      "Stream-Bitrate (streamEncoder.json): 6000 → 5000 kbit/s"),
            a.ergebnis->Schritte.end())
      << ::testing::PrintToString(a.ergebnis->Schritte);
  EXPECT_FALSE(a.ergebnis->Sicherung.empty());
  // Compares the whole text, so a changed key order, spacing or neighbouring value would show up
  // too.
  EXPECT_EQ(test::leseAlles((profil / "streamEncoder.json").string()),
            R"({"rate_control":"CBR","bitrate":5000,"keyint_sec":3,"preset":"ultrafast","profile":"baseline","tune":"zerolatency","x264opts":""})");

  // OBS streams with it.
  RtmpEmpfaenger empfaenger(port, daten / "ffmpeg.txt");
  // The receiver is started before OBS, so that the stream has a listener on the port.
  ASSERT_TRUE(empfaenger.laeuft());
  ASSERT_TRUE(o.starte()) << o.ausgabe();
  auto c = live::Verbinde(ordner, 0);
  ASSERT_TRUE(c) << c.error().text;
  auto start = (*c)->Anfrage("StartStream");
  ASSERT_TRUE(start) << start.error().text;
  // An active output alone would not prove a transfer, so the wait also asks for bytes sent. A
  // failed request counts as "not yet" and is repeated.
  ASSERT_TRUE(warteBis(
      [&] {
        auto s = (*c)->Anfrage("GetStreamStatus");
        return s && (*s)["outputActive"].wahr() && (*s)["outputBytes"].alsInt() > 0;
      },
      60s))
      << o.log() << "\n" << test::leseAlles(daten / "ffmpeg.txt");
  const std::string log = o.log();
  EXPECT_TRUE(streamOffenImLog(log));
  // The settings OBS read: the new bitrate and the keyframe interval kept beside it.
  EXPECT_NE(log.find("'advanced_video_stream'] settings"), std::string::npos) << log;
  // keyint_sec 3 becomes 90 frames, which is 3 s at 30 frames per second.
  EXPECT_NE(log.find("keyint:       90"), std::string::npos) << log;
  // Marked as a handed-in log, so the profile is not read and the 5000 must come from what OBS
  // itself logged.
  Kontext fremd;
  fremd.fremderLog = true;
  fremd.Log = log;
  auto gelesen = leseStreamBitrate(fremd);
  EXPECT_TRUE(gelesen.gefunden);
  EXPECT_EQ(gelesen.kbit, 5000) << log;
  EXPECT_EQ(gelesen.quelle, "OBS-Protokoll");

  // While it streams, a bitrate too high offers no fix.
  upload = 6000;  // Grenze 3500
  rec = obs::FindeOBSIn(ordner);  // now with the log of this run
  ASSERT_TRUE(rec) << rec.error().text;
  auto live = Untersuche(*rec, nullptr);
  ASSERT_TRUE(live);
  b = uploadBefundIn(live->first);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Titel, "Stream-Bitrate zu hoch für Stream + Show-Kamera: 5.000 kbit/s");
  EXPECT_FALSE(b->Behebbar);
  EXPECT_TRUE(b->Aenderungen.empty());
  EXPECT_EQ(b->Loesung, "Du streamst gerade. Nach dem Stream ändern: dann kann der OBS Quorva die Bitrate auf "
                        "Knopfdruck umstellen.");

  // After the stream the fix is there again.
  ASSERT_TRUE((*c)->Anfrage("StopStream"));
  // Waits for the stop line in the log, as the answer to StopStream may come before it is written.
  ASSERT_TRUE(warteBis([&] { return !streamOffenImLog(o.log()); }, 30s)) << o.log();
  // The upload is still 6000 and rec is the same as before; the ended stream alone makes the
  // finding repairable again.
  auto danach = Untersuche(*rec, nullptr);
  ASSERT_TRUE(danach);
  b = uploadBefundIn(danach->first);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->Behebbar);
  // Drops the connection while OBS still runs, then stops OBS.
  c->reset();
  o.stoppe();
}

}  // namespace
}  // namespace quorva::analyse
