// The one pass over the log that feeds every check and the set-up overview.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "basis/sprache.h"
#include "hilfe/echtes_obs.h"

namespace quorva::analyse {
namespace {

std::string lies(const std::string& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pass must give what each shared routine gives on its own, on the
// hand-written Windows logs (CR LF, blocks, encoders, lost frames).
TEST(LogWerte, EinDurchlaufGibtWasDieEinzelnenRoutinenGeben) {
  for (const char* datei : {"analyse/schlechter_tag.txt", "analyse/ruhig.txt", "analyse/kaputte_zahlen.txt"}) {
    std::string log = lies(test::fixtur(datei));
    ASSERT_FALSE(log.empty()) << datei;
    LogBloecke bloecke;
    LogWerte w = leseLogWerte(log, &bloecke, false);
    EXPECT_EQ(w.verluste, alleVerluste(log)) << datei;
    EXPECT_EQ(w.leinwand, leinwandFps(log)) << datei;
    double b = -1, h = -1;
    EXPECT_EQ(w.basis, basisAufloesung(log, b, h)) << datei;
    if (w.basis) {
      EXPECT_EQ(std::pair(w.basisBreite, w.basisHoehe), std::pair(b, h)) << datei;
    }
    Version v = obsVersion(log);
    EXPECT_EQ(std::tuple(w.version.major, w.version.minor, w.version.patch), std::tuple(v.major, v.minor, v.patch)) << datei;
    EXPECT_EQ(grafikkarte(w), grafikkarte(log)) << datei;
    auto e = leseEncoder(log);
    ASSERT_EQ(w.encoder.size(), e.size()) << datei;
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(w.encoder[i].roh, e[i].roh) << datei;
    auto einzeln = leseLogBloecke(log);
    ASSERT_EQ(bloecke.size(), einzeln.size()) << datei;
    for (const auto& [label, liste] : einzeln) {
      ASSERT_EQ(bloecke[label].size(), liste.size()) << datei << " " << label;
      for (std::size_t i = 0; i < liste.size(); ++i) EXPECT_EQ(bloecke[label][i].Zeilen, liste[i].Zeilen);
    }
  }
}

TEST(LogWerte, KopfzeilenGeltenBeimErstenVorkommen) {
  std::string log =
      "10:00:00.000: CPU Name: AMD Ryzen 7 5800X 8-Core Processor   \r\n"
      "10:00:00.000: Physical Cores: 8, Logical Cores: 16\r\n"
      "10:00:00.000: Physical Memory: 32700MB Total, 21034MB Free\r\n"
      "10:00:00.000: Windows Version: 10.0 Build 22631 (release: 23H2; revision: 1)\r\n"
      "10:00:00.000: Running as administrator: false\r\n"
      "10:00:00.000: \tAdapter 0: NVIDIA GeForce RTX 3070\r\n"
      "10:00:00.000: \t  Driver Version: 31.0.15.3623\r\n"
      "10:00:00.000: \tAdapter 1: Intel UHD 770\r\n"
      "10:00:00.000: HAGS Status: Enabled\r\n"
      "10:00:01.000: CPU Name: spaeter\r\n"
      "10:00:01.000: Running as administrator: true\r\n"
      "10:00:02.000: \tAdapter 2: weit weg\r\n"
      "10:00:02.000: " + std::string(500, 'x') + "\r\n"
      "10:00:02.000: \t  Driver Version: 1.2.3\r\n"
      "10:00:03.000: \tAdapter 3: Hinweis dazwischen\r\n"
      "10:00:03.000: \t  Display Adapter hint\r\n"
      "10:00:03.000: \t  Driver Version: 4.5.6\r\n"
      "10:00:03.000: \tAdapter 0: NVIDIA GeForce RTX 3070\r\n";
  LogWerte w = leseLogWerte(log, nullptr, false);
  EXPECT_EQ(w.cpu, "AMD Ryzen 7 5800X 8-Core Processor");
  EXPECT_EQ(w.kerne, std::pair(std::string("8"), std::string("16")));
  EXPECT_EQ(w.speicher, "32700");
  EXPECT_EQ(w.windows, (std::array<std::string, 3>{"10.0", "22631", "23H2"}));
  EXPECT_EQ(w.admin, "false");
  EXPECT_EQ(w.hags, "Enabled");
  EXPECT_EQ(w.treiber, "31.0.15.3623");
  EXPECT_FALSE(w.spielmodus);
  EXPECT_FALSE(w.tonRate);
  EXPECT_FALSE(w.twitch);
  // Each driver line belongs to the adapter right above it: not one beyond 400
  // characters, nor one behind another "Adapter " text; an adapter named again
  // is listed once.
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(w.grafikkarten, (std::vector<P>{{"NVIDIA GeForce RTX 3070", "31.0.15.3623"},
                                            {"Intel UHD 770", ""},
                                            {"weit weg", ""},
                                            {"Hinweis dazwischen", ""}}));
}

TEST(LogWerte, TonpufferZeilen) {
  std::string log =
      "20:15:00.000: OBS 30.2.3 (64-bit, windows)\r\n"
      "20:16:00.5: adding 61 milliseconds of audio buffering, total audio buffering is now 82 milliseconds (source: Kamera (links))\r\n"
      "20:30:00.000: adding 64 milliseconds of audio buffering, total audio buffering is now 146 milliseconds\r\n"
      "20:40:00.000: adding 45 milliseconds of audio buffering, total audio buffering is now 191 milliseconds (source: Kamera (links))\r\n"
      "20:41:00.000: adding 99999999999999999999 milliseconds of audio buffering, total audio buffering is now 5 milliseconds (source: ohne Klammer\r\n"
      "20:42:00.000: x adding 10 milliseconds of audio buffering, total audio buffering is now 500 milliseconds\r\n"
      "00:05:00.000: adding 70 milliseconds of audio buffering, total audio buffering is now 261 milliseconds (source: Mikro)\r\n";
  TonPuffer t = leseLogWerte(log, nullptr, false).ton;
  EXPECT_EQ(t.groesster, 261);  // the line not beginning with "adding" counts for nothing
  // Sums per named source count additions of 60 ms or more; the name runs to the last ")";
  // "(source:" without ")" names no source.
  EXPECT_EQ(t.summen, (std::map<std::string, long long>{{"Kamera (links)", 61}, {"Mikro", 70}}));
  // Late (over 5 minutes after the first time stamp, 40 ms or more): 64 + 45 + 70, and after midnight
  // the clock goes on from the day before. A number beyond 64 bits counts as 0 instead of overflowing.
  EXPECT_EQ(t.spaetSumme, 64 + 45 + 70);
  ASSERT_EQ(t.spaet.size(), 2u);
  EXPECT_EQ(std::tuple(t.spaet["Kamera (links)"].h, t.spaet["Kamera (links)"].m, t.spaet["Kamera (links)"].minuten),
            std::tuple(20, 40, 25LL));
  EXPECT_EQ(t.spaet["Mikro"].minuten, (24 * 60 + 5 - (20 * 60 + 15)));
}

// Values are read from the line as the log has it: an empty value before CR LF is
// still the first value, and the first "OBS a.b.c" counts even when it reads 0.0.0.
TEST(LogWerte, ErsteTrefferWieImLogGeschrieben) {
  std::string log =
      "10:00:00.000: CPU Name: \r\n"
      "10:00:00.000: CPU Name: Intel i7\r\n"
      "10:00:00.000: \tAdapter 0: \r\n"
      "10:00:00.000: plugin OBS 0.0.0 alt\r\n"
      "10:00:00.000: OBS 30.2.3 (64-bit, windows)\r\n";
  LogWerte w = leseLogWerte(log, nullptr, false);
  EXPECT_EQ(w.cpu, "");
  ASSERT_EQ(w.grafikkarten.size(), 1u);
  EXPECT_EQ(w.grafikkarten[0].first, "");
  EXPECT_EQ(std::tuple(w.version.major, w.version.minor, w.version.patch), std::tuple(0, 0, 0));
}

// The canvas rate is the "fps:" after the last reset that has one, also when a
// line holds both the marker and an "fps:" that belongs to the reset before.
TEST(LogWerte, LeinwandMitMarkeUndFpsInEinerZeile) {
  EXPECT_EQ(leinwandFps("video settings reset:\nx fps: 25/1 video settings reset:\n"), 25);
  EXPECT_EQ(leinwandFps("video settings reset:\n fps: 30/1\nvideo settings reset: fps: 60/1\n"), 60);
}

TEST(LogWerte, FehlerzeilenDerQuellenUndNvidiaNurAufWunsch) {
  std::string log =
      "10:00:00.000: Source ID 'streamelements_source' not found\r\n"
      "10:00:00.000: Module '../../obs-plugins/64bit/alt.dll' not loaded\r\n"
      "10:00:00.000: Module 'b.dll' not loaded Module 'c.dll' not loaded\r\n"
      "10:00:00.000: Module 'b.dll' not loaded\r\n"
      "10:00:01.000: MP: Failed to open media: 'rtmp://a'\r\n"
      "10:00:02.000: [Media Source 'x']: MP: Failed to open media: 'rtmp://a'\r\n"
      "10:00:03.000: MP: Failed to open media: 'srt://b'\r\n"
      "10:00:04.000: [NVAFX] ERROR: could not load\r\n";
  LogWerte ohne = leseLogWerte(log, nullptr, false);
  EXPECT_FALSE(ohne.nvidiaFehler);
  EXPECT_TRUE(leseLogWerte(log, nullptr, true).nvidiaFehler);
  EXPECT_EQ(ohne.fehlendeQuelltypen, std::set<std::string>{"streamelements_source"});
  EXPECT_EQ(ohne.nichtGeladen, (std::vector<std::string>{"../../obs-plugins/64bit/alt.dll", "b.dll", "c.dll"}));  // each once
  EXPECT_EQ(ohne.fehlversuche, (std::map<std::string, long long>{{"rtmp://a", 2}, {"srt://b", 1}}));
}

// A context made without bereiteLogVor works its log values out on first use.
TEST(LogWerte, KontextOhneVorbereitung) {
  Kontext k;
  k.Log = "10:00:00.000: video settings reset:\r\n10:00:00.000: \tbase resolution:   1280x720\r\n"
          "10:00:00.000: \tfps:               30000/1001\r\n";
  EXPECT_NEAR(k.leinwandFps(), 29.97, 0.001);
  double b = 0, h = 0;
  EXPECT_TRUE(k.basisAufloesung(b, h));
  EXPECT_EQ(b, 1280);
  EXPECT_EQ(h, 720);
}

}  // namespace
}  // namespace quorva::analyse
