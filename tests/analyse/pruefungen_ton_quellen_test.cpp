// The audio, clean-up and source-behaviour checks on small contexts built
// from log text and collection text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyse/pruefungen_aufraeumen.h"
#include "analyse/pruefungen_quellen.h"
#include "analyse/pruefungen_ton.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

// Like its namesakes in the neighbouring tests, but it can also take a collection as JSON text. An
// empty argument leaves the matching member unset.
Kontext kontext(std::string log, std::string sammlung = "", std::string profil = "", std::string global = "") {
  Kontext k;
  k.Log = std::move(log);
  if (!sammlung.empty()) {
    auto s = obs::SammlungAusText("s.json", sammlung);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. If parsing fails, the failure is recorded and the context simply
    // has no collection.
    EXPECT_TRUE(s) << s.error().text;
    if (s) k.Sammlung = std::move(*s);
  }
  if (!profil.empty()) k.Profil = obs::IniAusText("basic.ini", profil);
  if (!global.empty()) k.Global = obs::IniAusText("global.ini", global);
  bereiteLogVor(k);  // after the collection, as the examination does: it tells which log values are needed
  return k;
}

// Writes one buffering line. The total is written as given and not added up here, so a test can
// choose increment and total freely. Without a source name the bracket at the end is left out.
std::string puffer(const std::string& zeit, int dazu, int gesamt, const std::string& quelle = "") {
  return zeit + ".000: adding " + std::to_string(dazu) + " milliseconds of audio buffering, total audio buffering is now " +
         std::to_string(gesamt) + " milliseconds" + (quelle.empty() ? "" : " (source: " + quelle + ")") + "\n";
}

// Writes a device block whose lines share one time stamp; the values are indented by a tab after
// it.
std::string block(const std::string& modul, const std::string& name, std::vector<std::pair<std::string, std::string>> z) {
  std::string s = "10:00:01.000: [" + modul + ": '" + name + "'] settings updated: \n";
  for (auto& [k, v] : z) s += "10:00:01.000: \t" + k + ": " + v + "\n";
  return s;
}

std::vector<std::string> texte(const Befund& b) {
  std::vector<std::string> t;
  for (const auto& e : b.Eintraege) t.push_back(e.Text);
  return t;
}

class TonUndQuellen : public ::testing::Test {
 protected:
  // Findings carry finished texts, so the language must be fixed before the check runs. It is set
  // again afterwards because a test here switches to English.
  void SetUp() override { setzeSpracheWert("de"); }
  void TearDown() override { setzeSpracheWert("de"); }
};

TEST_F(TonUndQuellen, TonpufferStufen) {
  // An empty log gives no finding at all, while a log with just a start line gives the good one
  // with 0 ms.
  EXPECT_TRUE(pruefeTonpuffer(kontext("")).empty());
  // The rows stand on both sides of the limits: 79 is good, 80 is yellow, 149 is still yellow and
  // 150 is red. In the second row the additions come to 139 ms, but the highest logged total is
  // 79, and that decides.
  struct Fall {
    std::string log;
    std::string stufe, titel;
  } faelle[] = {
      {"10:00:00.000: start\n", "gut", "Tonverzögerung in OBS: 0 ms"},
      {"10:00:00.000: start\n" + puffer("10:10:00", 79, 79, "A") + puffer("10:11:00", 60, 60), "gut",
       "Tonverzögerung in OBS: 79 ms"},
      {"10:00:00.000: start\n" + puffer("10:00:01", 80, 80), "gelb", "Dein ganzer Ton hängt 80 ms hinterher"},
      {"10:00:00.000: start\n" + puffer("10:00:01", 149, 149), "gelb", "Dein ganzer Ton hängt 149 ms hinterher"},
      {"10:00:00.000: start\n" + puffer("10:00:01", 150, 150), "rot", "Dein ganzer Ton hängt 150 ms hinterher"},
  };
  for (const auto& f : faelle) {
    // The global file has an audio section without the low-latency key, so the finding that limits
    // the buffer would be possible in principle.
    auto bs = pruefeTonpuffer(kontext(f.log, "", "", "[Audio]\n"));
    ASSERT_FALSE(bs.empty()) << f.titel;
    EXPECT_EQ(bs[0].Stufe, f.stufe);
    EXPECT_EQ(bs[0].Titel, f.titel);
    // Below 80 ms only the good finding, even with a late sum of 100 ms or more.
    if (f.stufe == "gut") {
      EXPECT_EQ(bs.size(), 1u);
    }
  }
}

TEST_F(TonUndQuellen, TonpufferSummenSpaeteNotizUndMitternacht) {
  // The times cross midnight, so a plain difference would be negative: 300 s - 86280 s = -85980 s.
  // One day added gives 420 s, the seven minutes in the expected text.
  std::string log = "23:58:00.000: start\n" + puffer("23:58:10", 59, 59, "Mikro") + puffer("23:58:20", 100, 159, "Cam") +
                    puffer("00:03:00", 40, 199, "Cam") + puffer("00:03:01", 39, 238, "Mikro") +
                    puffer("00:05:00", 100, 338, "Cam");
  auto bs = pruefeTonpuffer(kontext(log, "", "", "[Audio]\nLowLatencyAudioBuffering=false\n"));
  ASSERT_EQ(bs.size(), 2u);
  // 23:58:00 → 00:03:00 is exactly 300 s: not late. 00:05:00 is 420 s: late.
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"„Cam“ hat 200 ms dazugegeben (zuletzt um 00:05 Uhr, 7 Min. nach dem Start)"}));
  EXPECT_EQ(bs[1].ID, "tonpuffer_begrenzen");
  EXPECT_EQ(bs[1].Was, "100 ms Verzögerung sind erst nach dem Start dazugekommen, weil eine Tonquelle kurz ausgesetzt hat.");
  EXPECT_NE(bs[0].Warum.find("Bei dir sind 100 ms erst mitten im Betrieb dazugekommen"), std::string::npos);
  // The limiting finding writes a single key, the one this context had set to false.
  ASSERT_EQ(bs[1].Aenderungen.size(), 1u);
  EXPECT_EQ(bs[1].Aenderungen[0].Schluessel, "LowLatencyAudioBuffering");

  // Already on (any case): no limit finding, no longer why.
  auto an = pruefeTonpuffer(kontext(log, "", "", "[Audio]\nLowLatencyAudioBuffering=True\n"));
  ASSERT_EQ(an.size(), 1u);
  // Once the limit is on, the sentence about later additions goes together with the finding that
  // would have offered it.
  EXPECT_EQ(an[0].Warum.find("Bei dir sind"), std::string::npos);
}

TEST_F(TonUndQuellen, KameraTonEintraege) {
  // The collection knows Cam and Karte but not Leer, which occurs in the log alone. Leer still
  // gets a line about its sample rate, but no entry in the repair finding.
  std::string sammlung = R"({"sources":[{"name":"Cam","id":"dshow_input"},{"name":"Karte","id":"dshow_input"}]})";
  std::string log = "10:00:00.000: start\n" +
                    block("DShow Device", "Cam", {{"video device", "Cam Link 4K"}, {"sample rate", "48000"}}) +
                    block("DShow Device", "Karte",
                          {{"video device", "HD60"}, {"sample rate", "44100"}, {"using video device audio", "no"}}) +
                    block("DShow Device", "Leer", {{"sample rate", "44100"}}) + puffer("10:00:02", 90, 90, "Cam") +
                    puffer("10:00:03", 60, 150, "Karte");
  auto k = kontext(log, sammlung);
  windows::SystemInfo si;
  // The device's second name equals the video device that Cam logs. This match lets the check
  // offer the card's own audio input as a separate source.
  si.Aufnahmegeraete = {{"id1", "Digital Audio Interface", "Cam Link 4K", true}};
  k.System = si;
  // The additions come 2 and 3 seconds after the start, so none is late, and the second finding is
  // the one about the camera's sound.
  auto bs = pruefeTonpuffer(k);
  ASSERT_EQ(bs.size(), 2u);
  // "sr:" entries also for a camera that added nothing; sorted by text.
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"Ton kommt mit Karte (44100 Hz) statt 48000 Hz",
                                                    "Ton kommt mit Leer (44100 Hz) statt 48000 Hz",
                                                    "„Cam“ hat 90 ms dazugegeben", "„Karte“ hat 60 ms dazugegeben"}));
  const Befund& kam = bs[1];
  EXPECT_EQ(kam.ID, "kamera_ton_aus");
  ASSERT_EQ(kam.Eintraege.size(), 3u);
  // Cam: 48 kHz and no late addition: both entries, neither ticked.
  EXPECT_EQ(kam.Eintraege[0].ID, "wasapi::Cam::id1::Digital Audio Interface (Cam Link 4K)");
  EXPECT_FALSE(kam.Eintraege[0].Vorgewaehlt);
  EXPECT_EQ(kam.Eintraege[1].ID, "Cam");
  EXPECT_FALSE(kam.Eintraege[1].Vorgewaehlt);
  // Karte: no device; the switch-off entry is ticked and explains why custom audio did not help.
  EXPECT_EQ(kam.Eintraege[2].ID, "Karte");
  EXPECT_TRUE(kam.Eintraege[2].Vorgewaehlt);
  EXPECT_TRUE(kam.Eintraege[2].Hinweis.starts_with("Hier ist schon „Benutzerdefiniertes Audiogerät“ an, aber das gewählte Gerät liefert selbst 44100 Hz."));
  // The change belongs to the entries that switch the camera's own sound off.
  EXPECT_EQ(kam.Aenderungen.at(0).Art, "dshow_ton_aus");
}

TEST_F(TonUndQuellen, Abtastrate) {
  // The rate is read from the profile, the third argument, and not from the global file.
  EXPECT_EQ(pruefeAbtastrate(kontext("", "", "[Audio]\nSampleRate=44100\n")).at(0).Titel,
            "OBS arbeitet mit 44100 Hz statt 48000 Hz");
  EXPECT_TRUE(pruefeAbtastrate(kontext("", "", "[Audio]\nSampleRate=48000\n")).empty());
  // A profile without the key gives no finding, and neither does a missing profile in the next
  // line.
  EXPECT_TRUE(pruefeAbtastrate(kontext("", "", "[Video]\nFPSCommon=30\n")).empty());
  EXPECT_TRUE(pruefeAbtastrate(kontext("")).empty());
}

TEST_F(TonUndQuellen, NvidiaAudio) {
  // Two matching filters sit on one source with another filter between them, so the check must go
  // on after the first hit and skip the gain filter.
  std::string sammlung = R"({"sources":[{"name":"Mikro","filters":[{"id":"nvidia_audiofx_filter","name":"NV1"},
      {"id":"gain_filter","name":"G"},{"id":"nvidia_audiofx_filter","name":"NV2"}]}]})";
  // Both halves are needed: an error in the log and such a filter in the collection. The last two
  // checks each take one half away.
  auto bs = pruefeNvidiaAudio(kontext("10:00:00.000: [NVAFX] ERROR: could not load\n", sammlung));
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"„NV1“ an „Mikro“", "„NV2“ an „Mikro“"}));
  // The ID is the source name, so both entries share it; the filter type in the change tells what
  // is meant on that source.
  EXPECT_EQ(bs[0].Eintraege[1].ID, "Mikro");
  EXPECT_EQ(bs[0].Aenderungen.at(0).FilterTyp, "nvidia_audiofx_filter");
  EXPECT_TRUE(pruefeNvidiaAudio(kontext("10:00:00.000: all fine\n", sammlung)).empty());
  EXPECT_TRUE(pruefeNvidiaAudio(kontext("Error - '(null)'\n", R"({"sources":[]})")).empty());
}

TEST_F(TonUndQuellen, FehlendeMonitore) {
  // A size of 0x0 marks the screen as missing, even with spaces behind the bracket. The second
  // capture has a real size and must not be listed.
  std::string log = block("duplicator-monitor-capture", "Schirm", {{"display", "Generic PnP (0x0)   "}}) +
                    block("duplicator-monitor-capture", "Gut", {{"display", "DELL (1920x1080)"}});
  auto bs = pruefeFehlendeMonitore(kontext(log));
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Eintraege.size(), 1u);
  EXPECT_EQ(bs[0].Eintraege[0].ID, "Schirm");
  // The finding can be repaired, but neither it nor its entry is ticked, so nothing is removed
  // without the user choosing it.
  EXPECT_FALSE(bs[0].Vorgewaehlt);
  EXPECT_FALSE(bs[0].Eintraege[0].Vorgewaehlt);
  EXPECT_TRUE(bs[0].Behebbar);
}

TEST_F(TonUndQuellen, FehlendeQuelltypen) {
  std::string sammlung = R"({"sources":[{"name":"SE","id":"streamelements_source"}],"groups":[{"name":"G","id":"alt"}]})";
  // The log names "alt" first, yet the result lists SE first: the order comes from the collection,
  // sources before groups.
  auto bs = pruefeFehlendeQuelltypen(kontext("Source ID 'alt' not found\nSource ID 'streamelements_source' not found\n", sammlung));
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"„SE“ (Typ streamelements_source)", "„G“ (Typ alt)"}));
  // A type missing in OBS matters just when the collection uses it.
  EXPECT_TRUE(pruefeFehlendeQuelltypen(kontext("Source ID 'niemand' not found\n", sammlung)).empty());
}

TEST_F(TonUndQuellen, FehlendeDateien) {
  test::TempOrdner t;
  // Paths stand in the collection as JSON strings (a Windows path has backslashes).
  std::string da = schreibeJson(Json(t.schreibe("bild.png", "x")), jsonKompakt);
  // Writing the path as JSON adds the quotes and escapes, so it can be put into the collection
  // text below without quotes of its own.
  std::string weg = schreibeJson(Json(t / "weg.png"), jsonKompakt);
  // Netz is skipped because it is marked as not local. Medien lacks that mark and counts as a
  // local file. Da exists, so Weg, Medien and Platte remain.
  std::string sammlung = R"({"sources":[
      {"name":"Da","id":"image_source","settings":{"file":)" + da + R"(}},
      {"name":"Weg","id":"image_source","settings":{"file":)" + weg + R"(}},
      {"name":"Netz","id":"ffmpeg_source","settings":{"is_local_file":false,"local_file":"/weg.mp4"}},
      {"name":"Medien","id":"ffmpeg_source","settings":{"local_file":"/nirgends/clip.mp4"}},
      {"name":"Platte","id":"image_source","settings":{"file":"Q:\\Bilder\\logo.png"}}]})";
  auto bs = pruefeFehlendeDateien(kontext("", sammlung));
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Titel, "3 Bilder oder Videos gibt es nicht mehr");
  // Just the file name is shown. For Platte it has to be cut at backslashes, whatever platform the
  // test runs on.
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"„Weg“: weg.png fehlt", "„Medien“: clip.mp4 fehlt", "„Platte“: logo.png fehlt"}));
  EXPECT_TRUE(bs[0].Eintraege[0].Vorgewaehlt);
  // When the whole drive is absent, the file may come back with it. Such an entry is listed with a
  // hint but not ticked.
  EXPECT_FALSE(bs[0].Eintraege[2].Vorgewaehlt);
  EXPECT_EQ(bs[0].Eintraege[2].Hinweis, "Laufwerk Q: ist gerade nicht da (externe Platte abgesteckt?)");
  // One ticked entry is enough for the finding to count as preselected, although Platte is not.
  EXPECT_TRUE(bs[0].Vorgewaehlt);
}

// Builds a collection with exactly n unused sources. The fixed ones must not count: the scene
// itself, the source it shows, the draw source, and the desktop audio, which also stands in its
// own slot outside the list.
std::string toteSammlung(int n) {
  std::string s = R"({"DesktopAudioDevice1":{"name":"Desktop-Audio","id":"wasapi_output_capture"},"sources":[
      {"name":"Szene","id":"scene","settings":{"items":[{"name":"Benutzt"}]}},{"name":"Benutzt","id":"image_source"},
      {"name":"Zeichnen","id":"draw_source"},{"name":"Desktop-Audio","id":"wasapi_output_capture"})";
  // Numbering from 100 keeps the names at three digits, so that sorting by text and by number
  // agree and "Q100" comes first.
  for (int i = 0; i < n; ++i) s += R"(,{"name":"Q)" + std::to_string(100 + i) + R"(","id":"ffmpeg_source"})";
  return s + "]}";
}

TEST_F(TonUndQuellen, ToteQuellen) {
  // With nothing unused the check still reports, as a good finding without a repair.
  auto gut = pruefeToteQuellen(kontext("", toteSammlung(0)));
  ASSERT_EQ(gut.size(), 1u);
  EXPECT_EQ(gut[0].Stufe, "gut");
  EXPECT_FALSE(gut[0].Behebbar);
  auto neunzehn = pruefeToteQuellen(kontext("", toteSammlung(19)));
  EXPECT_EQ(neunzehn.at(0).Stufe, "info");
  EXPECT_FALSE(neunzehn[0].Vorgewaehlt);
  EXPECT_EQ(neunzehn[0].Titel, "19 Quellen stecken in keiner Szene");
  EXPECT_EQ(neunzehn[0].Eintraege[0].Text, "„Q100“ (Video/Medien)");
  // The limit lies between 19 and 20. From 20 on the level rises to yellow and the finding is
  // ticked in advance.
  auto zwanzig = pruefeToteQuellen(kontext("", toteSammlung(20)));
  EXPECT_EQ(zwanzig.at(0).Stufe, "gelb");
  EXPECT_TRUE(zwanzig[0].Vorgewaehlt);
  EXPECT_TRUE(pruefeToteQuellen(kontext("")).empty());
  // Not set back here, because TearDown does that.
  setzeSpracheWert("en");
  EXPECT_EQ(typName("ffmpeg_source"), "Media Source");
  // An unknown type is returned unchanged, so a text never ends up with an empty type name.
  EXPECT_EQ(typName("unbekannt"), "unbekannt");
}

// The fixed sources give three entries: two settings on Web and one on Handy. Each camera adds one
// more. The visibility goes into the text as raw JSON, so it must be "true" or "false" without
// quotes.
std::string neustartSammlung(int kameras, const std::string& netzSichtbar = "true") {
  std::string s = R"({"sources":[{"name":"S","id":"scene","settings":{"items":[
      {"name":"Web"},{"name":"Handy","visible":)" + netzSichtbar + R"(}, {"name":"Zahl"})";
  // The cameras must stand in the scene as well as in the source list below, under the same names;
  // a source in no scene is not counted, as Allein shows.
  for (int i = 0; i < kameras; ++i) s += R"(,{"name":"K)" + std::to_string(i) + R"("})";
  s += R"(]}},
      {"name":"Web","id":"browser_source","settings":{"shutdown":true,"restart_when_active":true}},
      {"name":"Handy","id":"ffmpeg_source","settings":{"close_when_inactive":true,"is_local_file":false,"input":"srt://h"}},
      {"name":"Zahl","id":"dshow_input","settings":{"deactivate_when_not_showing":1}},
      {"name":"Allein","id":"dshow_input","settings":{"deactivate_when_not_showing":true}})";
  for (int i = 0; i < kameras; ++i)
    s += R"(,{"name":"K)" + std::to_string(i) + R"(","id":"dshow_input","settings":{"deactivate_when_not_showing":true}})";
  return s + "]}";
}

TEST_F(TonUndQuellen, NeuStart) {
  std::string vier, fuenf;
  // Four failed attempts still leave Handy in the list. The fifth one, added in the next line,
  // takes it out.
  for (int i = 0; i < 4; ++i) vier += "MP: Failed to open media: 'srt://h'\n";
  fuenf = vier + "MP: Failed to open media: 'srt://h'\n";
  auto bs = pruefeNeuStart(kontext(vier, neustartSammlung(2)));
  ASSERT_EQ(bs.size(), 1u);
  std::vector<std::string> ids;
  // The ID joins source and setting, so Web with its two settings appears twice. Sorted this way,
  // the order of the sources in the file does not matter.
  for (const auto& e : bs[0].Eintraege) ids.push_back(e.ID);
  // "Allein" is used nowhere, "Zahl" stores a number: neither is listed.
  EXPECT_EQ(ids, (std::vector<std::string>{"Handy::close_when_inactive", "K0::deactivate_when_not_showing",
                                           "K1::deactivate_when_not_showing", "Web::restart_when_active",
                                           "Web::shutdown"}));
  EXPECT_EQ(bs[0].Stufe, "info");
  EXPECT_TRUE(bs[0].Vorgewaehlt);
  EXPECT_EQ(bs[0].Eintraege[0].Text,
            "„Handy“ · Netzwerk-Video: „Datei schließen, wenn inaktiv“ (baut die Verbindung jedes Mal neu auf)");

  auto ohneNetz = pruefeNeuStart(kontext(fuenf, neustartSammlung(2)));
  // Handy has failed five times and drops out: 5 - 1 = 4 entries.
  EXPECT_EQ(ohneNetz.at(0).Eintraege.size(), 4u);
  auto versteckt = pruefeNeuStart(kontext("", neustartSammlung(2, "false")));
  // Here no attempt has failed, but Handy is hidden in the scene, which takes it out in the same
  // way.
  EXPECT_EQ(versteckt.at(0).Eintraege.size(), 4u);
  // The number in the title counts the entries: Web counts twice, so four sources give 5.
  EXPECT_EQ(pruefeNeuStart(kontext(vier, neustartSammlung(2))).at(0).Titel, "5 Quellen starten bei jedem Szenenwechsel neu");
  EXPECT_EQ(pruefeNeuStart(kontext(vier, neustartSammlung(4))).at(0).Stufe, "info");  // 7 entries
  EXPECT_EQ(pruefeNeuStart(kontext(vier, neustartSammlung(5))).at(0).Stufe, "gelb");  // 8 entries
}

TEST_F(TonUndQuellen, NichtGeladen) {
  // The first two lines name the same file in different path forms, one with backslashes and one
  // with slashes, and must become one entry.
  auto bs = pruefeNichtGeladen(kontext("Module 'C:\\obs\\obs-plugins\\64bit\\alt.dll' not loaded\n"
                                       "Module '../../obs-plugins/64bit/alt.dll' not loaded\n"
                                       "Module 'C:\\x\\GROSS.DLL' not loaded\n"));
  ASSERT_EQ(bs.size(), 1u);
  // Just a lower-case ".dll" is removed, so the name in capitals keeps its ending.
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"alt", "GROSS.DLL"}));
  EXPECT_EQ(bs[0].Titel, "2 Plugins werden von OBS nicht mehr geladen");
}

TEST_F(TonUndQuellen, GeraetDoppelt) {
  // Sources belong together by their video path, not by their device name: B calls the device "Cam
  // Link" but shares path p1 with A and C. Allein has a path of its own and stays out.
  std::string log = "10:00:00.000: \tfps:\t60/1\n" +
                    block("DShow Device", "B", {{"video device", "Cam Link"}, {"video path", "p1"}, {"fps", "30.00 (interval: 333333)"}}) +
                    block("DShow Device", "A", {{"video device", "Cam Link 4K"}, {"video path", "p1"}, {"fps", "60.00"}}) +
                    block("DShow Device", "C", {{"video device", "Cam Link 4K"}, {"video path", "p1"}}) +
                    block("DShow Device", "Allein", {{"video path", "p2"}, {"fps", "29.97"}});
  auto bs = pruefeGeraetDoppelt(kontext(log));
  ASSERT_EQ(bs.size(), 1u);
  // The title uses the name that A and C log, not the shorter one from B, although B's block comes
  // first.
  EXPECT_EQ(bs[0].Titel, "3 Quellen teilen sich „Cam Link 4K“");
  ASSERT_EQ(bs[0].Eintraege.size(), 2u);
  // The ID names the source to delete first and then the one to keep. A is kept because its 60
  // matches the canvas rate.
  EXPECT_EQ(bs[0].Eintraege[0].ID, "B::A");
  EXPECT_EQ(bs[0].Eintraege[0].Text, "„B“ (30 Bilder/s) löschen, überall „A“ (60 Bilder/s) verwenden");
  EXPECT_EQ(bs[0].Eintraege[1].Text, "„C“ ( Bilder/s) löschen, überall „A“ (60 Bilder/s) verwenden");
}

TEST_F(TonUndQuellen, NetzQuelleOhneSignal) {
  // Twenty failed attempts put an address on the list, nineteen do not. Neunzehn therefore appears
  // just once below, for being hidden and not for its failures.
  std::string log;
  for (int i = 0; i < 20; ++i) log += "MP: Failed to open media: 'rtmp://a/live?key=geheim'\n";
  for (int i = 0; i < 20; ++i) log += "MP: Failed to open media: '?nur'\n";
  for (int i = 0; i < 19; ++i) log += "MP: Failed to open media: 'srt://neunzehn'\n";
  // Both hidden sources keep connecting in the background and are listed. Unbenutzt is in no scene
  // and gets no entry.
  std::string sammlung = R"({"sources":[
      {"name":"S","id":"scene","settings":{"items":[{"name":"Versteckt","visible":false},{"name":"Neunzehn","visible":false}]}},
      {"name":"Versteckt","id":"ffmpeg_source","settings":{"is_local_file":false,"input":"srt://x"}},
      {"name":"Neunzehn","id":"ffmpeg_source","settings":{"is_local_file":false,"input":"srt://neunzehn"}},
      {"name":"Unbenutzt","id":"ffmpeg_source","settings":{"is_local_file":false,"input":"srt://u"}}]})";
  auto bs = pruefeNetzQuelleOhneSignal(kontext(log, sammlung));
  ASSERT_EQ(bs.size(), 1u);
  // What follows the "?" is replaced by dots. In "?nur" nothing stands before it, so the text is
  // shown whole. Byte order puts "?" before "r", and both before the German quote.
  EXPECT_EQ(texte(bs[0]), (std::vector<std::string>{"?nur: 20 Fehlversuche", "rtmp://a/live?…: 20 Fehlversuche",
                                                    "„Neunzehn“ ist ausgeblendet, verbindet sich aber im Hintergrund weiter",
                                                    "„Versteckt“ ist ausgeblendet, verbindet sich aber im Hintergrund weiter"}));
  // The ID keeps the address exactly as logged, while the text and the hint show the shortened
  // form.
  EXPECT_EQ(bs[0].Eintraege[1].ID, "rtmp://a/live?key=geheim");
  EXPECT_EQ(bs[0].Eintraege[1].Hinweis, "rtmp://a/live?…");
  // Goes through all entries, so the part after the "?" cannot turn up in another line of the
  // finding either.
  for (const auto& e : bs[0].Eintraege) EXPECT_EQ(e.Text.find("geheim"), std::string::npos);
}

}  // namespace
}  // namespace quorva::analyse
