// The repair engine on a copy of a whole OBS configuration folder: the
// sequence of steps, the progress lines, the saved files, backups, failures
// and what is recorded as fixed.
#include "reparatur/beheben.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/ini.h"
#include "obs/prozess.h"
#include "obs/sammlung.h"
#include "obs/sicherung.h"
#include "reparatur/reparatur_hilfe.h"
#include "shell/app.h"
#include "windows/pruefungen_pc.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using analyse::Wahl;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;
using quorva::test::leseAlles;
using namespace quorva::reparatur::test;

// Hands lists of ticked findings to the repair engine and then reads the collection, ini files,
// backups and stamps back from disk. Closing OBS, running PC tools and examining the set-up go
// through process-wide hooks, which SetUp or a single test replaces and TearDown restores, so
// these tests must not run side by side in one process. Environment variables point the engine at
// a temporary folder for its OBS set-up and backups. A parameterised group covers steps that
// change nothing, and the end checks the table of change kinds and the HTTP route.
const std::string netz = "srt://127.0.0.1:9000?mode=listener";
// An entry ID made of parts joined by "::": the prefix, the camera source, the Windows device id
// and the device's name. The device id is what ends up as device_id in the audio source the repair
// adds, so the ID must match the fixture's finding exactly.
const std::string wasapi =
    "wasapi::Cam::{0.0.1.00000000}.{5a1c7e2b-0000-4000-8000-000000000002}::Digital Audio Interface (Cam Link 4K)";

// One progress callback. The kinds seen here are "laeuft" for work that has begun, and "ok",
// "warn" and "fehler" for outcomes. The defaulted comparison lets tests compare and search for
// whole messages.
struct Meldung {
  std::string art, text;
  bool operator==(const Meldung&) const = default;
};

class Beheben : public ::testing::Test {
 protected:
  // The folder is copied before FindeOBSIn runs, because rec takes its collection, profile, ini
  // and log paths from what lies there. The ASSERT ends SetUp early if that fails, and gtest then
  // skips the test body.
  void SetUp() override {
    setzeSpracheWert("de");
    fs::copy(fixturePfad("ordner"), ordner(), fs::copy_options::recursive);
    auto o = obs::FindeOBSIn(ordner());
    ASSERT_TRUE(o) << o.error().text;
    rec = *o;
    // Never the real OBS of this machine: a stand-in that is not running.
    obsLaeuft = [this] { return laeuft; };
    // Counts the call first, so even a failing close shows in geschlossen. An error leaves laeuft
    // as it was; otherwise OBS counts as closed, and the answer is true only if it was running and
    // had to be forced. With laeuft false and erzwungen true the answer is still false.
    obsSchliessen = [this]() -> Ergebnis<bool> {
      ++geschlossen;
      if (!schliessFehler.empty()) return fehler(schliessFehler);
      bool war = laeuft;
      laeuft = false;
      return war && erzwungen;
    };
    // Never this PC's real PowerShell or powercfg: the direct PC fixes are recorded.
    windows::systemLaeufer = [this](const plattform::Befehl& b, std::chrono::milliseconds) -> Ergebnis<plattform::Ausgabe> {
      pcBefehle.push_back(b);
      // A nonzero pcCode also fills the error output, with a Windows line end that must not show
      // up in the reported line.
      return plattform::Ausgabe{pcCode, "", pcCode ? "Zugriff verweigert\r\n" : ""};
    };
  }
  // The hooks are global and their lambdas capture this fixture, so leaving them in place would
  // let a later test call into a destroyed object. untersuchung is reset here too, although only
  // single tests replace it.
  void TearDown() override {
    windows::systemLaeufer = alterLaeufer;
    untersuchung = analyse::Untersuche;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
  }

  std::string ordner() const { return t / "obs"; }
  std::string sammlungPfad() const { return ordner() + "/basic/scenes/Reparatur.json"; }

  // Messages are appended and not cleared, so a test that calls this twice sees the lines of both
  // runs in meldungen.
  BehebenAntwort behebe(const std::vector<Wahl>& w) {
    return Behebe(rec, nullptr, w, [this](const std::string& a, const std::string& s) { meldungen.push_back({a, s}); });
  }
  // Reads the file from disk, not the engine's copy in memory, so it proves what was really
  // written. If reading fails, the test is marked failed and an empty collection comes back, in
  // which quelle finds nothing.
  obs::Sammlung gespeichert() {
    auto s = obs::LeseSammlung(sammlungPfad());
    EXPECT_TRUE(s);
    return s ? std::move(*s) : obs::Sammlung{};
  }
  // "?" means the file could not be read. That keeps it apart from "", which tests expect for a
  // key that is not set.
  std::string wert(const std::string& datei, const char* abschnitt, const char* schluessel) {
    auto i = obs::LeseIni(datei);
    return i ? i->Wert(abschnitt, schluessel) : "?";
  }
  // Every result line reached the progress callback exactly once, marks removed.
  void jedeZeileGemeldet(const BehebenErgebnis& e) {
    std::map<std::string, int> gemeldet;
    // Lines of kind "laeuft" only announce work and have no counterpart among the result lines, so
    // they are left out of the count.
    for (const auto& m : meldungen)
      if (m.art != "laeuft") ++gemeldet[m.text];
    for (const auto& z : e.Schritte) {
      // The mark takes several bytes in UTF-8, so its length is measured, not written as 2. "✗
      // „Cam“ nicht gefunden" is looked up as "„Cam“ nicht gefunden"; a line never reported counts
      // 0, and one reported twice counts 2, and both fail.
      std::string ohne = z.starts_with("✗ ") ? z.substr(std::string("✗ ").size()) : z;
      EXPECT_EQ(gemeldet[ohne], 1) << z;
    }
  }

  // Must stay the first member: the guards below build their paths from it, and members are
  // destroyed in reverse order, so the folder outlives them.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  // System facts come from a fixture, so the findings do not depend on the PC the test runs on.
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  obs::OBS rec;
  std::vector<Meldung> meldungen;
  bool laeuft = false, erzwungen = false;
  windows::Laeufer alterLaeufer = windows::systemLaeufer;
  std::vector<plattform::Befehl> pcBefehle;
  int pcCode = 0;
  int geschlossen = 0;
  std::string schliessFehler;
};

// A second device shared by two sources: the log gets its blocks, so the
// examination finds a second "geraet_doppelt" finding.
void haengeZweitesGeraetAn(const obs::OBS& rec) {
  std::string log = leseAlles(rec.LogPfad);
  // Both blocks name the same device and path and differ only in source and frame rate, which is
  // what makes the two sources share one device.
  for (auto [name, fps] : {std::pair{"Hintergrund", "60.00"}, {"Altes Bild", "30.00"}})
    log += std::string("10:00:02.000: [DShow Device: '") + name + "'] settings updated: \n10:00:02.000: \tvideo device: HD60\n" +
           "10:00:02.000: \tvideo path: \\\\?\\usb#hd60\n10:00:02.000: \tfps: " + fps + " (interval: 1)\n";
  // Binary mode keeps the "\n" line ends as they were read; text mode on Windows would turn them
  // into "\r\n".
  std::ofstream(rec.LogPfad, std::ios::binary | std::ios::trunc) << log;
}

// Returns the first source of that name, or nullptr. Scenes are found the same way, as they are
// stored among the sources. The pointer leads into s, so the collection must outlive it.
const Json* quelle(const obs::Sammlung& s, std::string_view name) {
  for (const Json* q : s.Quellen())
    if (obs::text((*q)["name"]) == name) return q;
  return nullptr;
}

// Guards the fixture itself. If a finding vanished from it, the repair tests would fail with less
// obvious messages, such as "Nichts ausgewählt.".
TEST_F(Beheben, DieFixtureZeigtDieErwartetenBefunde) {
  auto u = analyse::Untersuche(rec, nullptr);
  ASSERT_TRUE(u) << u.error().text;
  std::map<std::string, const analyse::Befund*> ids;
  // Findings may share an ID, in which case the last one wins here. The pointers lead into
  // u->first, which must not change while they are used.
  for (const auto& b : u->first) ids[b.ID] = &b;
  for (const char* id : {"geraet_doppelt", "netzquelle_ohne_signal", "tote_quellen", "datei_fehlt", "kamera_ton_aus",
                         "tonpuffer", "tonpuffer_begrenzen", "abtastrate", "neustart_beim_wechsel"})
    EXPECT_TRUE(ids.contains(id)) << id;
  // Needed before the lookup below: operator[] on a missing ID would insert a null pointer, which
  // is then dereferenced.
  ASSERT_TRUE(ids.contains("kamera_ton_aus"));
  bool mitWasapi = false;
  for (const auto& e : ids["kamera_ton_aus"]->Eintraege) mitWasapi = mitWasapi || e.ID == wasapi;
  EXPECT_TRUE(mitWasapi);
  ASSERT_TRUE(ids.contains("geraet_doppelt"));
  // The order inside the ID matters: the first name is the source that goes, the second the one
  // that stays.
  EXPECT_EQ(ids["geraet_doppelt"]->Eintraege.at(0).ID, "Cam 2::Cam");
}

// Ticks nearly everything at once, since the jobs touch the same collection and must not undo each
// other. Seven choices lead to six fixed findings, because "tonpuffer" cannot be fixed.
TEST_F(Beheben, GanzerAblauf) {
  auto a = behebe({{"geraet_doppelt", {"Cam 2::Cam"}},
                   {"netzquelle_ohne_signal", {netz}},
                   {"tote_quellen", {"Altes Bild", "Cam Ton", "nicht im Befund"}},
                   {"kamera_ton_aus", {wasapi}},
                   {"abtastrate", {}},
                   {"tonpuffer_begrenzen", {}},
                   {"tonpuffer", {}}});  // not fixable: skipped
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  const auto& e = *a.ergebnis;
  EXPECT_EQ(e.Behoben, 6);
  EXPECT_LT(e.Vorher, e.Nachher);

  // Closed (OBS was not running), backed up with the reason, then the jobs.
  ASSERT_GE(meldungen.size(), 3u);
  // The order is the rule here: OBS must be closed before the backup, and the backup must exist
  // before anything is changed.
  EXPECT_EQ(meldungen[0], (Meldung{"ok", "OBS ist zu"}));
  EXPECT_EQ(meldungen[1], (Meldung{"laeuft", "Sicherung deines kompletten OBS-Ordners wird erstellt …"}));
  EXPECT_TRUE(std::regex_match(meldungen[2].text, std::regex(R"(Sicherung erstellt \(\d+ MB\))"))) << meldungen[2].text;
  ASSERT_TRUE(fs::exists(e.Sicherung));
  // One run makes one backup, however many jobs it has. Its reason is put together from the titles
  // of the findings, so the user can tell later why it was made.
  auto liste = obs::ListeSicherungen();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_TRUE(liste[0].Grund.starts_with("Vor dem Beheben: 2 Quellen teilen sich „Cam Link 4K“ · ")) << liste[0].Grund;
  EXPECT_EQ(meldungen.back(), (Meldung{"ok", "Alles gespeichert"}));
  jedeZeileGemeldet(e);
  // Three names were ticked, but "nicht im Befund" is not in the finding, so only "Altes Bild" and
  // "Cam Ton" count.
  EXPECT_EQ(std::count(e.Schritte.begin(), e.Schritte.end(), "2 Quellen gelöscht"), 1);

  // The collection: merged, silenced, cleaned up, audio through Windows.
  auto s = gespeichert();
  EXPECT_EQ(quelle(s, "Cam 2"), nullptr);
  EXPECT_EQ(quelle(s, "Altes Bild"), nullptr);
  EXPECT_EQ(quelle(s, "Cam Ton"), nullptr);
  // The audio source added for the wasapi tick. It is named "Cam Ton 2" even though the old "Cam
  // Ton" is deleted in the same run.
  const Json* ton = quelle(s, "Cam Ton 2");
  ASSERT_NE(ton, nullptr);
  EXPECT_EQ(obs::einstellungen(*ton)["device_id"].text(), "{0.0.1.00000000}.{5a1c7e2b-0000-4000-8000-000000000002}");
  EXPECT_TRUE(obs::einstellungen(*quelle(s, "Cam"))["use_custom_audio_device"].wahr());
  EXPECT_TRUE(obs::einstellungen(*quelle(s, "Handy"))["close_when_inactive"].wahr());
  for (const char* szene : {"Szene 1", "Szene 2", "Szene 3"}) {
    std::set<long long> ids;
    int mitTon = 0;
    // Item ids must be unique within a scene, also after "Cam 2" was merged into "Cam" and the
    // audio item was added. No item may still name the merged source, which no longer exists.
    for (const auto& i : obs::einstellungen(*quelle(s, szene))["items"].elemente()) {
      EXPECT_TRUE(ids.insert(i["id"].alsInt()).second) << szene;
      EXPECT_NE(obs::text(i["name"]), "Cam 2");
      if (obs::text(i["name"]) == "Handy") {
        EXPECT_FALSE(i["visible"].wahr());
      }
      // Adds 1 for each match, so the check below catches both a missing audio item and one added
      // twice.
      mitTon += obs::text(i["name"]) == "Cam Ton 2";
    }
    EXPECT_EQ(mitTon, 1) << szene;
    // OBS numbers new items from id_counter. If it lagged behind the largest id in use, the next
    // item the user adds could get an id that is already taken.
    EXPECT_GE(obs::einstellungen(*quelle(s, szene))["id_counter"].alsInt(), *ids.rbegin()) << szene;
  }
  // Untouched numbers keep their written form.
  EXPECT_NE(s.roh.find("\"y\": 1e3"), std::string::npos);

  EXPECT_EQ(wert(rec.ProfilPfad, "Audio", "SampleRate"), "48000");
  EXPECT_EQ(wert(rec.IniPfad, "Audio", "LowLatencyAudioBuffering"), "true");
  EXPECT_EQ(wert(rec.IniPfad, "Audio", "MonitoringDeviceId"), "default");

  // The stamps hold the six findings that were worked on.
  auto behoben = analyse::leseBehoben();
  for (const char* id : {"geraet_doppelt", "netzquelle_ohne_signal", "tote_quellen", "kamera_ton_aus", "abtastrate",
                         "tonpuffer_begrenzen"})
    EXPECT_TRUE(behoben.contains(id)) << id;
}

TEST_F(Beheben, LaufendesOBSWirdGeschlossenErzwungenMitHinweis) {
  laeuft = erzwungen = true;
  auto a = behebe({{"abtastrate", {}}});
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(geschlossen, 1);
  EXPECT_EQ(meldungen.at(0), (Meldung{"laeuft", "OBS wird geschlossen …"}));
  EXPECT_EQ(meldungen.at(1), (Meldung{"warn", "OBS reagierte nicht und wurde beendet"}));
  ASSERT_GE(a.ergebnis->Schritte.size(), 2u);
  // The result line is longer than the progress line for the same event, so the one-to-one check
  // of jedeZeileGemeldet would not hold in this test. The note comes before the first change.
  EXPECT_TRUE(a.ergebnis->Schritte[0].starts_with("OBS reagierte nicht auf „Schließen“ und wurde deshalb beendet."));
  EXPECT_EQ(a.ergebnis->Schritte[1], "Profil: SampleRate = 48000");
}

TEST_F(Beheben, SchliessFehlerAendertNichts) {
  laeuft = true;
  schliessFehler = "OBS ließ sich nicht beenden";
  std::string profil = leseAlles(rec.ProfilPfad);
  auto a = behebe({{"abtastrate", {}}});
  EXPECT_FALSE(a.ergebnis);
  ASSERT_TRUE(a.fehler);
  EXPECT_EQ(a.fehler->text, schliessFehler);
  EXPECT_EQ(meldungen.back(), (Meldung{"fehler", schliessFehler}));
  EXPECT_EQ(leseAlles(rec.ProfilPfad), profil);
  // Closing comes before the backup, so a failed close leaves no zip behind either.
  EXPECT_TRUE(obs::ListeSicherungen().empty());
}

TEST_F(Beheben, OptionAusUndKameraTonAus) {
  // The language is a process-wide setting. It has to be English only while the result lines are
  // built, and is set back right after the run, before any ASSERT can leave the test.
  setzeSpracheWert("en");
  auto a = behebe({{"neustart_beim_wechsel", {"Cam::deactivate_when_not_showing"}}, {"kamera_ton_aus", {"Cam"}}});
  setzeSpracheWert("de");
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  EXPECT_EQ(z, (std::vector<std::string>{
                   "„Cam“: Camera: “Deactivate when not showing” (camera restarts every time) → off",  // one format in both languages
                   "Audio of “Cam” turned off (picture stays)"}));
  auto s = gespeichert();
  const Json& cam = obs::einstellungen(*quelle(s, "Cam"));
  // The option must be written as an explicit false. A removed key would also read as false with
  // wahr(), so the type is checked first.
  EXPECT_TRUE(cam["deactivate_when_not_showing"].istBool());
  EXPECT_FALSE(cam["deactivate_when_not_showing"].wahr());
  EXPECT_TRUE(cam["use_custom_audio_device"].wahr());
  // Turning camera audio off means a custom audio device with an empty id; the flag alone would
  // not show that.
  EXPECT_EQ(cam["audio_device_id"].text(), "");
  // Cam 2 was not ticked: its option stays on and no audio input was added.
  EXPECT_TRUE(obs::einstellungen(*quelle(s, "Cam 2"))["deactivate_when_not_showing"].wahr());
  EXPECT_EQ(quelle(s, "Cam Ton 2"), nullptr);
  // Two of the restart finding's entries were left unticked: it still counts.
  EXPECT_LT(a.ergebnis->Nachher, 100);
}

TEST_F(Beheben, NichtsAusgewaehlt) {
  // Three ways to end up with no job: no choice at all, an ID no finding has, and a finding that
  // cannot be fixed.
  for (const auto& w : std::vector<std::vector<Wahl>>{{}, {{"gibt_es_nicht", {}}}, {{"tonpuffer", {}}}}) {
    auto a = behebe(w);
    EXPECT_FALSE(a.ergebnis);
    ASSERT_TRUE(a.fehler);
    EXPECT_EQ(a.fehler->text, "Nichts ausgewählt.");
  }
  // Still empty after all three runs: the choice is checked before OBS is closed or anything is
  // reported.
  EXPECT_TRUE(meldungen.empty());
  EXPECT_TRUE(obs::ListeSicherungen().empty());
}

TEST_F(Beheben, SpeicherFehlerLaesstSicherungUndStempeltNichts) {
  // A folder where the safe write puts its temporary file: the save fails.
  fs::create_directories(sammlungPfad() + ".rirevedud.tmp/x");
  std::string vorher = leseAlles(sammlungPfad());
  auto a = behebe({{"abtastrate", {}}, {"tote_quellen", {"Altes Bild"}}, {"tonpuffer_begrenzen", {}}});
  ASSERT_TRUE(a.fehler);
  EXPECT_TRUE(a.fehler->text.starts_with("Szenensammlung konnte nicht gespeichert werden (Sicherung liegt bereit): "))
      << a.fehler->text;
  // Error and result are both set here, since the user still needs the path of the backup that was
  // made before the save failed.
  ASSERT_TRUE(a.ergebnis);
  EXPECT_TRUE(fs::exists(a.ergebnis->Sicherung));
  EXPECT_EQ(leseAlles(sammlungPfad()), vorher);
  // Profile and global settings come after the collection: not saved either.
  EXPECT_EQ(wert(rec.ProfilPfad, "Audio", "SampleRate"), "44100");
  // "" shows that the ini is still readable and the key was not written.
  EXPECT_EQ(wert(rec.IniPfad, "Audio", "LowLatencyAudioBuffering"), "");
  // Nothing is stamped, not even jobs whose files were never reached: a stamp would hide a finding
  // that still exists.
  EXPECT_TRUE(analyse::leseBehoben().empty());
  jedeZeileGemeldet(*a.ergebnis);
}

TEST_F(Beheben, SicherungsFehlerAendertNichts) {
  // "datei" is a plain file, so no folder can be created below it and the backup must fail. The
  // guard on the next line overrides the path set by the fixture.
  t.schreibe("datei", "x");
  SetzeUmgebung kaputt{"RIREVEDUD_SICHERUNGEN", t / "datei/Sicherungen"};
  std::string sammlung = leseAlles(sammlungPfad()), profil = leseAlles(rec.ProfilPfad);
  auto a = behebe({{"abtastrate", {}}, {"tote_quellen", {"Altes Bild"}}});
  EXPECT_FALSE(a.ergebnis);
  ASSERT_TRUE(a.fehler);
  EXPECT_TRUE(a.fehler->text.starts_with("Sicherung fehlgeschlagen, es wurde nichts geändert: ")) << a.fehler->text;
  // The error has to carry a cause after the colon, while the progress line checked next holds
  // only the sentence without it.
  EXPECT_GT(a.fehler->text.size(), std::string("Sicherung fehlgeschlagen, es wurde nichts geändert: ").size());
  EXPECT_EQ(meldungen.back(), (Meldung{"fehler", "Sicherung fehlgeschlagen, es wurde nichts geändert"}));
  EXPECT_EQ(leseAlles(sammlungPfad()), sammlung);
  EXPECT_EQ(leseAlles(rec.ProfilPfad), profil);
  EXPECT_TRUE(analyse::leseBehoben().empty());
}

// Two devices each shared by two sources: one finding per device under one
// ID. The ticks of one choice reach both.
TEST_F(Beheben, GleicheIdMehrererBefundeVerliertKeinenHaken) {
  haengeZweitesGeraetAn(rec);
  auto a = behebe({{"geraet_doppelt", {"Cam 2::Cam", "Altes Bild::Hintergrund"}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  // Counts findings, not choices: one choice fixes two findings here.
  EXPECT_EQ(a.ergebnis->Behoben, 2);
  auto s = gespeichert();
  EXPECT_EQ(quelle(s, "Cam 2"), nullptr);
  EXPECT_EQ(quelle(s, "Altes Bild"), nullptr);
  EXPECT_NE(quelle(s, "Hintergrund"), nullptr);
}

// A refused step ("✗ ") is reported as a failure and its finding is not
// stamped as fixed; the other finding is.
TEST_F(Beheben, FehlgeschlagenerSchrittWirdNichtGestempelt) {
  // Runs the real examination and adds two findings whose steps must fail, so "abtastrate" is
  // still found and can succeed beside them.
  untersuchung = [](obs::OBS o, analyse::RegelnZeiger r) {
    auto u = analyse::Untersuche(o, r);
    if (!u) return u;
    analyse::Befund b;
    b.ID = "geraet_fehlt";
    b.Titel = "Gerät";
    b.Behebbar = true;
    // The second half of the ID names the source to keep. It does not exist, so the merge must
    // refuse and leave "Cam" alone.
    b.Eintraege = {{"Cam::Gibt es nicht", "x", "", true}};
    b.Aenderungen = {{.Art = "geraet_zusammenlegen"}};
    analyse::Befund spaeter;
    spaeter.ID = "obs_alt";
    spaeter.Titel = "OBS zurücksetzen";
    spaeter.Behebbar = true;
    // Not an https link: the rollback refuses it without opening anything.
    spaeter.Aenderungen = {{.Art = "obs_zurueck", .Wert = "http://example.invalid/obs.exe"}};
    u->first.push_back(b);
    u->first.push_back(spaeter);
    return u;
  };
  auto a = behebe({{"geraet_fehlt", {"Cam::Gibt es nicht"}}, {"obs_alt", {}}, {"abtastrate", {}}});
  // A refused step does not fail the run; it shows only in the result lines and in the missing
  // stamp.
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  EXPECT_NE(std::find(z.begin(), z.end(), "✗ „Gibt es nicht“ nicht gefunden"), z.end());
  EXPECT_NE(std::find(z.begin(), z.end(), "✗ Kein gültiger Download-Link für OBS"), z.end());
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(), Meldung{"fehler", "„Gibt es nicht“ nicht gefunden"}),
            meldungen.end());
  auto behoben = analyse::leseBehoben();
  EXPECT_FALSE(behoben.contains("geraet_fehlt"));
  EXPECT_FALSE(behoben.contains("obs_alt"));
  EXPECT_TRUE(behoben.contains("abtastrate"));
  jedeZeileGemeldet(*a.ergebnis);
}

// Kinds that act on Windows only neither close OBS nor back up.
TEST_F(Beheben, WindowsArtenSchliessenOBSNicht) {
  untersuchung = [](obs::OBS o, analyse::RegelnZeiger r) {
    auto u = analyse::Untersuche(o, r);
    if (!u) return u;
    analyse::Befund b;
    b.ID = "nur_windows";
    b.Titel = "Windows";
    b.Behebbar = true;
    // Four kinds that do not touch OBS's files. A single one that did would bring back the closing
    // and the backup for the whole run.
    b.Aenderungen = {{.Art = "system_gamedvr"}, {.Art = "stoerer"}, {.Art = "win_hags"}, {.Art = "abstuerze_erledigt"}};
    u->first.push_back(b);
    return u;
  };
  auto a = behebe({{"nur_windows", {}}});
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  EXPECT_EQ(geschlossen, 0);
  for (const auto& m : meldungen) EXPECT_NE(m.text, "OBS ist zu");
  // "system_gamedvr" reports its line (through the recording runner),
  // "abstuerze_erledigt" answers that it is not available; "win_hags" outside
  // an internal build and "stoerer" with nothing ticked do nothing at all.
  ASSERT_EQ(a.ergebnis->Schritte.size(), 2u);
  EXPECT_EQ(a.ergebnis->Schritte[0], "Xbox-Game-Bar-Hintergrundaufnahme aus");
  EXPECT_EQ(pcBefehle.size(), 1u);
}

// The direct PC fixes change only Windows settings: OBS stays open (even
// when it runs), no backup zip is made, and each reports its line.
TEST_F(Beheben, PCArtenLassenOBSOffenOhneSicherung) {
  // OBS counts as running, so a close by mistake would show twice: geschlossen would rise and
  // laeuft would turn false.
  laeuft = true;
  auto a = behebe({{"gamedvr", {}}, {"energieplan", {}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Sicherung, "");
  EXPECT_TRUE(obs::ListeSicherungen().empty());
  EXPECT_EQ(geschlossen, 0);
  EXPECT_TRUE(laeuft);
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{"Xbox-Game-Bar-Hintergrundaufnahme aus", "Energiesparplan: Höchstleistung"}));
  // The commands come in the order of the choices. They were only recorded, so the machine's own
  // settings stay untouched.
  ASSERT_EQ(pcBefehle.size(), 2u);
  EXPECT_EQ(pcBefehle[0].programm, "powershell");
  EXPECT_EQ(pcBefehle[1].programm, "powercfg");
  for (const auto& m : meldungen) {
    EXPECT_NE(m.text, "OBS wird geschlossen …");
    EXPECT_NE(m.text, "OBS ist zu");
    EXPECT_NE(m.text, "Sicherung deines kompletten OBS-Ordners wird erstellt …");
    EXPECT_NE(m.text, "Änderungen werden gespeichert …");
  }
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(), Meldung{"ok", "Energiesparplan: Höchstleistung"}),
            meldungen.end());
  auto behoben = analyse::leseBehoben();
  EXPECT_TRUE(behoben.contains("gamedvr"));
  EXPECT_TRUE(behoben.contains("energieplan"));
  jedeZeileGemeldet(*a.ergebnis);
}

// A failed tool is a "✗" line with its output, and the finding is not stamped.
TEST_F(Beheben, PCArtFehlgeschlagen) {
  // The runner now answers with code 1 and "Zugriff verweigert\r\n". The expected line ends
  // without the line break, so the output has to be trimmed.
  pcCode = 1;
  auto a = behebe({{"gamedvr", {}}});
  ASSERT_TRUE(a.ergebnis);
  EXPECT_EQ(a.ergebnis->Schritte, (std::vector<std::string>{"✗ Xbox-Game-Bar-Hintergrundaufnahme aus: Zugriff verweigert"}));
  EXPECT_NE(std::find(meldungen.begin(), meldungen.end(),
                      Meldung{"fehler", "Xbox-Game-Bar-Hintergrundaufnahme aus: Zugriff verweigert"}),
            meldungen.end());
  EXPECT_FALSE(analyse::leseBehoben().contains("gamedvr"));
  EXPECT_EQ(geschlossen, 0);
  EXPECT_TRUE(obs::ListeSicherungen().empty());
}

// A step that finds nothing to change says so with a "✗ " line and its
// finding is not recorded as fixed: the files changed while OBS closed (a
// settings file that cannot be read again, a source renamed meanwhile), a
// tick that names nothing the re-examination found, a kind that does nothing.
struct StillerFall {
  // One case: the choice to make, the finding that must stay unstamped and the line that must
  // appear. The last two members have defaults, so a case can leave them out.
  std::string name;
  std::vector<Wahl> wahl;
  std::string id;     // not stamped
  std::string zeile;  // among the result lines
  std::function<void(const obs::OBS&)> beimSchliessen = {};
  std::vector<analyse::Befund> dazu = {};  // findings no check emits in this set-up
};

// The search goes on behind the inserted text, so a replacement that contains the old text is not
// replaced again. alt must not be empty, or the loop would never end.
void ersetzeIn(const std::string& datei, const std::string& alt, const std::string& neu) {
  std::string text = leseAlles(datei);
  for (auto p = text.find(alt); p != std::string::npos; p = text.find(alt, p + neu.size())) text.replace(p, alt.size(), neu);
  std::ofstream(zuPfad(datei), std::ios::binary | std::ios::trunc) << text;
}
// The closing quote is part of the pattern, so renaming "Cam" leaves "Cam 2" and "Cam Ton" alone.
// Scene items carry the same key and are renamed too, which keeps the collection consistent. It
// relies on the file having one space after the colon.
void benenneUm(const obs::OBS& o, const std::string& alt, const std::string& neu) {
  ersetzeIn(o.SammlungPfad, "\"name\": \"" + alt + "\"", "\"name\": \"" + neu + "\"");
}
// Behebbar has to be true, since the engine skips findings that cannot be fixed before it reaches
// their steps.
analyse::Befund befund(std::string id, std::vector<analyse::Aenderung> aenderungen, std::vector<analyse::Eintrag> e = {}) {
  analyse::Befund b;
  b.ID = std::move(id);
  b.Titel = "Test";
  b.Behebbar = true;
  b.Aenderungen = std::move(aenderungen);
  b.Eintraege = std::move(e);
  return b;
}

// gtest finds this by argument lookup and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const StillerFall& f, std::ostream* os) { *os << f.name; }

const std::string nichtsZuAendern = "✗ Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.";

// Beheben already derives from testing::Test, so only the parameter interface is added; a second
// Test base would be ambiguous.
class StillerSchritt : public Beheben, public ::testing::WithParamInterface<StillerFall> {};

TEST_P(StillerSchritt, WirdGemeldetUndNichtGestempelt) {
  const StillerFall& f = GetParam();
  if (f.beimSchliessen) {
    // Behebe examines first and closes afterwards, so a change made here hits files whose findings
    // were already chosen. false reports a close without force.
    obsSchliessen = [&f, this]() -> Ergebnis<bool> {
      f.beimSchliessen(rec);
      return false;
    };
  }
  if (!f.dazu.empty()) {
    untersuchung = [&f](obs::OBS o, analyse::RegelnZeiger r) {
      auto u = analyse::Untersuche(o, r);
      if (u) u->first.insert(u->first.end(), f.dazu.begin(), f.dazu.end());
      return u;
    };
  }
  // A job that does work beside it is still stamped.
  const std::string neben = f.id == "tonpuffer_begrenzen" ? "abtastrate" : "tonpuffer_begrenzen";
  // The neighbour job works on another file than the case under test. When the profile is removed,
  // "tonpuffer_begrenzen" still writes the global ini; when that ini is removed, "abtastrate"
  // still writes the profile.
  auto wahl = f.wahl;
  wahl.push_back({neben, {}});
  auto a = behebe(wahl);
  ASSERT_TRUE(a.ergebnis);
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  const auto& z = a.ergebnis->Schritte;
  EXPECT_NE(std::find(z.begin(), z.end(), f.zeile), z.end()) << ::testing::PrintToString(z);
  // A run that removed no source must not claim a deletion either.
  for (const auto& zeile : z) EXPECT_FALSE(zeile.ends_with("gelöscht") && f.id == "tote_quellen") << zeile;
  auto behoben = analyse::leseBehoben();
  // A stamp can be kept under the bare ID or under the ID with "::" and more behind it, so both
  // forms are ruled out.
  for (const auto& [k, t] : behoben) EXPECT_FALSE(k == f.id || k.starts_with(f.id + "::")) << k;
  EXPECT_TRUE(behoben.contains(neben));
  jedeZeileGemeldet(*a.ergebnis);
}

// The first eight cases change files while OBS closes, "HakenTrifftNichts" ticks an entry that
// does not exist, and the last five inject a finding of their own. "KeinAbsturzAngehakt" differs
// from the rest: its line has no "✗ ", yet the finding must stay unstamped because zero entries
// were handled. The names become part of the test names, so they must be unique and contain no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Beheben, StillerSchritt,
    ::testing::Values(
        StillerFall{"ProfilNichtLesbar", {{"abtastrate", {}}}, "abtastrate", nichtsZuAendern,
                    [](const obs::OBS& o) { fs::remove(zuPfad(o.ProfilPfad)); }},
        StillerFall{"GlobalNichtLesbar", {{"tonpuffer_begrenzen", {}}}, "tonpuffer_begrenzen", nichtsZuAendern,
                    [](const obs::OBS& o) { fs::remove(zuPfad(o.IniPfad)); }},
        StillerFall{"KameraUmbenanntTonAus", {{"kamera_ton_aus", {"Cam"}}}, "kamera_ton_aus", "✗ „Cam“ nicht gefunden",
                    [](const obs::OBS& o) { benenneUm(o, "Cam", "Kamera"); }},
        StillerFall{"KameraUmbenanntTonUeberWindows", {{"kamera_ton_aus", {wasapi}}}, "kamera_ton_aus",
                    "✗ „Cam“ nicht gefunden", [](const obs::OBS& o) { benenneUm(o, "Cam", "Kamera"); }},
        StillerFall{"KameraUmbenanntOption", {{"neustart_beim_wechsel", {"Cam::deactivate_when_not_showing"}}},
                    "neustart_beim_wechsel", "✗ „Cam“ nicht gefunden",
                    [](const obs::OBS& o) { benenneUm(o, "Cam", "Kamera"); }},
        StillerFall{"NetzquelleGeaendert", {{"netzquelle_ohne_signal", {netz}}}, "netzquelle_ohne_signal",
                    "✗ „srt://127.0.0.1:9000?…“ nicht gefunden",
                    [](const obs::OBS& o) { ersetzeIn(o.SammlungPfad, netz, "srt://127.0.0.1:9001"); }},
        StillerFall{"QuelleUmbenanntEntfernen", {{"tote_quellen", {"Altes Bild"}}}, "tote_quellen",
                    "✗ „Altes Bild“ nicht gefunden", [](const obs::OBS& o) { benenneUm(o, "Altes Bild", "Neues Bild"); }},
        StillerFall{"QuelleUmbenanntZusammenlegen", {{"geraet_doppelt", {"Cam 2::Cam"}}}, "geraet_doppelt",
                    "✗ „Cam 2“ nicht gefunden", [](const obs::OBS& o) { benenneUm(o, "Cam 2", "Cam B"); }},
        StillerFall{"HakenTrifftNichts", {{"tote_quellen", {"gibt es nicht"}}}, "tote_quellen", nichtsZuAendern},
        StillerFall{"FilterWeg",
                    {{"filter_test", {"Cam"}}},
                    "filter_test",
                    "✗ „Cam“ nicht gefunden",
                    {},
                    {befund("filter_test", {{.Art = "filter_ersetzen", .FilterTyp = "nvidia_audiofx_filter"}},
                            {{"Cam", "x", "", true}})}},
        StillerFall{"UnbekannteArt", {{"art_test", {}}}, "art_test", nichtsZuAendern, {},
                    {befund("art_test", {{.Art = "gibt_es_nicht"}})}},
        StillerFall{"OhneAenderungen", {{"leer_test", {}}}, "leer_test", nichtsZuAendern, {}, {befund("leer_test", {})}},
        StillerFall{"BitrateAusserhalb", {{"bitrate_test", {}}}, "bitrate_test", nichtsZuAendern, {},
                    {befund("bitrate_test", {{.Art = "stream_bitrate_json", .Wert = "999"}})}},
        StillerFall{"KeinAbsturzAngehakt", {{"abs_test", {}}}, "abs_test", "0 Abstürze als erledigt markiert", {},
                    {befund("abs_test", {{.Art = "abstuerze_erledigt"}}, {{"abs::a.txt", "x", "", true}})}}),
    [](const ::testing::TestParamInfo<StillerFall>& i) { return i.param.name; });

// Two devices each shared by two sources: one finding per device under one
// ID. Fixing one of them leaves the other showing, not waiting for a restart.
TEST_F(Beheben, GleicheIdNurDerBehobeneWartet) {
  // Stamps count against the log's start: a log long before any clock.
  fs::rename(zuPfad(rec.LogPfad), zuPfad(ordner() + "/logs/2020-01-01 10-00-00.txt"));
  // The log was just renamed, so rec is looked up again; its old LogPfad no longer exists, and the
  // next line appends to the log.
  rec = *obs::FindeOBSIn(ordner());
  haengeZweitesGeraetAn(rec);
  // Examines the set-up afresh and tells whether the finding for one device is shown as waiting
  // for a restart. If none fits, the test is marked failed and false is returned.
  auto wartend = [&](const std::string& eintrag) {
    auto u = analyse::Untersuche(rec, nullptr);
    EXPECT_TRUE(u);
    for (const auto& b : u->first) {
      if (b.ID != "geraet_doppelt") continue;
      // A waiting finding can come without entries, so the device is then recognised by its title:
      // "Cam Link" for "Cam 2::Cam", "HD60" for the other.
      bool seins = b.Eintraege.empty() ? b.Titel.find(eintrag == "Cam 2::Cam" ? "Cam Link" : "HD60") != std::string::npos
                                       : b.Eintraege[0].ID == eintrag;
      if (seins) return b.Titel.starts_with("Wartet auf OBS-Neustart: ");
    }
    ADD_FAILURE() << "no finding for " << eintrag;
    return false;
  };
  auto a = behebe({{"geraet_doppelt", {"Cam 2::Cam"}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  EXPECT_EQ(a.ergebnis->Behoben, 1);
  // A stamp under the bare ID would cover both devices. With only one of them fixed, the stamp has
  // to name that one more closely.
  EXPECT_FALSE(analyse::leseBehoben().contains("geraet_doppelt"));
  EXPECT_TRUE(wartend("Cam 2::Cam"));
  EXPECT_FALSE(wartend("Altes Bild::Hintergrund"));

  // Now the other one too: both wait.
  auto b = behebe({{"geraet_doppelt", {"Altes Bild::Hintergrund"}}});
  ASSERT_FALSE(b.fehler) << b.fehler->text;
  // The second repair must add its stamp without losing the first.
  EXPECT_TRUE(wartend("Cam 2::Cam"));
  EXPECT_TRUE(wartend("Altes Bild::Hintergrund"));
}

TEST(AenderungsArten, TabelleUndSchliessRegelStimmenUeberein) {
  auto arten = aenderungsArten();
  // Fails as soon as a kind is added or removed, a reminder to check its closing rule as well.
  EXPECT_EQ(arten.size(), 26u);
  for (auto art : arten) {
    // The rule is spelled out a second time, apart from the table, so a wrong entry in either
    // place shows up.
    bool regel = !art.starts_with("system_") && !art.starts_with("win_") && art != "stoerer" && art != "abstuerze_erledigt";
    EXPECT_EQ(schliesstOBS(art), regel) << art;
  }
  // An unknown kind counts as one that needs OBS closed, the cautious choice, as OBS may overwrite
  // its files while it runs.
  EXPECT_TRUE(schliesstOBS("gibt_es_nicht"));
  // Every kind the built checks emit has a row.
  for (const char* art : {"global", "profil", "dshow_ton_aus", "filter_ersetzen", "netzquelle_aus", "einstellung_aus",
                          "plugins_entfernen", "geraet_zusammenlegen", "quellen_entfernen"})
    EXPECT_NE(std::find(arten.begin(), arten.end(), art), arten.end()) << art;
  // The PC checks, on facts that make both fixable ones fire.
  analyse::Kontext k;
  k.System = windows::SystemInfo{};
  k.System->GameDVR = 1;
  // The check reads the plan from this line of text, so it has to look like the tool's own output.
  k.System->Energieplan = "Power Scheme GUID: a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)";
  std::vector<std::string> pcArten;
  for (auto p : {windows::pruefeGameDVR, windows::pruefeEnergieplan})
    for (const auto& b : p(k))
      for (const auto& a : b.Aenderungen) pcArten.push_back(a.Art);
  // The order follows the loop over the two checks, and each must yield exactly one change.
  EXPECT_EQ(pcArten, (std::vector<std::string>{"system_gamedvr", "system_energieplan"}));
  for (const auto& art : pcArten) {
    EXPECT_NE(std::find(arten.begin(), arten.end(), art), arten.end()) << art;
    EXPECT_FALSE(schliesstOBS(art)) << art;
  }
}

TEST_F(Beheben, RouteAntwortetMitErgebnisUndFortschritt) {
  auto neu = shell::NeueApp();
  ASSERT_TRUE(neu);
  auto& app = **neu;
  auto adresse = shell::Starte(app, "0");
  ASSERT_TRUE(adresse);
  // A leftover line from an earlier run. The route has to clear the progress before it starts,
  // which the check on the status answer below proves.
  app.melde("ok", "alter Lauf");
  int port = std::stoi(adresse->substr(adresse->rfind(':') + 1));
  httplib::Client c("127.0.0.1", port);
  // The route answers only after the whole repair, backup included, which can take longer than the
  // client's default timeout.
  c.set_read_timeout(60, 0);
  httplib::Headers h{{"X-Quorva", app.token}};
  auto r = c.Post("/api/beheben", h, R"([{"id":"abtastrate","eintraege":[]}])", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  auto j = leseJson(r->body);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["behoben"].alsInt(), 1);
  EXPECT_EQ((*j)["schritte"].elemente().at(0).text(), "Profil: SampleRate = 48000");
  EXPECT_FALSE((*j)["sicherung"].text().empty());
  auto stand = c.Get("/api/beheben-stand", h);
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand->body.find("alter Lauf"), std::string::npos);
  EXPECT_NE(stand->body.find("{\"art\":\"ok\",\"text\":\"Profil: SampleRate = 48000\"}"), std::string::npos) << stand->body;
  EXPECT_NE(stand->body.find("Alles gespeichert"), std::string::npos);
  // The server has to end before TearDown restores the hooks and the temporary folder goes away.
  shell::Stoppe(app);
}

}  // namespace
}  // namespace quorva::reparatur
