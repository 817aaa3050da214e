// The one pass over the log that feeds every check and the set-up overview.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <random>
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

void wieDieEinzelnen(const std::string& log);
void wieAmStueck(const std::string& log, const std::string& name,
                 std::initializer_list<std::size_t> schnitte = {2, 3, 5, 8, 13, 40});

// The pass must give what each shared routine gives on its own, on the
// hand-written Windows logs (CR LF, blocks, encoders, lost frames).
TEST(LogWerte, EinDurchlaufGibtWasDieEinzelnenRoutinenGeben) {
  for (const char* datei : {"analyse/schlechter_tag.txt", "analyse/ruhig.txt", "analyse/kaputte_zahlen.txt"}) {
    std::string log = lies(test::fixtur(datei));
    ASSERT_FALSE(log.empty()) << datei;
    wieDieEinzelnen(log);
    LogWerte w = leseLogWerte(log, nullptr);
    Version v = obsVersion(log);
    EXPECT_EQ(std::tuple(w.version.major, w.version.minor, w.version.patch), std::tuple(v.major, v.minor, v.patch)) << datei;
    EXPECT_EQ(grafikkarte(w), grafikkarte(log)) << datei;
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
  LogWerte w = leseLogWerte(log, nullptr);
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
  TonPuffer t = leseLogWerte(log, nullptr).ton;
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
  LogWerte w = leseLogWerte(log, nullptr);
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
  // "fps:", white space (not a vertical tab), digits "/" digits, anywhere in the line; the first such.
  const std::pair<std::string_view, double> zeilen[] = {
      {"\tfps:               30000/1001", 30000.0 / 1001}, {"fps:\t60/1", 60}, {"xfps: 24/1", 24},
      {"fps: 25.00 (interval: 400000) fps: 50/1", 50},    {"fps:30/1", 0},   {"fps: /1", 0},
      {"fps: 30/", 0},   {"fps: 30/x", 0},  {"fps:\v30/1", 0},   {"fps: \f 48/2 fps: 10/1", 24},
      {"fps: 30", 0},    {"fps: 7/0", 0},   {"fps: 12/3x", 4},
  };
  for (const auto& [zeile, fps] : zeilen)
    EXPECT_EQ(leinwandFps("video settings reset:\n" + std::string(zeile) + "\n"), fps) << zeile;
}

TEST(LogWerte, FehlerzeilenDerQuellen) {
  std::string log =
      "10:00:00.000: Source ID 'streamelements_source' not found\r\n"
      "10:00:00.000: Module '../../obs-plugins/64bit/alt.dll' not loaded\r\n"
      "10:00:00.000: Module 'b.dll' not loaded Module 'c.dll' not loaded\r\n"
      "10:00:00.000: Module 'b.dll' not loaded\r\n"
      "10:00:01.000: MP: Failed to open media: 'rtmp://a'\r\n"
      "10:00:02.000: [Media Source 'x']: MP: Failed to open media: 'rtmp://a'\r\n"
      "10:00:03.000: MP: Failed to open media: 'srt://b'\r\n";
  LogWerte ohne = leseLogWerte(log, nullptr);
  EXPECT_EQ(ohne.fehlendeQuelltypen, std::set<std::string>{"streamelements_source"});
  EXPECT_EQ(ohne.nichtGeladen, (std::vector<std::string>{"../../obs-plugins/64bit/alt.dll", "b.dll", "c.dll"}));  // each once
  EXPECT_EQ(ohne.fehlversuche, (std::map<std::string, long long>{{"rtmp://a", 2}, {"srt://b", 1}}));
}

// Every value of the one pass, for comparing two passes.
std::string alles(const LogWerte& w) {
  std::string aus = fmt::format("{} {} {} {} {} {} {}.{}.{} {} {} {}", w.verluste[0].first, w.verluste[0].second,
                                w.verluste[1].first, w.verluste[2].first, w.leinwand, w.basis, w.version.major,
                                w.version.minor, w.version.patch, w.twitch, w.nvidiaFehler, w.ton.groesster);
  for (const auto* o : {&w.cpu, &w.speicher, &w.treiber, &w.hags, &w.spielmodus, &w.admin, &w.tonRate})
    aus += "|" + o->value_or("-");
  if (w.kerne) aus += "|" + w.kerne->first + "/" + w.kerne->second;
  if (w.windows) aus += "|" + (*w.windows)[0] + (*w.windows)[1] + (*w.windows)[2];
  for (const auto& [n, v] : w.grafikkarten) aus += "|A " + n + " " + v;
  for (const auto& q : w.fehlendeQuelltypen) aus += "|Q " + q;
  for (const auto& m : w.nichtGeladen) aus += "|M " + m;
  for (const auto& [e, n] : w.fehlversuche) aus += fmt::format("|F {} {}", e, n);
  for (const auto& e : w.encoder) {
    aus += "|E " + e.Name + " " + e.Chip;
    for (const auto& [k, v] : e.roh) aus += " " + k + "=" + v;
  }
  return aus;
}

std::string alleBloecke(const LogBloecke& b) {
  std::string aus;
  for (const auto& [label, liste] : b)
    for (const logBlock& x : liste) {
      aus += "|" + label + ":" + x.Name;
      for (const auto& [k, v] : x.Zeilen) aus += " " + k + "=" + v;
    }
  return aus;
}

// The one pass gives what each reader gives run alone over every line of the
// log (the pass itself passes over lines that hold no text any reader looks for).
void wieDieEinzelnen(const std::string& log) {
  LogBloecke bloecke;
  LogWerte w = leseLogWerte(log, &bloecke);
  EXPECT_EQ(w.verluste, alleVerluste(log)) << log;
  EXPECT_EQ(w.leinwand, leinwandFps(log)) << log;
  double b = -1, h = -1;
  EXPECT_EQ(w.basis, basisAufloesung(log, b, h)) << log;
  EXPECT_EQ(std::pair(w.basisBreite, w.basisHoehe), w.basis ? std::pair(b, h) : std::pair(0.0, 0.0)) << log;
  auto e = leseEncoder(log);
  ASSERT_EQ(w.encoder.size(), e.size()) << log;
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(w.encoder[i].Name, e[i].Name) << log;
    EXPECT_EQ(w.encoder[i].roh, e[i].roh) << log;
  }
  // The pass keeps each source once, merged as letzteBloecke merges all blocks.
  LogBloecke gemerkt;
  for (const auto& [label, liste] : leseLogBloecke(log)) gemerkt[label] = letzteBloecke(liste);
  EXPECT_EQ(alleBloecke(bloecke), alleBloecke(gemerkt)) << log;
}

// Logs of the edge cases below.
const std::string_view faelle[] = {
    // a CR inside the text looked for: the line without it holds the text
    "10:00:00.000: Output 'a': Number of lagged frames\r due to rendering lag/stalls: 5 (2.5%)\r\n",
    // the text runs over a line's end: no match
    "10:00:00.000: lagged frames due\r\nto rendering lag/stalls: 5 (2.5%)\n",
    // the last line without a line feed, and a lone CR at the log's end
    "10:00:00.000: OBS 30.1.2 (64-bit)\r\n10:00:00.000: skipped frames due to encoding lag: 3/100 (3.0%)\r",
    // old line ends (CR only): one line with CRs inside
    "10:00:00.000: video settings reset:\r10:00:00.000: \tfps: 50/1\r10:00:00.000: base resolution: 1280x720\r",
    // fps after the reset, several lines on; a later reset without fps; an fps before any reset
    "x fps: 24/1\nvideo settings reset:\na\nb\n\tfps:  60/1\nc\nvideo settings reset:\nd\n",
    "video settings reset:\r\n\tfps:\t30/1 video settings reset: fps: 25/1\r\nfps: 1/1\r\n",
    // settings blocks repeated with a key set twice, a block cut by a line, and an encoder repeated
    "10:00:00.000: [DShow Device: 'Kamera'] settings updated: \r\n"
    "10:00:00.001: \tfps: 60\r\n10:00:00.002: \tfps: 50\r\n10:00:00.003: \tresolution: 1920x1080\r\n"
    "10:00:00.004: [obs-nvenc: 'stream'] settings:\r\n10:00:00.005: \tpreset: p7\r\n"
    "10:00:00.006: \tbitrate: 6000\r\n10:00:00.007: \tbitrate: 7000\r\n10:00:00.008: \r\n"
    "10:00:00.009: [DShow Device: 'Facecam'] settings updated: \r\n10:00:00.010: \tfps: 30\r\n"
    "10:00:00.011: [DShow Device: 'Kamera'] update settings:\r\n10:00:00.012: \tfps: 25\r\n"
    "10:00:00.013: \tfps: 24\r\n10:00:00.014: \tvideo device: Cam Link\r\n10:00:00.015: ende\r\n"
    "10:00:00.016: \tresolution: 640x480\r\n"
    "10:00:00.017: [x264 encoder: 'stream'] settings:\r\n10:00:00.018: \tpreset: veryfast\r\n"
    "10:00:00.019: [obs-nvenc: 'aufnahme'] settings:\r\n10:00:00.020: \tcodec: HEVC\r\n"
    "10:00:00.021: [DShow Device: 'Kamera'] settings updated: \r\n",
    // head facts, adapters and errors in CR LF, LF and at the very end
    "10:00:00.000: CPU Name: Ryzen\n10:00:00.000: \tAdapter 0: RTX\r\n10:00:00.000: \t  Driver Version: 1.2\r\n"
    "10:00:00.000: Module 'a.dll' not loaded\n10:00:00.000: Source ID 'x' not found\r\n"
    "Source ID 'y' not found Source ID 'z' not found\nmultitrack video\nMP: Failed to open media: 'm'",
};
// The pass looks at a line closer only where the text it looks for lies in
// the line; lines with a carriage return inside, texts at the log's end or
// running over a line's end, and repeated blocks must give what each reader
// gives on every line.
TEST(LogWerte, SonderfaelleWieDieEinzelnenRoutinen) {

  for (std::string_view fall : faelle) wieDieEinzelnen(std::string(fall));

  // The block and encoder case in figures: later blocks win key by key, a repeated encoder starts afresh.
  LogBloecke bloecke;
  LogWerte w = leseLogWerte(std::string(faelle[6]), &bloecke);
  EXPECT_EQ(alleBloecke(bloecke),
            "|DShow Device:Kamera fps=25 resolution=1920x1080 video device=Cam Link|DShow Device:Facecam fps=30");
  ASSERT_EQ(w.encoder.size(), 2u);
  EXPECT_EQ(w.encoder[0].roh, (std::map<std::string, std::string>{{"preset", "veryfast"}}));
  EXPECT_EQ(w.encoder[0].Chip, "x264 (Prozessor)");
  EXPECT_EQ(w.encoder[1].roh, (std::map<std::string, std::string>{{"codec", "HEVC"}}));
  EXPECT_EQ(leseEncoder("10:00:00.004: [obs-nvenc: 'stream'] settings:\r\n10:00:00.005: \tbitrate: 6000\r\n"
                        "10:00:00.006: \tbitrate: 7000\r\n")[0].roh.at("bitrate"), "7000");
  // Repeats with the keys in another order, a key twice, fewer and again all keys.
  auto block = [](std::string_view schluessel) {
    std::string aus = "10:00:00.000: [obs-nvenc: 's'] settings:\r\n";
    for (char k : schluessel) aus += fmt::format("10:00:00.000: \t{}: {}\r\n", k, aus.size());
    return aus;
  };
  std::string wiederholt = block("abc") + block("cab") + block("ca") + "x\r\n" + block("bcaa") + block("b");
  auto roh = [](const std::string& log) {
    std::string aus;
    for (const Encoder& e : leseEncoder(log))
      for (const auto& [k, v] : e.roh) aus += k + "=" + v + " ";
    return aus;
  };
  EXPECT_EQ(roh(wiederholt), roh(block("b")));
  EXPECT_EQ(roh(block("abc") + block("cab") + block("ca")), roh(block("ca")));
  EXPECT_EQ(roh(block("abc") + block("cab") + block("bcaa")), roh(block("bcaa")));
  EXPECT_EQ(roh(block("bcaa")), "a=108 b=42 c=64 ");  // the later "a" wins within a block

  LogWerte f = leseLogWerte(std::string(faelle[7]), nullptr);
  EXPECT_EQ(alles(f), "0 false 0 0 0 false 0.0.0 true false 0|Ryzen|-|1.2|-|-|-|-|A RTX 1.2|Q x|Q y|Q z|M a.dll|F m 1");
  EXPECT_EQ(alles(leseLogWerte(std::string(faelle[0]), nullptr)).substr(0, 9), "2.5 true ");
  EXPECT_EQ(alles(leseLogWerte(std::string(faelle[1]), nullptr)).substr(0, 8), "0 false ");
}

// The texts are searched a stretch of the log at a time: in a log of many
// such stretches, every line that holds one counts, wherever the stretches end.
TEST(LogWerte, LangerLogJedeFundstelleZaehlt) {
  std::mt19937 zufall(11);
  for (const char* ende : {"\r\n", "\n"}) {
    std::string log = "10:00:00.000: OBS 30.2.3 (64-bit, windows)\r\n";
    long long medien = 0;
    std::size_t module = 0;
    for (int i = 0; log.size() < 600 * 1024; ++i) {
      std::string fuell(zufall() % 90, 'x');
      switch (zufall() % 6) {
        case 0:
          log += "10:00:00.000: " + fuell + "MP: Failed to open media: 'rtmp://a'" + ende;
          ++medien;
          break;
        case 1:
          log += fmt::format("10:00:00.000: {}Output 'a': Number of lagged frames due to rendering lag/stalls: 1 ({}.{}%){}",
                             fuell, i % 97, i % 10, ende);
          break;
        case 2:
          log += fmt::format("10:00:00.000: Module 'm{}.dll' not loaded {}{}", i, fuell, ende);
          ++module;
          break;
        default:
          log += "10:00:00.000: " + fuell + ende;
      }
    }
    log += "10:00:00.000: video settings reset:\r\n" + std::string(70000, 'y') + "\r\n\tfps: 48/1\r\nmultitrack video";
    LogWerte w = leseLogWerte(log, nullptr);
    EXPECT_EQ(w.fehlversuche["rtmp://a"], medien) << ende;
    EXPECT_EQ(w.nichtGeladen.size(), module) << ende;
    EXPECT_EQ(w.verluste, alleVerluste(log)) << ende;
    EXPECT_EQ(w.verluste[0].first, 96.9) << ende;
    EXPECT_EQ(w.leinwand, 48) << ende;
    EXPECT_TRUE(w.twitch) << ende;
  }
  // A text that runs over the end of a searched stretch (they are 64 KiB from
  // the log's start while the text is not found) is found all the same.
  for (std::size_t d = 1; d < 20; ++d) {
    std::string log = "10:00:00.000: OBS 30.2.3 (64-bit, windows)\n";
    for (std::size_t stelle : {std::size_t{65536}, std::size_t{3 * 65536}}) {
      while (log.size() + 200 < stelle - d) log += std::string(99, 'x') + "\n";
      log += std::string(stelle - d - log.size(), 'y');
      log += stelle == 65536 ? "Module 'a.dll' not loaded\n" : "multitrack video\n";
    }
    LogWerte w = leseLogWerte(log, nullptr);
    EXPECT_TRUE(w.twitch) << d;
    EXPECT_EQ(w.nichtGeladen, std::vector<std::string>{"a.dll"}) << d;
  }
}

// The NVIDIA audio effect's errors: its name, then "error" or "fail", in any
// case and within one line, or the null error text. Found where they stand,
// also after a long stretch of lines the pass skips, and in a part read side
// by side.
TEST(LogWerte, NvidiaFehlerInJederSchreibung) {
  const std::pair<std::string_view, bool> faelle[] = {
      {"[NVAFX] ERROR: could not load", true},
      {"[nvafx] init failed", true},
      {"NVIDIA Audio Effects: Error loading model", true},
      {"nVidia AUDIO effect: FAIL", true},
      {"[noise suppress: 'Mic'] Error - '(null)'", true},
      {"ERROR - '(NULL)'", true},
      {"NVAFX loaded", false},
      {"NVIDIA audio effects ready", false},
      {"error before nvafx", false},
      {"NVIDIA GeForce RTX 3070 error", false},
      {"nv afx error", false},
      {"Error - 'null'", false},
      {"value was (null)'", false},
  };
  const std::string fuellung = [] {
    std::string s;
    for (int i = 0; i < 4000; ++i) s += "10:00:01.000: nothing to see " + std::to_string(i) + "\r\n";
    return s;
  }();
  for (const auto& [zeile, fehler] : faelle) {
    const std::string log = "10:00:00.000: OBS 30.2.3 (64-bit, windows)\r\n" + fuellung + "10:00:02.000: " +
                            std::string(zeile) + "\r\n" + fuellung;
    EXPECT_EQ(leseLogWerte(log, nullptr).nvidiaFehler, fehler) << zeile;
    wieAmStueck(log, std::string(zeile), {2, 7});
  }
  // Across two lines it is no error.
  EXPECT_FALSE(leseLogWerte("10:00:00.000: [NVAFX] init\n10:00:00.000: error elsewhere\n", nullptr).nvidiaFehler);
}

// A long log is read in parts side by side: cut anywhere the cutting allows,
// the values and blocks are those of one reader over the whole log.
void wieAmStueck(const std::string& log, const std::string& name, std::initializer_list<std::size_t> schnitte) {
  LogBloecke b1;
  LogWerte eins = leseLogWerte(log, &b1, 1);
  for (std::size_t teile : schnitte) {
    LogBloecke bn;
    LogWerte viele = leseLogWerte(log, &bn, teile);
    EXPECT_TRUE(viele == eins) << name << " in " << teile << " parts\n" << alles(eins) << "\n" << alles(viele);
    EXPECT_EQ(alleBloecke(bn), alleBloecke(b1)) << name << " in " << teile << " parts";
    EXPECT_TRUE(bn == b1) << name << " in " << teile << " parts";
  }
}

TEST(LogWerte, InTeilenGelesenWieAmStueck) {
  for (const char* datei : {"analyse/schlechter_tag.txt", "analyse/ruhig.txt", "analyse/kaputte_zahlen.txt",
                            "seite/pflege/logs/2025-03-05 20-15-07.txt"})
    wieAmStueck(lies(test::fixtur(datei)), datei);
  for (std::string_view fall : faelle) wieAmStueck(std::string(fall), std::string(fall));

  // What one part leaves open, the next must go on with: a reset whose "fps:" comes in a later part
  // (and an "fps:" there that belongs to no reset), a source and an encoder set again in another
  // part with fewer keys, buffering late in the log counted from its first time stamp, head facts
  // and adapters named in several parts (the first counts), errors counted over all parts.
  std::string fuell;
  for (int i = 0; i < 40; ++i) fuell += fmt::format("10:00:{:02}.000: nichts {}\r\n", i, i);
  std::string log =
      "x ohne Zeit\r\n10:00:00.000: CPU Name: erster\r\n10:00:00.000: \tAdapter 0: RTX\r\n"
      "10:00:00.000: [DShow Device: 'Kamera'] settings updated: \r\n10:00:00.001: \tfps: 60\r\n"
      "10:00:00.001: \tresolution: 1920x1080\r\n10:00:00.002: [obs-nvenc: 'stream'] settings:\r\n"
      "10:00:00.003: \tpreset: p7\r\n10:00:00.004: \tbitrate: 6000\r\n10:00:00.005: video settings reset:\r\n" +
      fuell + "10:00:01.000: \tfps: 30/1\r\n" + fuell +
      "10:00:02.000: fps: 99/1\r\n10:09:00.000: adding 70 milliseconds of audio buffering, total audio buffering "
      "is now 90 milliseconds (source: Mikro)\r\n" + fuell +
      "10:00:03.000: CPU Name: zweiter\r\n10:00:03.000: \tAdapter 1: Intel\r\n10:00:03.000: \tAdapter 0: RTX\r\n"
      "10:00:03.000: Module 'a.dll' not loaded\r\n10:00:03.000: MP: Failed to open media: 'x'\r\n"
      "10:00:04.000: [DShow Device: 'Kamera'] settings updated: \r\n10:00:04.001: \tfps: 25\r\n"
      "10:00:04.002: [obs-nvenc: 'stream'] settings:\r\n10:00:04.003: \tbitrate: 8000\r\n" + fuell +
      "10:00:05.000: video settings reset:\r\n10:00:05.000: Module 'a.dll' not loaded\r\n" + fuell +
      "10:00:06.000: MP: Failed to open media: 'x'\r\n10:20:00.000: adding 50 milliseconds of audio buffering, "
      "total audio buffering is now 60 milliseconds (source: Mikro)\r\n";
  wieAmStueck(log, "log across parts");
  wieDieEinzelnen(log);
  LogBloecke bloecke;
  LogWerte w = leseLogWerte(log, &bloecke, 6);
  EXPECT_EQ(w.leinwand, 30);
  EXPECT_EQ(w.cpu, "erster");
  EXPECT_EQ(alleBloecke(bloecke), "|DShow Device:Kamera fps=25 resolution=1920x1080");
  ASSERT_EQ(w.encoder.size(), 1u);
  EXPECT_EQ(w.encoder[0].roh, (std::map<std::string, std::string>{{"bitrate", "8000"}}));
  EXPECT_EQ(w.grafikkarten.size(), 2u);
  EXPECT_EQ(w.nichtGeladen, std::vector<std::string>{"a.dll"});
  EXPECT_EQ(w.fehlversuche["x"], 2);
  EXPECT_EQ(w.ton.spaetSumme, 120);
  EXPECT_EQ(w.ton.spaet["Mikro"].minuten, 20);
  EXPECT_EQ(w.ton.summen["Mikro"], 70);

  // Random logs of the lines the readers take, in both line ends: blocks cut by other lines or kept
  // open by the warning OBS writes inside one, resets with and without "fps:", lines with a CR inside.
  std::mt19937 zufall(7);
  const std::vector<std::string> arten = {
      "10:00:0{d}.000: [DShow Device: 'K{n}'] settings updated: ",
      "10:00:0{d}.000: [obs-nvenc: 'e{n}'] settings:",
      "10:00:0{d}.000: [x264 encoder: 'e{n}'] settings:",
      "10:00:0{d}.000: \tk{n}: {d}",
      "10:00:0{d}.000: \tk{n}:",
      "10:00:0{d}.000: \twarning: skipping unsupported chunk",
      "10:00:0{d}.000: warning: skipping unsupported chunk",
      "10:00:0{d}.000: video settings reset:",
      "10:00:0{d}.000: \tfps: {n}/1",
      "10:00:0{d}.000: \tbase resolution: {n}x{d}",
      "10:{n}{d}:00.000: adding {n}{d} milliseconds of audio buffering, total audio buffering is now {d}{n} "
      "milliseconds (source: Q{n})",
      "10:00:0{d}.000: Output 'a': Number of lagged frames due to rendering lag/stalls: 1 ({n}.{d}%)",
      "10:00:0{d}.000: skipped frames due to encoding lag: {n}/9 ({d}.{n}%)",
      "10:00:0{d}.000: CPU Name: c{n}",
      "10:00:0{d}.000: Game Mode: g{n}",
      "10:00:0{d}.000: Windows Version: 10.0 Build 2{n} (release: r{d};",
      "10:00:0{d}.000: OBS {n}.{d}.1",
      "10:00:0{d}.000: \tAdapter {d}: A{n}",
      "10:00:0{d}.000: \t  Driver Version: {n}.{d}",
      "10:00:0{d}.000: Module 'm{n}.dll' not loaded",
      "10:00:0{d}.000: Source ID 's{n}' not found",
      "10:00:0{d}.000: MP: Failed to open media: 'i{n}'",
      "10:00:0{d}.000: [NVAFX] error {n}",
      "10:00:0{d}.000: multitrack video",
      "10:00:0{d}.000: fps: {n}/{d} video settings reset: fps: {d}/1",
      "10:00:0{d}.000: \tk{n}: a\rb",
      "ohne Zeit {n}",
      "",
  };
  for (int lauf = 0; lauf < 200; ++lauf) {
    std::string log;
    const char* ende = lauf % 2 ? "\n" : "\r\n";
    for (int zeilen = 20 + static_cast<int>(zufall() % 200); zeilen > 0; --zeilen)
      log += fmt::format(fmt::runtime(arten[zufall() % arten.size()]), fmt::arg("d", zufall() % 10),
                         fmt::arg("n", zufall() % 4)) + ende;
    if (zufall() % 3 == 0) log.resize(log.size() - 1 - zufall() % 4);
    wieAmStueck(log, log, {3, 7});
    wieDieEinzelnen(log);
    if (HasFailure()) break;
  }
}

// Windows writes CR LF, a log copied through other tools may have LF: the
// same log gives the same values, blocks and findings either way.
TEST(LogWerte, CrLfUndLfGebenDasselbe) {
  for (const char* datei : {"analyse/schlechter_tag.txt", "analyse/ruhig.txt", "analyse/kaputte_zahlen.txt",
                            "seite/pflege/logs/2025-03-05 20-15-07.txt"}) {
    std::string crlf = lies(test::fixtur(datei));
    ASSERT_NE(crlf.find("\r\n"), std::string::npos) << datei;
    std::string lf;
    for (char c : crlf)
      if (c != '\r') lf += c;
    auto befunde = [](const std::string& log, LogBloecke& bloecke, std::string& werte) {
      Kontext k;
      k.Log = log;
      k.fremderLog = true;
      bereiteLogVor(k);
      bloecke = k.LogBloecke;
      werte = alles(k.logWerte());
      std::vector<Befund> aus;
      for (const auto& zeile : pruefungen) {
        auto b = zeile.pruefung(k);
        aus.insert(aus.end(), b.begin(), b.end());
      }
      return schreibeJson(zuJson(aus)) + schreibeJson(zuJson(k.Setup()));
    };
    LogBloecke b1, b2;
    std::string w1, w2;
    std::string mitCr = befunde(crlf, b1, w1), ohneCr = befunde(lf, b2, w2);
    EXPECT_EQ(mitCr, ohneCr) << datei;
    EXPECT_EQ(w1, w2) << datei;
    EXPECT_EQ(alleBloecke(b1), alleBloecke(b2)) << datei;
    EXPECT_NE(mitCr.find("\"id\""), std::string::npos) << datei;  // the log gives findings at all
  }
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
