// The frame-rate, camera, lost-frame, encoder, recording and profile checks,
// each on a small hand-written log or profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

// "HH:MM:SS.mmm: " before each line, CR LF after it, as Windows OBS writes.
std::string obsLog(std::initializer_list<std::string_view> zeilen) {
  std::string aus;
  // The counter starts at zero in each call, so logs joined from several calls repeat their time
  // stamps. The tests in which blocks are appended do not depend on rising times.
  int ms = 0;
  for (std::string_view z : zeilen) {
    char t[32];
    // Seconds wrap at 60 and the minute stays fixed. With steps of 7 ms, the 144th line has ms =
    // 1001 and becomes "20:15:01.001: ", which is 14 characters and fits the buffer.
    std::snprintf(t, sizeof t, "20:15:%02d.%03d: ", ms / 1000 % 60, ms % 1000);
    ms += 7;
    aus += t;
    aus += z;
    aus += "\r\n";
  }
  return aus;
}

// An empty profile or global text leaves that member unset. A test can therefore tell "no file"
// from "file without the key" by passing "" or a text with just a section.
Kontext kontext(std::string log, std::string profil = "", std::string global = "") {
  Kontext k;
  k.Log = std::move(log);
  if (!profil.empty()) k.Profil = obs::IniAusText("basic.ini", profil);
  if (!global.empty()) k.Global = obs::IniAusText("global.ini", global);
  // Has to come last, after the log text is in place, because it prepares that text for the
  // checks.
  bereiteLogVor(k);
  return k;
}

// Joins ID and level, so one comparison covers which findings came, how serious they are and in
// what order.
std::vector<std::string> ids(const std::vector<Befund>& l) {
  std::vector<std::string> aus;
  for (const Befund& b : l) aus.push_back(b.ID + ":" + b.Stufe);
  return aus;
}

// The first row has FPSType=1, so the common value 25 is not looked at. In the third row the type
// is missing and the value is still checked, just as with type 0. A valid 29.97 and a missing
// FPSCommon both give no finding, while 23.976 is led to its listed spelling "24 NTSC".
TEST(FpsUngueltig, Faelle) {
  struct Fall {
    std::string profil;
    std::string ziel;  // "" = no finding
  } faelle[] = {
      {"[Video]\nFPSType=1\nFPSCommon=25\n", ""},
      {"[Video]\nFPSType=0\nFPSCommon=25\n", "25 PAL"},
      {"[Video]\nFPSCommon=31\n", "30"},
      {"[Video]\nFPSType=0\nFPSCommon=29.97\n", ""},
      {"[Video]\nFPSType=0\nFPSCommon=23.976\n", "24 NTSC"},
      {"[Video]\nFPSType=0\n", ""},
  };
  for (const auto& f : faelle) {
    auto b = pruefeFpsUngueltig(kontext("", f.profil));
    if (f.ziel.empty()) {
      EXPECT_TRUE(b.empty()) << f.profil;
      continue;
    }
    // The profile text is streamed out on failure, since the loop would otherwise not show which
    // row broke.
    ASSERT_EQ(b.size(), 1u) << f.profil;
    EXPECT_EQ(b[0].Stufe, "rot");
    EXPECT_TRUE(b[0].Behebbar && b[0].Vorgewaehlt);
    // The type is written along with the rate: index 0 sets FPSType to 0 so that the common value
    // at index 1 takes effect even where the profile had no type.
    ASSERT_EQ(b[0].Aenderungen.size(), 2u);
    EXPECT_EQ(b[0].Aenderungen[0].Schluessel, "FPSType");
    EXPECT_EQ(b[0].Aenderungen[0].Wert, "0");
    EXPECT_EQ(b[0].Aenderungen[1].Wert, f.ziel);
    EXPECT_EQ(b[0].Loesung, "Setzt die Bildrate auf „" + f.ziel + "“.");
  }
  // No profile at all gives no finding, unlike a profile holding an unusable value.
  EXPECT_TRUE(pruefeFpsUngueltig(kontext("")).empty());
}

// Puts the canvas part first and then one block per camera. The canvas line is passed in whole,
// with its leading tab, so a test can also hand in a broken fraction. The temporary strings live
// until the end of the full expression, so the views taken from them stay valid while obsLog reads
// them.
std::string kameraLog(std::string_view canvas, std::initializer_list<std::pair<std::string_view, std::string_view>> cams) {
  std::string aus = obsLog({"video settings reset:", "\tbase resolution:   1920x1080", canvas});
  for (auto [name, fps] : cams)
    aus += obsLog({"[DShow Device: '" + std::string(name) + "'] settings updated: ", "\tfps: " + std::string(fps)});
  return aus;
}

TEST(FpsKamera, PassendUnpassendGemischt) {
  // 30 goes into 60 twice, and 59.94 counts as 60, so small NTSC deviations do not raise a
  // finding.
  EXPECT_TRUE(pruefeFpsKamera(kontext(kameraLog("\tfps:               60/1", {{"A", "30.00"}, {"B", "59.94"}}))).empty());
  // 15 fits as well, with four canvas frames per camera frame.
  EXPECT_TRUE(pruefeFpsKamera(kontext(kameraLog("\tfps:               60/1", {{"A", "15"}}))).empty());
  // Without a canvas rate there is nothing to compare with, so even 25 stays silent.
  EXPECT_TRUE(pruefeFpsKamera(kontext(obsLog({"[DShow Device: 'A'] settings updated: ", "\tfps: 25"}))).empty());
  // A zero denominator must be treated as no known rate rather than divided by.
  EXPECT_TRUE(pruefeFpsKamera(kontext(kameraLog("\tfps:               60/0", {{"A", "25"}}))).empty());

  // 60 / 25 = 2.4 is not a whole number, so this camera does not fit. The bracketed interval after
  // the number must not disturb reading the 25.
  auto b = pruefeFpsKamera(kontext(kameraLog("\tfps:               60/1", {{"Kamera", "25.00 (interval: 400000)"}})));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "fps_kamera");
  EXPECT_TRUE(b[0].Behebbar);
  EXPECT_FALSE(b[0].Vorgewaehlt);
  EXPECT_TRUE(b[0].AusLog);
  // 50 is twice 25, so each camera frame is drawn exactly twice.
  EXPECT_EQ(b[0].Aenderungen[1].Wert, "50 PAL");
  // The saving is the share of frames no longer drawn: (60 - 50) / 60 = 16.7 %, rounded to 17.
  EXPECT_NE(b[0].Loesung.find("17 % Rechenarbeit"), std::string::npos);
  ASSERT_EQ(b[0].Eintraege.size(), 1u);
  EXPECT_EQ(b[0].Eintraege[0].Text, "„Kamera“: 25 Bilder/s, OBS zeichnet 60 ✗");

  // The two cameras disagree: 30 fits a canvas of 60 and 25 does not. The result is therefore
  // advice in four steps with no automatic change, and the fitting camera is listed too, with its
  // tick.
  auto g = pruefeFpsKamera(kontext(kameraLog("\tfps:               60/1", {{"A", "25"}, {"B", "30"}})));
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].ID, "fps_gemischt");
  EXPECT_EQ(g[0].Stufe, "info");
  EXPECT_FALSE(g[0].Behebbar);
  EXPECT_EQ(g[0].Anleitung.size(), 4u);
  EXPECT_EQ(g[0].Eintraege[1].Text, "„B“: 30 Bilder/s ✓ passt");
}

class KameraAufloesung : public ::testing::Test {
 protected:
  // Declared before the environment setting, whose value is built from it. The test leaves a
  // lasting note with MerkeBehoben, so the backups folder is pointed in here.
  test::TempOrdner tmp;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
};

TEST_F(KameraAufloesung, GrenzenUndGeraetStempel) {
  // Just the first camera may be listed. 2688x1512 is exactly 1.4 times the canvas in both
  // directions and still passes, 3840x1080 has double width but equal height, and 3840x2160x1 is
  // not a valid size.
  auto log = obsLog({"\tbase resolution:   1920x1080", "[DShow Device: '4K'] settings updated: ",
                     "\tresolution: 3840x2160", "[DShow Device: 'Genau'] settings updated: ", "\tresolution: 2688x1512",
                     "[DShow Device: 'Breit'] settings updated: ", "\tresolution: 3840x1080",
                     "[DShow Device: 'Kaputt'] settings updated: ", "\tresolution: 3840x2160x1"});
  auto b = pruefeKameraAufloesung(kontext(log));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "kamera_4k");
  ASSERT_EQ(b[0].Eintraege.size(), 1u);
  EXPECT_EQ(b[0].Eintraege[0].ID, "4K");
  EXPECT_EQ(b[0].Eintraege[0].Text, "„4K“ liefert 3840x2160, OBS braucht nur 1920x1080");
  EXPECT_TRUE(b[0].Eintraege[0].Hinweis.empty());
  // The key joins "kamera_geraet" and the camera name. The log stays the same, so a change in the
  // second result comes from this note alone.
  MerkeBehoben({"kamera_geraet::4K"});
  auto c = pruefeKameraAufloesung(kontext(log));
  // The camera is still listed, but under an ID with the "geraet::" prefix and with a hint, which
  // was empty before the note.
  EXPECT_EQ(c[0].Eintraege[0].ID, "geraet::4K");
  EXPECT_TRUE(c[0].Eintraege[0].Hinweis.starts_with("Am "));
  // Without a base resolution the camera has nothing to be measured against, so no finding comes.
  EXPECT_TRUE(pruefeKameraAufloesung(kontext(obsLog({"[DShow Device: '4K'] settings updated: ",
                                                     "\tresolution: 3840x2160"})))
                  .empty());
}

TEST(Frames, SchwellenUndGroessterWert) {
  // The frame count stays at 5 throughout, so just the percentage can decide the outcome.
  auto zeile = [](std::string_view p) {
    return "Output 'adv_stream': Number of lagged frames due to rendering lag/stalls: 5 (" + std::string(p) + "%)";
  };
  EXPECT_TRUE(pruefeFrames(kontext(obsLog({zeile("0.05")}))).empty());
  // 0.1 is the lowest value tried that counts, and it counts already as yellow; 0.05 above does
  // not.
  EXPECT_EQ(ids(pruefeFrames(kontext(obsLog({zeile("0.1")})))), std::vector<std::string>{"frames_render:gelb"});
  // Two render lines with 0.3 and 1.0 must give one finding with 1.0, not two findings or a sum of
  // 1.3. The other two lines have no "Output" prefix, so the reader must go by the wording further
  // inside.
  auto b = pruefeFrames(kontext(obsLog({zeile("0.3"), zeile("1.0"),
                                         "Video stopped, number of skipped frames due to encoding lag: 3/100 (0.2%)",
                                         "dropped frames due to insufficient bandwidth/connection stalls: 9 (4.5%)"})));
  EXPECT_EQ(ids(b), (std::vector<std::string>{"frames_render:rot", "frames_encoder:gelb", "frames_netz:rot"}));
  // The log writes "1.0" with a point, the German text shows it with a comma.
  EXPECT_EQ(b[0].Was, "Beim letzten Stream bzw. der letzten Aufnahme: 1,0 % der Bilder.");
  EXPECT_EQ(b[0].Bereich, "Bild & Leistung");
  EXPECT_TRUE(b[2].AusLog);
}

std::string encoderBlock(std::string_view modul, std::string_view name, std::initializer_list<std::string_view> z) {
  std::string aus = obsLog({"[" + std::string(modul) + ": '" + std::string(name) + "'] settings:"});
  for (std::string_view s : z) aus += obsLog({"\t" + std::string(s)});
  // The closing line holds nothing but a time stamp, so a block appended afterwards is set apart
  // from these settings.
  return aus + obsLog({""});
}

TEST(EncoderLast, Faelle) {
  // One session with preset p5 is nothing to report; this text is the base for the larger logs
  // below.
  auto einer = encoderBlock("obs-nvenc", "simple_video_stream", {"codec: H.264", "bitrate: 6000", "preset: p5"});
  EXPECT_TRUE(pruefeEncoderLast(kontext(einer)).empty());

  auto zwei = einer + encoderBlock("jim-nvenc", "simple_video_recording", {"codec: HEVC", "width: 1920", "height: 1080"});
  // Two sessions without a lost-frame line stay at "info". The adapter line supplies the name used
  // in the title.
  auto b = pruefeEncoderLast(kontext(obsLog({"\tAdapter 0: NVIDIA GeForce RTX 3070"}) + zwei));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Stufe, "info");
  EXPECT_EQ(b[0].Titel, "NVIDIA GeForce RTX 3070 kodiert 2 Videos gleichzeitig");
  EXPECT_EQ(b[0].Loesung, "Solange keine Bilder verloren gehen, ist das in Ordnung.");
  EXPECT_EQ(b[0].Eintraege[0].Text, "Stream bzw. Aufnahme: H.264 · 6000 kbit/s · Preset P5");
  EXPECT_EQ(b[0].Eintraege[1].Text, "Aufnahme: HEVC · 1920x1080");

  // A single encoder is enough here because its preset is expensive. x264 runs on the processor,
  // so the title counts 0 videos, and with no adapter line it falls back to a general wording. The
  // block has no codec line, yet the entry shows H264.
  auto x = pruefeEncoderLast(kontext(encoderBlock("x264 encoder", "mein", {"preset: veryslow", "bitrate: 3000"})));
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].Titel, "deine Grafikkarte kodiert 0 Videos gleichzeitig");
  EXPECT_EQ(x[0].Loesung,
            "Bei „mein“ reicht Preset P4 oder P5 ohne Multipass und Lookahead (Einstellungen → Ausgabe). Den "
            "Unterschied sieht man im Stream praktisch nicht.");
  EXPECT_EQ(x[0].Eintraege[0].Text, "mein: H264 · 3000 kbit/s · Preset VERYSLOW ⚠");

  // A third session plus 0.5 % render lag raises the level to yellow. No encoding lag is logged,
  // so the text shows 0,0 % for it.
  auto drei = zwei + encoderBlock("obs-amf", "aitum vertical", {"bitrate: 4000"}) +
              obsLog({"lagged frames due to rendering lag/stalls: 5 (0.5%)"});
  auto d = pruefeEncoderLast(kontext(drei));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].Stufe, "gelb");
  EXPECT_EQ(d[0].Was,
            "Beim letzten Stream gingen Bilder verloren (0,5 % beim Zeichnen, 0,0 % beim Kodieren). Gleichzeitig "
            "liefen diese Encoder (⚠ = besonders teuer):");
  EXPECT_NE(d[0].Loesung.find("Stream-Encoder verwenden"), std::string::npos);
  EXPECT_EQ(d[0].Eintraege[2].ID, "Hochkant (aitum vertical)");
}

TEST(LeseEncoder, BitrateNamenUndErsetzung) {
  // Five blocks, but the name "a" occurs twice, and the later block replaces the earlier one.
  // Hence four results.
  auto log = encoderBlock("obs-nvenc", "a", {"rate_control: CQP", "cqp: 20"}) +
             encoderBlock("obs-nvenc", "b", {"rate_control: CBR", "bitrate: 6000"}) +
             encoderBlock("obs-nvenc", "c", {"rate_control: CQP", "bitrate: 6000", "multipass: qres", "lookahead: true"}) +
             encoderBlock("obs-nvenc", "multitrack video video encoder 2", {"preset: p7"}) +
             encoderBlock("obs-qsv11", "a", {"bitrate: 1"});
  auto e = leseEncoder(log);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Chip, "QuickSync (Intel)");  // replaced at its old place
  EXPECT_EQ(e[0].Bitrate, "1 kbit/s");
  EXPECT_EQ(e[1].Bitrate, "6000 kbit/s");
  // Under CQP the logged bitrate of 6000 is ignored. This block has no cqp line, so the mode
  // stands alone without a number.
  EXPECT_EQ(e[2].Bitrate, "CQP");
  EXPECT_EQ(e[2].Extras, "Multipass (qres), Lookahead");
  EXPECT_TRUE(e[2].Teuer);
  // Track numbers in the log start at 0 and the shown name counts from 1, so encoder 2 becomes
  // track 3.
  EXPECT_EQ(e[3].Name, "Twitch-Spur 3");
  EXPECT_TRUE(e[3].Twitch);
  // Checked on a log of its own, because the block with cqp 20 was replaced in the list above.
  EXPECT_EQ(leseEncoder(encoderBlock("obs-nvenc", "a", {"rate_control: CQP", "cqp: 20"}))[0].Bitrate, "CQP 20");
}

TEST(AufnahmeOrtUndAdmin, Faelle) {
  // The mode is compared with its case: "advanced" does not count as Advanced, so the simple path
  // applies. Its drive letter is recognised in lower case and with a forward slash.
  EXPECT_EQ(ids(pruefeAufnahmeOrt(kontext("", "[Output]\nMode=advanced\n[SimpleOutput]\nFilePath=c:/v\n"))),
            std::vector<std::string>{"aufnahme_c:info"});
  // In Advanced mode just the path on D: counts; the C: path left over in the simple section must
  // not raise a finding.
  EXPECT_TRUE(pruefeAufnahmeOrt(kontext("", "[Output]\nMode=Advanced\n[AdvOut]\nRecFilePath=D:\\v\n[SimpleOutput]\nFilePath=C:\\v\n")).empty());
  auto lag = [](std::string_view p) {
    return obsLog({"lagged frames due to rendering lag/stalls: 5 (" + std::string(p) + "%)"});
  };
  // With administrator rights even 5 % lag gives nothing. Without them the finding starts at 0.1
  // %, as the next two checks show from both sides.
  EXPECT_TRUE(pruefeAdmin(kontext(obsLog({"Running as administrator: true"}) + lag("5"))).empty());
  EXPECT_TRUE(pruefeAdmin(kontext(obsLog({"Running as administrator: false"}) + lag("0.09"))).empty());
  EXPECT_EQ(ids(pruefeAdmin(kontext(obsLog({"Running as administrator: false"}) + lag("0.1")))),
            std::vector<std::string>{"admin:gelb"});
  // The log does not say whether OBS ran as administrator, so the check stays silent in spite of 3
  // % lag.
  EXPECT_TRUE(pruefeAdmin(kontext(lag("3"))).empty());
}

TEST(Profil, AufnahmeformatReconnectPrioritaet) {
  // Reduces a result to "section/key=value", or to "-" for no finding, so one comparison shows
  // where the change goes and what it writes.
  auto fmtFall = [](std::string log, std::string profil) {
    auto b = pruefeAufnahmeformat(kontext(std::move(log), std::move(profil)));
    return b.empty() ? std::string("-")
                     : b[0].Aenderungen[0].Abschnitt + "/" + b[0].Aenderungen[0].Schluessel + "=" + b[0].Aenderungen[0].Wert;
  };
  // An empty RecFormat2 counts as not set, so the older key is both read and rewritten. Without a
  // known OBS version the choice is mkv.
  EXPECT_EQ(fmtFall("", "[SimpleOutput]\nRecFormat2=\nRecFormat=mp4\n"), "SimpleOutput/RecFormat=mkv");
  EXPECT_EQ(fmtFall(obsLog({"OBS 30.2.0 (64-bit)"}), "[Output]\nMode=Advanced\n[AdvOut]\nRecFormat2=mov\n"),
            "AdvOut/RecFormat2=hybrid_mp4");
  // 30.1.2 is still below 30.2, so mkv is offered instead of the hybrid format.
  EXPECT_EQ(fmtFall(obsLog({"OBS 30.1.2 (64-bit)"}), "[SimpleOutput]\nRecFormat2=mp4\n"), "SimpleOutput/RecFormat2=mkv");
  // Major and minor must be compared together: 31.0 is newer than 30.2 although its minor number
  // is smaller.
  EXPECT_EQ(fmtFall(obsLog({"OBS 31.0.0 (64-bit)"}), "[SimpleOutput]\nRecFormat2=mp4\n"),
            "SimpleOutput/RecFormat2=hybrid_mp4");
  // The value is matched with its case, so "MP4" is not taken for the plain format.
  EXPECT_EQ(fmtFall("", "[SimpleOutput]\nRecFormat2=MP4\n"), "-");
  EXPECT_EQ(fmtFall("", "[SimpleOutput]\nRecFormat2=fragmented_mp4\n"), "-");
  auto a = pruefeAufnahmeformat(kontext("", "[SimpleOutput]\nRecFormat2=mov\n"));
  EXPECT_EQ(a[0].Was, "Du nimmst als normales MOV auf.");

  EXPECT_EQ(ids(pruefeReconnect(kontext("", "[Output]\nReconnect=false\n"))), std::vector<std::string>{"reconnect:gelb"});
  // Just the lower-case "false" counts as switched off. A missing key, as in the next line, is not
  // a finding either.
  EXPECT_TRUE(pruefeReconnect(kontext("", "[Output]\nReconnect=False\n")).empty());
  EXPECT_TRUE(pruefeReconnect(kontext("", "[Output]\n")).empty());

  // A global file without the priority key does give a finding, but it is not preselected. With no
  // global file at all nothing comes, as the last line checks.
  auto p = pruefePrioritaet(kontext("", "", "[General]\nName=x\n"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].Behebbar);
  EXPECT_FALSE(p[0].Vorgewaehlt);
  EXPECT_EQ(p[0].Aenderungen[0].Art, "global");
  EXPECT_TRUE(pruefePrioritaet(kontext("", "", "[General]\nProcessPriority=High\n")).empty());
  EXPECT_TRUE(pruefePrioritaet(kontext("")).empty());
}

TEST(SetupUebersicht, ZeilenAusDemLog) {
  // The log holds two equal adapters and two cameras, one of them with nothing but a frame rate.
  // The processor name ends in spaces that must not reach the table.
  std::string log = obsLog({"CPU Name: AMD Ryzen 7 5800X 8-Core Processor   ", "Physical Cores: 8, Logical Cores: 16",
                            "Physical Memory: 16306MB Total, 9000MB Free",
                            "Windows Version: 10.0 Build 22631 (release: 23H2; revision: 3155; 64-bit)",
                            "\tAdapter 0: NVIDIA GeForce RTX 3070", "\t  Driver Version: 31.0.15.3623",
                            "\tAdapter 1: NVIDIA GeForce RTX 3070", "OBS 30.2.3 (64-bit, windows)",
                            "Running as administrator: false", "video settings reset:",
                            "\tbase resolution:   1920x1080", "\tfps:               30000/1001",
                            "\tsamples per sec: 48000", "[DShow Device: 'Kamera'] settings updated: ",
                            "\tresolution: 1920x1080", "\tfps: 30", "\tsample rate: 48000",
                            "[DShow Device: 'Ohne'] settings updated: ", "\tfps: 25"});
  Kontext k = kontext(log, "[Output]\nMode=Advanced\n[AdvOut]\nRecFilePath=D:\\Aufnahmen\nRecFormat2=fragmented_mp4\n");
  auto s = k.Setup();
  // Returns the first row of that name, or "-" if there is none. The explicit std::string is
  // needed because both returns of a lambda must deduce the same type.
  auto wert = [](const std::vector<Zeile>& z, std::string_view name) {
    for (const Zeile& r : z)
      if (r.Name == name) return r.Wert;
    return std::string("-");
  };
  EXPECT_EQ(wert(s.PC, "Prozessor"), "AMD Ryzen 7 5800X 8-Core Processor (8 Kerne / 16 Threads)");
  // 16306 MB / 1024 = 15.9, which is rounded to 16 GB.
  EXPECT_EQ(wert(s.PC, "Arbeitsspeicher"), "16 GB");
  // Windows 11 still reports itself as 10.0, so the build number decides: 22631 is above 22000,
  // where Windows 11 begins. Build 19045 at the end of this test stays Windows 10.
  EXPECT_EQ(wert(s.PC, "System"), "Windows 11 23H2");
  EXPECT_EQ(wert(s.PC, "Grafikkarte"), "NVIDIA GeForce RTX 3070 · Treiber 31.0.15.3623");
  // Adapters 0 and 1 have the same name and must be merged into one row.
  EXPECT_EQ(std::count_if(s.PC.begin(), s.PC.end(), [](const Zeile& z) { return z.Name == "Grafikkarte"; }), 1);
  EXPECT_EQ(wert(s.OBS, "OBS-Version"), "30.2.3");
  EXPECT_EQ(wert(s.OBS, "Als Administrator"), "aus");
  // The rate is logged as a fraction: 30000 / 1001 = 29.97.
  EXPECT_EQ(wert(s.OBS, "Leinwand"), "1920x1080 mit 29,97 Bildern/s");
  EXPECT_EQ(wert(s.OBS, "Ton"), "48000 Hz");
  ASSERT_EQ(s.Kameras.size(), 2u);
  EXPECT_EQ(s.Kameras[0].Wert, "1920x1080 · 30 Bilder/s · Ton 48000 Hz");
  // Values the log does not give are left out together with their separators, so no empty part
  // remains between dots.
  EXPECT_EQ(s.Kameras[1].Wert, "25 Bilder/s");
  EXPECT_EQ(wert(s.Aufnahme, "Format"), "Fragmentiertes MP4");
  EXPECT_EQ(wert(s.Aufnahme, "Einstellungsmodus"), "Erweitert");
  EXPECT_EQ(wert(s.Aufnahme, "Speicherort"), "D:\\Aufnahmen");

  // A log with no known lines gives empty groups, and those are written as null rather than as
  // empty lists.
  Json leer = zuJson(kontext(obsLog({"nichts"})).Setup());
  EXPECT_TRUE(leer["pc"].istNull());
  EXPECT_TRUE(leer["aufnahme"].istNull());
  EXPECT_TRUE(leer["encoder"].istNull());
  // A handed-in log: no recording group even with a profile.
  Kontext fremd = kontext(log, "[Output]\nMode=Simple\n");
  // Setting the log content marks the context as a handed-in log. The profile is still present, so
  // the missing recording group follows from the mark alone.
  fremd.OBS.LogInhalt = log;
  EXPECT_TRUE(fremd.Setup().Aufnahme.empty());
  auto w10 = kontext(obsLog({"Windows Version: 10.0 Build 19045 (release: 22H2; revision: 1; 64-bit)"})).Setup();
  EXPECT_EQ(w10.PC[0].Wert, "Windows 10 22H2");
}

}  // namespace
}  // namespace quorva::analyse
