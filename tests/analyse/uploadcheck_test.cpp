// The upload check: the advice and its finding, the stream bitrate of
// profile, streamEncoder.json and log, the measurement against real loopback
// peers (good, refusing, failing, broken, silent), its cache, and the rewrite
// of streamEncoder.json.
#include "analyse/uploadcheck.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/testserver.h"
#include "hilfe/umgebung.h"
#include "obs/ini.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::SetzeUmgebung;
using test::TempOrdner;

// ---- advice, texts, numbers ----

struct EmpfehlungsFall {
  // Both values are in kbit/s. A bitrate of 0 stands for "not known", and an empty erwartet means
  // that no advice can be given.
  long long upload, bitrate;
  std::optional<UploadEmpfehlung> erwartet;
};

// The limit is three quarters of the upload minus the camera's 1000 kbit/s, at most 6000. K then
// follows from it: a bitrate equal to the limit still fits (8000 gives 5000), and an unknown one
// turns the limit into a recommendation. Below 1000 no stream bitrate is recommended, so
// Empfehlung is 0 while Grenze keeps its value.
TEST(UploadEmpfehlung, GrenzeUndArt) {
  const std::vector<EmpfehlungsFall> faelle = {
      {0, 3000, std::nullopt},
      {-5, 3000, std::nullopt},
      // 0.75 × 10000 − 1000 = 6500, cut to 6000.
      {10000, 6000, UploadEmpfehlung{"passt", 6000, 6000}},
      {8000, 6000, UploadEmpfehlung{"zuHoch", 5000, 5000}},
      {8000, 5000, UploadEmpfehlung{"passt", 5000, 5000}},
      {8000, 0, UploadEmpfehlung{"empfehlung", 5000, 5000}},
      // 0.75 × 2000 − 1000 = 500: below 1000, but enough for the camera.
      {2000, 3000, UploadEmpfehlung{"nurKamera", 500, 0}},
      // 0.75 × 1200 = 900: not even the camera.
      {1200, 3000, UploadEmpfehlung{"zuWenig", 0, 0}},
      // 0.75 × 1334 = 1000.5: exactly enough for the camera, Grenze 0.
      {1334, 0, UploadEmpfehlung{"nurKamera", 0, 0}},
      {4000, 2000, UploadEmpfehlung{"passt", 2000, 2000}},
      {1'000'000'000, 6000, UploadEmpfehlung{"passt", 6000, 6000}},
  };
  for (const auto& f : faelle) {
    auto e = empfehleBitrate(f.upload, f.bitrate, 1000);
    ASSERT_EQ(e.has_value(), f.erwartet.has_value()) << f.upload;
    // Both sides are empty here, as the ASSERT above has shown, so there is nothing to
    // dereference.
    if (!e) continue;
    EXPECT_EQ(e->K, f.erwartet->K) << f.upload << "/" << f.bitrate;
    EXPECT_EQ(e->Grenze, f.erwartet->Grenze) << f.upload << "/" << f.bitrate;
    EXPECT_EQ(e->Empfehlung, f.erwartet->Empfehlung) << f.upload << "/" << f.bitrate;
  }
}

// Groups of three are counted from the right and the sign is no digit, so -1234 becomes -1.234.
// mbit divides kbit/s by 1000 and keeps one decimal. The language decides which of point and comma
// separates thousands and which decimals.
TEST(UploadTexte, TausendUndMbit) {
  EXPECT_EQ(tausend(0), "0");
  EXPECT_EQ(tausend(999), "999");
  EXPECT_EQ(tausend(1000), "1.000");
  EXPECT_EQ(tausend(1234567), "1.234.567");
  EXPECT_EQ(tausend(-1234), "-1.234");
  EXPECT_EQ(mbit(12345), "12,3 Mbit/s");
  EXPECT_EQ(mbit(12350), "12,4 Mbit/s");  // halves away from zero
  EXPECT_EQ(mbit(40), "0,0 Mbit/s");
  setzeSpracheWert("en");
  EXPECT_EQ(tausend(1234567), "1,234,567");
  EXPECT_EQ(mbit(12345), "12.3 Mbit/s");
}

// The stream counts as running when the last start line stands after the last stop line. A log cut
// off before its stop line therefore still reads as live, and recording lines have no influence.
TEST(UploadStreamOffen, LetzterStartNachLetztemStopp) {
  struct Fall {
    std::string log;
    bool live;
  };
  // Time stamps and the row of equals signs after the words differ between the cases, so neither
  // may matter for the match.
  const std::vector<Fall> faelle = {
      {"", false},
      {"10:00:00.000: ==== Streaming Stop ================================================\n", false},
      {"10:00:00.000: ==== Streaming Start ===============================================\n", true},
      {"==== Streaming Start \n==== Streaming Stop \n", false},
      {"==== Streaming Start \n==== Streaming Stop \n==== Streaming Start \n", true},
      {"==== Streaming Stop \n==== Streaming Start \n", true},
      {"==== Recording Start \n", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(streamOffenImLog(f.log), f.live) << f.log;
}

// Each piece is a start, an end and a byte count, with times in nanoseconds. Bits per millisecond
// are kbit/s, so the result is 8 × bytes / ms. Pieces that overlap in time add their bytes over
// one common span, which is how parallel workers count together.
TEST(UploadRechnen, AnteilNachDemAufwaermen) {
  constexpr long long ms = 1'000'000;
  // Without any piece there is no span to divide by, and the result is 0 instead of a division by
  // zero.
  EXPECT_EQ(rechneUploadKbit({}, 1000 * ms), 0);
  // Two pieces of 1 MB from 0 to 2 s: after the warm-up of 1 s half of each
  // counts, 1,000,000 bytes in 1000 ms → 8000 kbit/s.
  EXPECT_EQ(rechneUploadKbit({{0, 2000 * ms, 1'000'000}, {0, 2000 * ms, 1'000'000}}, 1000 * ms), 8000);
  // Ending before the warm-up is over: the whole span counts (2,000,000 bytes in 500 ms).
  EXPECT_EQ(rechneUploadKbit({{0, 500 * ms, 2'000'000}}, 1000 * ms), 32000);
  // Less than 0.5 s after the warm-up: also the whole span (1 MB in 1400 ms = 5714.3).
  EXPECT_EQ(rechneUploadKbit({{0, 1400 * ms, 1'000'000}}, 1000 * ms), 5714);
  // Shorter than one millisecond in all: nothing to divide by.
  EXPECT_EQ(rechneUploadKbit({{0, ms / 2, 1000}}, 1000 * ms), 0);
  // Rounded half away from zero: 8 × 1050 B / 800 ms = 10.5; 8 × 1040 B / 800 ms = 10.4.
  EXPECT_EQ(rechneUploadKbit({{1000 * ms, 1800 * ms, 1050}}, 1000 * ms), 11);
  // The counterpart to the case above: 10.4 goes down to 10, so the rounding is not a plain
  // round-up.
  EXPECT_EQ(rechneUploadKbit({{1000 * ms, 1800 * ms, 1040}}, 1000 * ms), 10);
  // Whole milliseconds: 1999.9 ms after the warm-up count as 1999.
  EXPECT_EQ(rechneUploadKbit({{1000 * ms, 2999 * ms + 900'000, 1999}}, 1000 * ms), 8);
}

// ---- the stream bitrate ----

class StreamBitrateLesen : public ::testing::Test {
 protected:
  // The profile is parsed straight from the text and basic.ini is never written. ProfilPfad still
  // has to point into the temp folder, because streamEncoder.json is looked for beside it.
  Kontext kontext(const std::string& ini, const std::string& log = "") {
    Kontext k;
    k.OBS.Ordner = t.pfad();
    k.OBS.ProfilPfad = t / "basic.ini";
    k.Profil = obs::IniAusText(k.OBS.ProfilPfad, ini);
    k.Log = log;
    return k;
  }
  void encoderJson(const std::string& text) { t.schreibe("streamEncoder.json", text); }
  // gtest builds a new fixture object for each test, so a streamEncoder.json from one test is not
  // seen by the next.
  TempOrdner t;
};

// Three blocks with different numbers, so a result tells which one was read: 40000 is the
// recording, 4500 the stream, and 9000 the multitrack encoder, which may set the multitrack flag
// but not supply the bitrate.
const std::string logMitBloecken =
    "10:00:00.000: [x264 encoder: 'advanced_video_recording'] settings:\n"
    "10:00:00.000: \trate_control: CBR\n"
    "10:00:00.000: \tbitrate:      40000\n"
    "10:00:00.000: [x264 encoder: 'simple_h264_stream'] settings:\n"
    "10:00:00.000: \trate_control: CBR\n"
    "10:00:00.000: \tbitrate:      4500\n"
    "10:00:00.000: \n"
    "10:00:00.000: [jim-nvenc: 'multitrack video video encoder 0'] settings:\n"
    "10:00:00.000: \tbitrate:      9000\n";

// The profile goes before the log: the log passed along says 4500, which must not appear. A
// VBitrate that is empty, not a number, zero, negative, followed by other characters or too big
// for the type gives 2500 and still counts as found. Blanks around the number are allowed.
TEST_F(StreamBitrateLesen, EinfachModus) {
  struct Fall {
    std::string wert;
    long long kbit;
  };
  for (const Fall& f : std::vector<Fall>{{"3000", 3000}, {"  3500 ", 3500}, {"", 2500}, {"abc", 2500}, {"0", 2500},
                                         {"-100", 2500}, {"12x", 2500}, {"99999999999999999999", 2500}}) {
    auto b = leseStreamBitrate(kontext("[Output]\nMode=Simple\n[SimpleOutput]\nVBitrate=" + f.wert + "\n", logMitBloecken));
    EXPECT_TRUE(b.gefunden);
    EXPECT_EQ(b.kbit, f.kbit) << f.wert;
    EXPECT_EQ(b.quelle, "Einfach-Modus");
    // The change names the section and key the value was read from, so the repair writes to the
    // same place.
    ASSERT_TRUE(b.aenderung);
    EXPECT_EQ(b.aenderung->Art, "profil");
    EXPECT_EQ(b.aenderung->Abschnitt, "SimpleOutput");
    EXPECT_EQ(b.aenderung->Schluessel, "VBitrate");
  }
  // No [Output] Mode at all is the simple mode too.
  EXPECT_EQ(leseStreamBitrate(kontext("[SimpleOutput]\nVBitrate=1800\n")).kbit, 1800);
}

// The file counts only if it is an object with a positive number as bitrate and a rate control
// that works with one: CBR, VBR or ABR in either case, or none given. In the other cases the log
// decides. Fractions are cut off, so 3999.9 gives 3999, and 1e300 is held at 9.2e18, just below
// the largest long long.
TEST_F(StreamBitrateLesen, ErweitertAusStreamEncoderJson) {
  struct Fall {
    std::string json;
    long long kbit;  // 0: falls back to the log (4500)
  };
  const std::vector<Fall> faelle = {
      {R"({"rate_control":"CBR","bitrate":6000})", 6000},
      {R"({"rate_control":"vbr","bitrate":3999.9})", 3999},
      {R"({"bitrate":2000})", 2000},
      {R"({"rate_control":"ABR","bitrate":1e4})", 10000},
      {R"({"rate_control":"CQP","bitrate":6000})", 0},
      {R"({"rate_control":"CBR","bitrate":"6000"})", 0},
      {R"({"rate_control":"CBR","bitrate":0})", 0},
      {R"({"rate_control":5,"bitrate":6000})", 0},
      {R"([6000])", 0},
      {"kaputt", 0},
      {R"({"rate_control":"CBR","bitrate":1e300})", 9'200'000'000'000'000'000LL},
  };
  for (const auto& f : faelle) {
    encoderJson(f.json);
    auto b = leseStreamBitrate(kontext("[Output]\nMode=Advanced\n", logMitBloecken));
    EXPECT_TRUE(b.gefunden) << f.json;
    if (f.kbit) {
      EXPECT_EQ(b.kbit, f.kbit) << f.json;
      EXPECT_EQ(b.quelle, "Erweitert-Modus, streamEncoder.json");
      ASSERT_TRUE(b.aenderung);
      EXPECT_EQ(b.aenderung->Art, "stream_bitrate_json");
    } else {
      // A bitrate known only from the log carries no change, since there is no setting in the
      // profile to write it to.
      EXPECT_EQ(b.kbit, 4500) << f.json;
      EXPECT_EQ(b.quelle, "OBS-Protokoll");
      EXPECT_FALSE(b.aenderung);
    }
  }
  // The last case left a usable file behind. It has to go, or this call would read its bitrate and
  // not show that a missing file leads to the log.
  fs::remove(zuPfad(t / "streamEncoder.json"));
  EXPECT_EQ(leseStreamBitrate(kontext("[Output]\nMode=Advanced\n", logMitBloecken)).kbit, 4500);
}

TEST_F(StreamBitrateLesen, AusDemLog) {
  Kontext k;  // a handed-in log: the profile is not read
  k.fremderLog = true;
  k.Log = logMitBloecken;
  auto b = leseStreamBitrate(k);
  EXPECT_TRUE(b.gefunden);
  EXPECT_EQ(b.kbit, 4500);  // not the recording's, not the Twitch track's
  EXPECT_FALSE(b.aenderung);
  // The flag comes from the third block, although that block's 9000 is not used as the bitrate.
  EXPECT_TRUE(b.multitrack);

  struct Fall {
    std::string log;
    long long kbit;
  };
  // In these cases a header line opens a block, and indented key lines after it belong to it until
  // another kind of line follows. The header works with and without a colon after "settings". A
  // kbit of 0 means that nothing was found.
  const std::vector<Fall> faelle = {
      // A later block overrides an earlier one; "update settings" opens one too.
      {"10:00:00.000: [x264 encoder: 'simple_h264_stream'] settings:\n10:00:00.000: \tbitrate: 2500\n"
       "11:00:00.000: [x264 encoder: 'simple_h264_stream'] update settings:\n11:00:00.000: \tbitrate: 3000\n",
       3000},
      // CR LF and trailing blanks.
      {"10:00:00.000: [obs_x264: 'advanced_video_stream'] settings:   \r\n10:00:00.000: \tbitrate:  2800  \r\n", 2800},
      // A line of neither kind closes the block.
      {"10:00:00.000: [x264 encoder: 'simple_h264_stream'] settings:\n10:00:00.000: ---\n10:00:00.000: \tbitrate: 2500\n",
       0},
      // A key line outside a block, a value that is no number, a zero.
      {"10:00:00.000: \tbitrate: 2500\n", 0},
      {"10:00:00.000: [x264 encoder: 'stream'] settings\n10:00:00.000: \tbitrate: viel\n", 0},
      {"10:00:00.000: [x264 encoder: 'stream'] settings\n10:00:00.000: \tbitrate: 0\n", 0},
      {"10:00:00.000: [x264 encoder: 'stream'] settings\n10:00:00.000: \tbitrate: 1e300\n", 9'200'000'000'000'000'000LL},
      // The name decides, not the label: "recording" in the name is never the stream.
      {"10:00:00.000: [a: b: 'stream_recording'] settings\n10:00:00.000: \tbitrate: 2500\n", 0},
      {"10:00:00.000: [a: b: 'mein_stream'] settings\n10:00:00.000: \tbitrate: 2500\n", 2500},
  };
  // k is reused with another log each time, so the multitrack flag from the first log must not
  // carry over.
  for (const auto& f : faelle) {
    k.Log = f.log;
    auto b = leseStreamBitrate(k);
    EXPECT_EQ(b.gefunden, f.kbit > 0) << f.log;
    EXPECT_EQ(b.kbit, f.kbit) << f.log;
    EXPECT_FALSE(b.multitrack);
  }
}

// ---- the finding ----

StreamBitrate bitrate(long long kbit, const std::string& art = "profil") {
  StreamBitrate b;
  b.kbit = kbit;
  b.gefunden = kbit > 0;
  b.quelle = art.empty() ? "OBS-Protokoll" : "Einfach-Modus";
  if (art == "profil") b.aenderung = Aenderung{.Art = "profil", .Abschnitt = "SimpleOutput", .Schluessel = "VBitrate"};
  else if (!art.empty()) b.aenderung = Aenderung{.Art = art};
  return b;
}

// The third argument says whether OBS is streaming right now. The upload chooses the kind of
// advice; where the bitrate came from and whether a stream runs decide if a repair is offered.
TEST(UploadBefund, JederFall) {
  // 0.75 × 10000 − 1000 = 6500 is cut to 6000, so a bitrate of exactly 6000 is at the limit and
  // still fits.
  auto passt = uploadBefund(10000, bitrate(6000), false);
  EXPECT_EQ(passt.ID, "upload_bitrate");
  EXPECT_EQ(passt.Bereich, "Aufnahme & Stream");
  EXPECT_EQ(passt.Stufe, "gut");
  EXPECT_EQ(passt.Titel, "Upload reicht für Stream + Show-Kamera");
  EXPECT_EQ(passt.Was, "Dein Upload: 10,0 Mbit/s. Deine Stream-Bitrate 6.000 kbit/s ist nicht höher als 6.000 kbit/s, "
                       "es bleibt genug für deine Kamera in der Show.");
  EXPECT_FALSE(passt.Warum.empty());
  EXPECT_FALSE(passt.Behebbar);

  auto hoch = uploadBefund(8000, bitrate(6000), false);
  EXPECT_EQ(hoch.Stufe, "gelb");
  EXPECT_EQ(hoch.Titel, "Stream-Bitrate zu hoch für Stream + Show-Kamera: 6.000 kbit/s");
  EXPECT_EQ(hoch.Was, "Dein Upload: 8,0 Mbit/s. Stell deine Stream-Bitrate auf höchstens 5.000 kbit/s, dann bleibt "
                      "genug für deine Kamera in der Show.");
  EXPECT_TRUE(hoch.Behebbar);
  // Repairable but not preselected: the user has to choose it, as the repair closes OBS.
  EXPECT_FALSE(hoch.Vorgewaehlt);
  EXPECT_EQ(hoch.Knopf, "Bitrate auf 5.000 stellen");
  EXPECT_EQ(hoch.Loesung, "Stellt die Stream-Bitrate im OBS-Profil von 6.000 auf 5.000 kbit/s (Einfach-Modus). OBS "
                          "wird dafür geschlossen, vorher wird alles gesichert; unter „Sicherungen“ machst du es "
                          "rückgängig.");
  ASSERT_EQ(hoch.Aenderungen.size(), 1u);
  EXPECT_EQ(hoch.Aenderungen[0].Art, "profil");
  EXPECT_EQ(hoch.Aenderungen[0].Abschnitt, "SimpleOutput");
  EXPECT_EQ(hoch.Aenderungen[0].Schluessel, "VBitrate");
  // Plain digits, because this value goes into the profile. The separator in "5.000" belongs to
  // the texts only.
  EXPECT_EQ(hoch.Aenderungen[0].Wert, "5000");
  EXPECT_EQ(hoch.Anleitung, (std::vector<std::string>{
                                "OBS → Einstellungen → Ausgabe.",
                                "Einfach-Modus: „Videobitrate“ auf höchstens 5.000. Erweitert: Reiter „Streaming“ → "
                                "„Bitrate“ auf höchstens 5.000.",
                                "Übernehmen, dann wie gewohnt live gehen."}));

  // From streamEncoder.json: its own kind, the same number.
  auto json = uploadBefund(8000, bitrate(6000, "stream_bitrate_json"), false);
  ASSERT_EQ(json.Aenderungen.size(), 1u);
  EXPECT_EQ(json.Aenderungen[0].Art, "stream_bitrate_json");
  EXPECT_EQ(json.Aenderungen[0].Wert, "5000");

  // While OBS streams: no fix.
  auto live = uploadBefund(8000, bitrate(6000), true);
  EXPECT_EQ(live.Stufe, "gelb");
  EXPECT_FALSE(live.Behebbar);
  EXPECT_TRUE(live.Aenderungen.empty());
  EXPECT_TRUE(live.Knopf.empty());
  EXPECT_EQ(live.Loesung, "Du streamst gerade. Nach dem Stream ändern: dann kann der OBS Quorva die Bitrate auf "
                          "Knopfdruck umstellen.");

  // Only from the log: by hand.
  auto log = uploadBefund(8000, bitrate(6000, ""), false);
  EXPECT_FALSE(log.Behebbar);
  EXPECT_EQ(log.Loesung, "Die Bitrate steht nur im Protokoll, nicht im Profil. Bitte von Hand in OBS ändern "
                         "(Anleitung oben).");

  // 0.75 × 2000 − 1000 = 500 lies below 1000, so there is no bitrate worth offering and therefore
  // no repair, even though the profile value could be written.
  auto kamera = uploadBefund(2000, bitrate(3000), false);
  EXPECT_EQ(kamera.Stufe, "gelb");
  EXPECT_EQ(kamera.Titel, "Upload reicht nur für die Show-Kamera");
  EXPECT_FALSE(kamera.Behebbar);

  // 0.75 × 1200 = 900 is less than the 1000 the camera needs, which makes this the red case.
  auto schwach = uploadBefund(1200, bitrate(3000), false);
  EXPECT_EQ(schwach.Stufe, "rot");
  EXPECT_EQ(schwach.Titel, "Upload zu schwach für Stream + Show-Kamera");
  EXPECT_EQ(schwach.Was, "Dein Upload: 1,2 Mbit/s. Das reicht nicht einmal sicher für unsere Kamera. Andere Uploads "
                         "(Cloud-Sync, Video-Uploads) pausieren und nochmal untersuchen.");

  // With no bitrate known nothing can be called too high, so the limit is given as information
  // along with the three steps for setting it.
  auto ohne = uploadBefund(8000, bitrate(0), false);
  EXPECT_EQ(ohne.Stufe, "info");
  EXPECT_EQ(ohne.Titel, "Stream-Bitrate höchstens 5.000 kbit/s");
  EXPECT_EQ(ohne.Anleitung.size(), 3u);
  EXPECT_FALSE(ohne.Behebbar);

  // Enhanced broadcasting with Grenze 4000: Twitch, whatever the bitrate.
  auto tw = bitrate(9000);
  tw.multitrack = true;
  // 0.75 × 6700 − 1000 = 4025 appears as 4.000, so the limit is rounded to a coarser step. The
  // 9000 is far above it, yet the finding is not "too high", because with multitrack the user does
  // not set the bitrate.
  auto twitch = uploadBefund(6700, tw, false);
  EXPECT_EQ(twitch.Stufe, "info");
  EXPECT_EQ(twitch.Titel, "Upload für Stream + Show-Kamera: Twitch wählt die Bitrate");
  EXPECT_EQ(twitch.Was, "Dein Upload: 6,7 Mbit/s. Mit Twitch Enhanced Broadcasting stellt Twitch die Bitrate selbst "
                        "ein. Für Shows mit Kamera: Enhanced Broadcasting aus und höchstens 4.000 kbit/s.");
  EXPECT_FALSE(twitch.Behebbar);
  // Below 1000 the upload itself is the message.
  EXPECT_EQ(uploadBefund(2000, tw, false).Titel, "Upload reicht nur für die Show-Kamera");

  // These hold for each kind of advice alike: no link, not marked as coming from the log, and
  // never preselected.
  for (const auto& b : {passt, hoch, live, log, kamera, schwach, ohne, twitch}) {
    EXPECT_TRUE(b.Link.empty());
    EXPECT_FALSE(b.AusLog);
    EXPECT_FALSE(b.Vorgewaehlt);
  }
}

// The error text works as a marker: uploadBremse gets the advice to wait a minute, another error
// the general message. Both remain at the level "info", since a failed measurement says nothing
// about the upload.
TEST(UploadBefund, NichtGeprueft) {
  auto bremse = uploadBefund(std::unexpected(Fehler{std::string(uploadBremse)}), bitrate(6000), false);
  EXPECT_EQ(bremse.Titel, "Upload für Stream + Show-Kamera: nicht geprüft");
  EXPECT_EQ(bremse.Was, "Gerade wurde zu oft gemessen. In einer Minute nochmal untersuchen.");
  EXPECT_EQ(bremse.Stufe, "info");
  auto weg = uploadBefund(std::unexpected(Fehler{"Messpunkt auf Zelvo nicht erreichbar"}), bitrate(6000), false);
  EXPECT_EQ(weg.Was, "Der Upload ließ sich gerade nicht messen (Zelvo nicht erreichbar oder zu viele Tests). Später "
                     "nochmal untersuchen.");
  // A measured 0 gives no advice in empfehleBitrate, so it is reported like a failed measurement
  // and not as a weak upload.
  EXPECT_EQ(uploadBefund(0, bitrate(6000), false).Titel, "Upload für Stream + Show-Kamera: nicht geprüft");

  setzeSpracheWert("en");
  // The marker is the same constant in both languages; only the text shown for it changes.
  EXPECT_EQ(uploadBefund(std::unexpected(Fehler{std::string(uploadBremse)}), bitrate(6000), false).Was,
            "Too many tests just now. Check again in a minute.");
  auto hoch = uploadBefund(8000, bitrate(6000), false);
  EXPECT_EQ(hoch.Titel, "Stream bitrate too high for stream + show camera: 6,000 kbit/s");
  EXPECT_EQ(hoch.Knopf, "Set bitrate to 5,000");
  EXPECT_EQ(hoch.Bereich, "Recording & streaming");
}

// ---- the measurement against loopback peers ----

// What an upload endpoint saw.
struct Mitschrift {
  // Guards the fields below, as httplib handles requests from several connections on different
  // threads.
  std::mutex mu;
  std::vector<std::string> ziele;  // request targets
  std::set<std::string> typen;     // Content-Type values
  long long bytes = 0;
  // Takes the lock itself, so it must not be called while mu is held: std::mutex cannot be locked
  // twice by one thread.
  int anzahl() {
    std::lock_guard l(mu);
    return static_cast<int>(ziele.size());
  }
};

// Notes the request before answering, so a client that has its answer finds the request already
// counted. The status is the same for all requests, which lets a test play an endpoint that
// accepts or one that refuses.
void nimmAuf(test::TestServer& srv, Mitschrift& m, int status) {
  srv.s.Post("/api/uploadtest", [&m, status](const httplib::Request& req, httplib::Response& res) {
    {
      // The lock covers the recording only and is released before the answer is set.
      std::lock_guard l(m.mu);
      m.ziele.push_back(req.target);
      m.typen.insert(req.get_header_value("Content-Type"));
      m.bytes += static_cast<long long>(req.body.size());
    }
    res.status = status;
    res.set_content("ok", "text/plain");
  });
}

TEST(UploadMessung, GegenEinenSchnellenEndpunkt) {
  test::TestServer srv;
  Mitschrift m;
  nimmAuf(srv, m, 200);
  auto r = messeUploadGegen(srv.url("/api/uploadtest"), 5s, 4);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_GT(*r, 0);
  // Loopback is fast: the request cap ends the measurement, not the time.
  EXPECT_LE(m.anzahl(), uploadHoechstAnfragen);
  // At least one request for each of the four workers.
  EXPECT_GE(m.anzahl(), 4);
  EXPECT_EQ(m.typen, std::set<std::string>{"application/octet-stream"});
  // The set folds equal targets together. One entry left means the tag was made once for the
  // measurement and shared by all workers, not made anew for each request.
  std::set<std::string> ziele(m.ziele.begin(), m.ziele.end());
  ASSERT_EQ(ziele.size(), 1u);  // one address for the whole measurement
  EXPECT_TRUE(std::regex_match(*ziele.begin(), std::regex("/api/uploadtest\\?m=oq[0-9a-f]{12}"))) << *ziele.begin();
  // Four bodies of 64 KiB are the least that may arrive in total.
  EXPECT_GE(m.bytes, 4 * 64 * 1024);

  // An endpoint with a query of its own keeps it; the tag is one more key.
  test::TestServer mitFrage;
  // A separate record, so the first server's targets cannot mix with these. The address already
  // has a "?", so the tag must be joined with "&".
  Mitschrift m2;
  nimmAuf(mitFrage, m2, 200);
  ASSERT_TRUE(messeUploadGegen(mitFrage.url("/api/uploadtest?k=1"), 1s, 1));
  ASSERT_GE(m2.anzahl(), 1);
  EXPECT_TRUE(std::regex_match(m2.ziele[0], std::regex("/api/uploadtest\\?k=1&m=oq[0-9a-f]{12}"))) << m2.ziele[0];
}

// Each worker sends all its requests over one connection: after the first
// request, setting up a connection is no part of a measured time.
TEST(UploadMessung, EineVerbindungJeArbeiter) {
  for (int arbeiter : {1, 3}) {
    test::TestServer srv;
    // An httplib server closes a connection after a set number of requests. With too low a number
    // the server itself would force new connections and the count below would say nothing about
    // the client.
    srv.s.set_keep_alive_max_count(1000);
    std::mutex mu;
    // Each new connection gets another client port, so the size of the set is the number of
    // connections.
    std::set<int> verbindungen;  // by the client's port
    int anfragen = 0;
    srv.s.Post("/api/uploadtest", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard l(mu);
        verbindungen.insert(req.remote_port);
        ++anfragen;
      }
      res.set_content("ok", "text/plain");
    });
    // Time enough for more than two requests a worker also under wine on a busy machine; on loopback the
    // request cap ends the measurement long before.
    auto r = messeUploadGegen(srv.url("/api/uploadtest"), 6s, arbeiter);
    ASSERT_TRUE(r) << r.error().text;
    std::lock_guard l(mu);
    // Without clearly more requests than workers the limit on connections would prove nothing.
    // With 3 workers, at least 7 requests have to fit on at most 3 connections.
    EXPECT_GT(anfragen, 2 * arbeiter) << arbeiter;
    EXPECT_GE(verbindungen.size(), 1u) << arbeiter;
    EXPECT_LE(verbindungen.size(), static_cast<std::size_t>(arbeiter)) << arbeiter << " workers, " << anfragen
                                                                       << " requests";
  }
}

// Only 429 has its own error, which uploadBefund turns into the advice to wait. A server fault and
// an unknown path both count as "not reachable".
TEST(UploadMessung, AbgelehntOderFehlerhaft) {
  struct Fall {
    int status;
    std::string fehler;
  };
  for (const Fall& f : std::vector<Fall>{{429, std::string(uploadBremse)},
                                         {500, "Messpunkt auf Zelvo nicht erreichbar"},
                                         {404, "Messpunkt auf Zelvo nicht erreichbar"}}) {
    test::TestServer srv;
    Mitschrift m;
    nimmAuf(srv, m, f.status);
    auto r = messeUploadGegen(srv.url("/api/uploadtest"), 5s, 4);
    ASSERT_FALSE(r) << f.status;
    EXPECT_EQ(r.error().text, f.fehler);
    // Every worker stops at its next turn: no more than one request each.
    EXPECT_LE(m.anzahl(), 4) << f.status;
  }
}

// A TCP peer that speaks no HTTP: it answers garbage, closes at once, or
// reads everything and never answers. Blocking sockets, one thread each.
class RohPeer {
 public:
  enum class Art { Muell, Zu, Schweigt };
  // Port 0 lets the system choose a free port, which is then read back for url(). The accept
  // thread starts in the body, when all members are built, as it uses them at once.
  explicit RohPeer(Art art) : art_(art), annahme_(io_, {boost::asio::ip::address_v4::loopback(), 0}) {
    port_ = annahme_.local_endpoint().port();
    faden_ = std::thread([this] { nimmAn(); });
  }
  // The order matters. ende_ is set first, so the accept loop sees it when the connection below
  // wakes it. Only after that thread is joined can no new entries reach kinder_. Shutting the
  // sockets down then ends reads that still block, and without that joining the threads could wait
  // for as long as the client keeps its connection open.
  ~RohPeer() {
    ende_ = true;
    boost::system::error_code ec;
    {
      Sockel weck(io_);  // wakes the blocking accept
      weck.connect({boost::asio::ip::address_v4::loopback(), port_}, ec);
    }
    faden_.join();
    {
      std::lock_guard l(mu_);
      for (auto& s : offen_) s->shutdown(Sockel::shutdown_both, ec);
    }
    for (auto& t : kinder_) t.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/uploadtest"; }
  std::atomic<int> verbindungen{0};

 private:
  using Sockel = boost::asio::ip::tcp::socket;
  void nimmAn() {
    for (;;) {
      // Shared between offen_ and the serving thread, so the destructor can still shut down a
      // socket whose thread has already finished.
      auto s = std::make_shared<Sockel>(io_);
      boost::system::error_code ec;
      annahme_.accept(*s, ec);
      // Checked before counting, so the destructor's own wake-up connection does not appear in
      // verbindungen.
      if (ende_ || ec) return;
      ++verbindungen;
      // This kind needs no thread: the socket is closed before anything is read, and the loop goes
      // on accepting.
      if (art_ == Art::Zu) {
        s->close(ec);
        continue;
      }
      {
        std::lock_guard l(mu_);
        offen_.push_back(s);
      }
      kinder_.emplace_back([this, s] { bediene(*s); });
    }
  }
  // Reads one piece first, so the client has begun to send before garbage comes back. The silent
  // kind keeps reading and throwing away until the client hangs up or the destructor shuts the
  // socket down.
  void bediene(Sockel& s) {
    std::array<char, 65536> puffer;
    boost::system::error_code ec;
    s.read_some(boost::asio::buffer(puffer), ec);
    if (art_ == Art::Muell) {
      if (!ec) boost::asio::write(s, boost::asio::buffer(std::string("Quatsch\x01\x02 kein HTTP\r\n\r\n")), ec);
      // The destructor may shut down the same socket from its own thread, so both do it under mu_.
      std::lock_guard l(mu_);
      s.shutdown(Sockel::shutdown_both, ec);
      return;
    }
    while (!ec) s.read_some(boost::asio::buffer(puffer), ec);
  }
  Art art_;
  boost::asio::io_context io_;
  // Built from io_, which therefore has to be declared before it: members are initialised in the
  // order of their declaration.
  boost::asio::ip::tcp::acceptor annahme_;
  unsigned short port_ = 0;
  std::atomic<bool> ende_{false};
  std::mutex mu_;
  std::vector<std::shared_ptr<Sockel>> offen_;
  std::vector<std::thread> kinder_;
  std::thread faden_;
};

TEST(UploadMessung, KaputteGegenstellenGebenNichtGeprueft) {
  for (auto art : {RohPeer::Art::Muell, RohPeer::Art::Zu, RohPeer::Art::Schweigt}) {
    RohPeer peer(art);
    auto start = std::chrono::steady_clock::now();
    // One second of measuring with four workers, and one second as the time-out of a single
    // request. The silent peer runs into the second limit, as it takes all data but never answers.
    auto r = messeUploadGegen(peer.url(), 1s, 4, 1s);
    ASSERT_FALSE(r) << static_cast<int>(art);
    EXPECT_EQ(r.error().text, "Messpunkt auf Zelvo nicht erreichbar");
    EXPECT_GE(peer.verbindungen.load(), 1);
    // The silent peer costs one request time-out, not more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Passes the real error on to the finding, so the measurement and the text are tested
    // together.
    EXPECT_EQ(uploadBefund(r, bitrate(6000), false).Titel, "Upload für Stream + Show-Kamera: nicht geprüft");
  }
  // Nothing listens at all.
  auto r = messeUploadGegen("http://127.0.0.1:" + std::to_string(test::freierPort()) + "/", 1s, 2);
  ASSERT_FALSE(r);
}

TEST(UploadMessung, LangeAntwortWirdAbgeschnitten) {
  // An answer that never ends: the client reads 4 KiB of it and goes on.
  test::TestServer srv;
  std::atomic<int> anfragen{0};
  srv.s.Post("/api/uploadtest", [&](const httplib::Request&, httplib::Response& res) {
    ++anfragen;
    // The provider never reports that it is done, so the answer goes on until writing fails
    // because the client has hung up.
    res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
      static const std::string stueck(64 * 1024, 'x');
      return sink.write(stueck.data(), stueck.size());
    });
  });
  auto start = std::chrono::steady_clock::now();
  auto r = messeUploadGegen(srv.url("/api/uploadtest"), 2s, 2, 3s);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_GT(*r, 0);
  // Both workers got through a request. One that waited for the end of the answer would run into
  // its time-out instead.
  EXPECT_GE(anfragen.load(), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

// ---- the cache and the program's endpoint ----

class UploadZwischenspeicher : public ::testing::Test {
 protected:
  // The cached measurement belongs to the whole process, so it is dropped before and after each
  // test. Otherwise a value from another test could answer here without any request.
  void SetUp() override { vergissUploadMessung(); }
  void TearDown() override {
    // An empty replacement brings back the real clock.
    uhr::ersetze({});
    vergissUploadMessung();
  }
  // The wall clock only: the measurement itself keeps real time.
  void uhrVor(std::chrono::minutes d) {
    // Counted from the real time at each call, so calls do not add up: after uhrVor(9min),
    // uhrVor(11min) means 11 minutes from now, not 20. The replaced clock then stands still at
    // that moment.
    auto ziel = std::chrono::system_clock::now() + d;
    uhr::ersetze({.jetzt = [ziel] { return ziel; }});
  }
};

// The number of requests at the server shows whether a value came from the cache: it stays the
// same at 9 minutes and rises at 11, after the ten minutes have passed.
TEST_F(UploadZwischenspeicher, NurEinErfolgBleibtZehnMinuten) {
  test::TestServer srv;
  Mitschrift m;
  nimmAuf(srv, m, 200);
  SetzeUmgebung url{"RIREVEDUD_UPLOAD_URL", srv.url("/api/uploadtest")};
  auto a = uploadMesser();
  ASSERT_TRUE(a) << a.error().text;
  int nachErster = m.anzahl();
  EXPECT_GT(nachErster, 0);
  auto b = uploadMesser();
  ASSERT_TRUE(b);
  // Equal values alone could be chance, so the request count is compared as well.
  EXPECT_EQ(*b, *a);
  EXPECT_EQ(m.anzahl(), nachErster);  // the cached value, no request
  uhrVor(9min);
  EXPECT_TRUE(uploadMesser());
  EXPECT_EQ(m.anzahl(), nachErster);
  uhrVor(11min);
  EXPECT_TRUE(uploadMesser());
  EXPECT_GT(m.anzahl(), nachErster);
}

// Only successes are kept. A kept refusal would block every further examination for ten minutes
// although the endpoint might accept again.
TEST_F(UploadZwischenspeicher, FehlschlagWirdNichtWiederverwendet) {
  test::TestServer srv;
  Mitschrift m;
  nimmAuf(srv, m, 429);
  SetzeUmgebung url{"RIREVEDUD_UPLOAD_URL", srv.url("/api/uploadtest")};
  auto a = uploadMesser();
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text, uploadBremse);
  int nachErster = m.anzahl();
  EXPECT_GE(nachErster, 1);
  EXPECT_FALSE(uploadMesser());
  // The second call fails as well, but it has asked the server again.
  EXPECT_GT(m.anzahl(), nachErster);
}

TEST_F(UploadZwischenspeicher, GleichzeitigeUntersuchungenMessenEinmal) {
  test::TestServer srv;
  Mitschrift m;
  nimmAuf(srv, m, 200);
  SetzeUmgebung url{"RIREVEDUD_UPLOAD_URL", srv.url("/api/uploadtest")};
  // Created at full size before the threads start: each thread writes to its own element, and the
  // vector must not move them meanwhile.
  std::vector<Ergebnis<long long>> ergebnisse(3, 0LL);
  std::vector<std::thread> f;
  for (auto& e : ergebnisse) f.emplace_back([&e] { e = uploadMesser(); });
  for (auto& t : f) t.join();
  for (const auto& e : ergebnisse) {
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, *ergebnisse[0]);
  }
  // One measurement sends at most this many requests, so the total for all three callers stays
  // within the limit of a single one.
  EXPECT_LE(m.anzahl(), uploadHoechstAnfragen);
}

// ---- the check inside the examination ----

TEST(UploadPruefung, NurFuerDieEigeneEinrichtung) {
  int gemessen = 0;
  auto alterMesser = uploadMesser;
  auto altesLive = liveJetzt;
  // Counts each call and returns 8000 kbit/s, so the test can tell whether a measurement took
  // place without any network.
  uploadMesser = [&]() -> Ergebnis<long long> { return ++gemessen, 8000LL; };
  // Answers "not live" for every context, so no log or running OBS has a say here.
  liveJetzt = [](const Kontext&) { return false; };
  Kontext k;
  k.OBS.Ordner = "/irgendwo";
  EXPECT_EQ(pruefeUploadBitrate(k).size(), 1u);
  Kontext fremd = k;
  fremd.fremderLog = true;
  EXPECT_TRUE(pruefeUploadBitrate(fremd).empty());
  Kontext ansicht = k;
  ansicht.OBS.Ansicht = true;
  EXPECT_TRUE(pruefeUploadBitrate(ansicht).empty());
  // A default context has no OBS folder, so there is no setup to give advice on.
  EXPECT_TRUE(pruefeUploadBitrate(Kontext{}).empty());
  // Just the first call measured. The other three returned before that, so an examination of a
  // foreign log or a mere view costs no upload.
  EXPECT_EQ(gemessen, 1);
  // The hooks are global and must be put back. The checks above are EXPECT and not ASSERT, so a
  // failed one still reaches these lines.
  uploadMesser = alterMesser;
  liveJetzt = altesLive;
}

// ---- streamEncoder.json ----

class StreamEncoderSchreiben : public ::testing::Test {
 protected:
  // Only shows the way: setzeStreamBitrateJSON takes the path of basic.ini and changes the
  // streamEncoder.json beside it. No basic.ini exists in these tests.
  std::string ini() const { return t / "basic.ini"; }
  std::string json() const { return t / "streamEncoder.json"; }
  TempOrdner t;
};

// Numbers keep their exact spelling: the 20-digit integer, 0.10000000000000001 and 1E3 would come
// out differently after a trip through a double. Strings are read and written anew, which is why
// \/ returns as a plain slash. The order of the keys is kept.
TEST_F(StreamEncoderSchreiben, NurBitrateAendertSich) {
  const std::string vorher =
      R"({"rate_control":"CBR","bitrate":6000.0,"keyint_sec":2,"gross":12345678901234567890,"klein":0.10000000000000001,)"
      R"("x":1E3,"preset":"veryfast","text":"<a&b> ü \/","liste":[1.50,-0,{"tief":2e-7}],"leer":{},"n":null})";
  t.schreibe("streamEncoder.json", vorher);
#ifndef _WIN32
  // A second name of the old file: a write in place would change it too.
  fs::create_hard_link(zuPfad(json()), zuPfad(t / "alt.json"));
#endif
  auto r = setzeStreamBitrateJSON(ini(), 5000);
  ASSERT_TRUE(r) << r.error().text;
  // The old value is shown as a whole number, so 6000.0 in the file reads 6000 here.
  EXPECT_EQ(*r, "Stream-Bitrate (streamEncoder.json): 6000 → 5000 kbit/s");
  EXPECT_EQ(test::leseAlles(json()),
            R"({"rate_control":"CBR","bitrate":5000,"keyint_sec":2,"gross":12345678901234567890,"klein":0.10000000000000001,)"
            R"("x":1E3,"preset":"veryfast","text":"<a&b> ü /","liste":[1.50,-0,{"tief":2e-7}],"leer":{},"n":null})");
#ifndef _WIN32
  // Both names shared one file. The old content under this name shows that streamEncoder.json was
  // replaced by a new file, so an interrupted write cannot leave it half written.
  EXPECT_EQ(test::leseAlles(t / "alt.json"), vorher);
#endif
  // The new content goes through a temporary file beside the target, which must be gone after
  // success.
  EXPECT_FALSE(fs::exists(zuPfad(json() + ".rirevedud.tmp")));

  // Without "bitrate" it is added; the line says there was none.
  t.schreibe("streamEncoder.json", R"({"rate_control":"CBR"})");
  r = setzeStreamBitrateJSON(ini(), 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Stream-Bitrate (streamEncoder.json): – → 1000 kbit/s");
  EXPECT_EQ(test::leseAlles(json()), R"({"rate_control":"CBR","bitrate":1000})");
  setzeSpracheWert("en");
  t.schreibe("streamEncoder.json", R"({"bitrate":1e4})");
  // 1e4 is shown as 10000, so the number is evaluated for the message and not copied from the
  // text.
  EXPECT_EQ(*setzeStreamBitrateJSON(ini(), 6000), "Stream bitrate (streamEncoder.json): 10000 → 6000 kbit/s");
}

// The cases cover an empty file, broken or unfinished JSON, valid JSON that is not an object, and
// a lone byte order mark. Each time the error must come before any write, so the content is
// compared afterwards.
TEST_F(StreamEncoderSchreiben, UnlesbarBleibtWieEsIst) {
  for (const std::string inhalt : {"", "kaputt{", "[1,2]", "\"text\"", "{\"bitrate\":6000", "\xEF\xBB\xBF"}) {
    t.schreibe("streamEncoder.json", inhalt);
    auto r = setzeStreamBitrateJSON(ini(), 5000);
    ASSERT_FALSE(r) << inhalt;
    EXPECT_TRUE(r.error().text.starts_with("streamEncoder.json ist kein lesbares JSON-Objekt, es wurde nichts geändert"))
        << r.error().text;
    EXPECT_EQ(test::leseAlles(json()), inhalt);
  }
  fs::remove(zuPfad(json()));
  auto weg = setzeStreamBitrateJSON(ini(), 5000);
  ASSERT_FALSE(weg);
  EXPECT_TRUE(weg.error().text.starts_with("streamEncoder.json nicht lesbar: ")) << weg.error().text;
  // A missing file is an error and is not created: a new one would hold a bitrate without the
  // other encoder settings.
  EXPECT_FALSE(fs::exists(zuPfad(json())));
  // A folder in the file's place.
  fs::create_directory(zuPfad(json()));
  // Neither reading nor replacing may succeed here, and the folder has to survive the attempt.
  EXPECT_FALSE(setzeStreamBitrateJSON(ini(), 5000));
  EXPECT_TRUE(fs::is_directory(zuPfad(json())));
}

}  // namespace
}  // namespace quorva::analyse
