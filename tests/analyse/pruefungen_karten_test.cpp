// Capture cards and Camera Hub: which sources count, when the finding comes,
// its texts in both languages; and that no examination of a handed-in log
// or a viewed backup gives a finding from this PC's facts.
#include "analyse/pruefungen_karten.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "hilfe/kamera_sammlung.h"
#include "hilfe/umgebung.h"
#include "windows/stoerer.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;

// The entry ID expected further down is joined from this same constant, as "autostart::" + place +
// "::" + entry name, so the facts and the expected ID cannot drift apart.
const std::string hkcu = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using test::kamera::geraeteSammlung;

// Builds a context from sources and PC facts alone; the log and the profile stay unset. Each
// source is a pair of name and device id, which the shared helper turns into a collection.
Kontext kontext(std::vector<std::pair<std::string, std::string>> quellen, std::vector<std::string> prozesse,
                std::vector<windows::SystemInfo::Autostarteintrag> autostart = {}) {
  Kontext k;
  k.Sammlung = geraeteSammlung(quellen);
  // The facts must be engaged before the two arrow accesses below, because dereferencing an empty
  // optional is undefined behaviour. An empty process list therefore still means "facts are
  // known", which differs from having no facts.
  k.System = windows::SystemInfo{};
  k.System->Prozesse = std::move(prozesse);
  k.System->Autostart = std::move(autostart);
  return k;
}

TEST(CaptureKarten, WelcheQuellenZaehlen) {
  struct Fall {
    std::vector<std::pair<std::string, std::string>> quellen;
    std::vector<std::string> namen;
  } faelle[] = {
      {{{"Cam", "Cam Link 4K:\\\\?\\usb#vid_0fd9"}, {"Web", "Logitech BRIO"}}, {"Cam"}},
      {{{"A", "Elgato HD60 S+"}, {"B", "gruppe:x"}, {"gruppe:C", "GAME CAPTURE 4K60 PRO MK.2"}}, {"A", "C"}},
      // One of the vendor's own cameras, before or after: Camera Hub is needed.
      {{{"Cam", "Cam Link 4K"}, {"Face", "Elgato Facecam"}}, {}},
      {{{"Face", "Elgato Facecam Pro"}, {"Cam", "Cam Link 4K"}}, {}},
      {{{"V", "Elgato Virtual Camera"}, {"Cam", "Cam Link 4K"}}, {}},
      {{{"Web", "Logitech BRIO"}}, {}},
  };
  // The comparison covers order as well as content: in the second row "A" comes before "C", as in
  // the collection. That row also shows that a model name in capitals matches, and that "gruppe:C"
  // is reported as plain "C".
  for (const auto& f : faelle) EXPECT_EQ(captureKartenOhneElgatoKamera(geraeteSammlung(f.quellen)), f.namen);
  EXPECT_TRUE(captureKartenOhneElgatoKamera(std::nullopt).empty());
  // Only dshow sources count; a missing device id reads as empty.
  obs::Sammlung s = geraeteSammlung({{"Cam", "Cam Link 4K"}});
  // Changes the type of the one source in place. Its device id still names a capture card, so an
  // empty result can come from the type alone.
  s.Daten.finde("sources")->elemente()[0].setze("id", "ffmpeg_source");
  EXPECT_TRUE(captureKartenOhneElgatoKamera(s).empty());
  // The type is put back first, so that the next check depends on the emptied settings and not on
  // the foreign type.
  s.Daten.finde("sources")->elemente()[0].setze("id", "dshow_input");
  s.Daten.finde("sources")->elemente()[0].setze("settings", Json::objekt());
  EXPECT_TRUE(captureKartenOhneElgatoKamera(s).empty());
}

// Rows one and two hold a running process in two spellings, and both lead to the same "beenden"
// ID. Row three has no such process but an autostart entry, which gives the "autostart" ID
// instead. In row four neither is there, so no finding is expected.
TEST(CameraHub, WannDerBefundKommt) {
  struct Fall {
    std::vector<std::string> prozesse;
    std::vector<windows::SystemInfo::Autostarteintrag> autostart;
    std::vector<std::string> ids;
  } faelle[] = {
      {{"obs64", "CAMERAHUB"}, {}, {"beenden::Elgato Camera Hub"}},
      {{"Camera Hub"}, {}, {"beenden::Elgato Camera Hub"}},
      {{"obs64"},
       {{hkcu, "Elgato Camera Hub", "\"C:\\Program Files\\Elgato\\CameraHub\\Camera Hub.exe\" -autostart"},
        {hkcu, "Discord", "Discord.exe"}},
       {"autostart::" + hkcu + "::Elgato Camera Hub"}},
      {{"obs64"}, {{hkcu, "Discord", "Discord.exe"}}, {}},
  };
  for (const auto& f : faelle) {
    auto b = pruefeCameraHub(kontext({{"Cam", "Cam Link 4K"}}, f.prozesse, f.autostart));
    if (f.ids.empty()) {
      EXPECT_TRUE(b.empty());
      continue;
    }
    // This has to be an ASSERT, since the lines below index b[0] and would read past the end of an
    // empty list.
    ASSERT_EQ(b.size(), 1u);
    std::vector<std::string> ids;
    for (const auto& e : b[0].Eintraege) {
      ids.push_back(e.ID);
      EXPECT_TRUE(e.Vorgewaehlt);
    }
    // Comparing the full list also proves that the Discord autostart entry of row three is left
    // out.
    EXPECT_EQ(ids, f.ids);
    EXPECT_EQ(b[0].Stufe, "gelb");
    EXPECT_TRUE(b[0].Behebbar && b[0].Vorgewaehlt);
    EXPECT_FALSE(b[0].AusLog);
    EXPECT_TRUE(b[0].Knopf.empty());
    // However many entries the finding offers, they hang on one change of the kind "stoerer".
    ASSERT_EQ(b[0].Aenderungen.size(), 1u);
    EXPECT_EQ(b[0].Aenderungen[0].Art, "stoerer");
  }
  // No facts, or a Facecam beside the card: nothing.
  Kontext ohne = kontext({{"Cam", "Cam Link 4K"}}, {"CameraHub"});
  // The process list named CameraHub, and the card is still in the collection, so dropping the
  // facts is the one difference that silences the check.
  ohne.System.reset();
  EXPECT_TRUE(pruefeCameraHub(ohne).empty());
  EXPECT_TRUE(pruefeCameraHub(kontext({{"Cam", "Cam Link 4K"}, {"F", "Facecam"}}, {"CameraHub"})).empty());
}

TEST(CameraHub, TexteInBeidenSprachen) {
  // Process and autostart entry are both present, so the finding carries two entries: index 0
  // closes the program and index 1 removes the autostart. The text checks below rely on that
  // order.
  Kontext k = kontext({{"A", "Cam Link 4K"}, {"B", "Elgato 4K X"}}, {"CameraHub"},
                      {{hkcu, "CameraHub", "CameraHub.exe"}});
  setzeSpracheWert("de");
  // at(0) throws when the list is empty, so a missing finding fails the test instead of reading
  // invalid memory.
  auto de = pruefeCameraHub(k).at(0);
  EXPECT_EQ(de.ID, "camerahub");
  EXPECT_EQ(de.Bereich, "Bild & Leistung");
  EXPECT_EQ(de.Titel, "Camera Hub kann deiner Kamera das Bild wegnehmen");
  EXPECT_EQ(de.Was, "Elgato Camera Hub läuft im Hintergrund mit. Diese Quellen hängen aber an einer Capture-Karte: "
                    "„A“, „B“.");
  EXPECT_EQ(de.Loesung, "Camera Hub beenden und nicht mehr mit Windows starten lassen. Bleibt das Bild danach "
                        "trotzdem einmal weg, liegt es nicht an Camera Hub.");
  EXPECT_EQ(de.Eintraege[0].Text, "Camera Hub jetzt beenden");
  EXPECT_EQ(de.Eintraege[0].Hinweis, "Schließt das Programm auch im Infobereich neben der Uhr. Du kannst es jederzeit "
                                     "selbst wieder starten.");
  EXPECT_EQ(de.Eintraege[1].Text, "Camera Hub nicht mehr mit Windows starten");
  EXPECT_EQ(de.Eintraege[1].Hinweis, "Der Eintrag wird vorher als .reg-Datei in den Sicherungen abgelegt. Doppelklick "
                                     "darauf stellt ihn wieder her. Das Programm bleibt installiert.");
  setzeSpracheWert("en");
  // The same context gives English texts now: the language is read when the check runs, not when
  // the context is built.
  auto en = pruefeCameraHub(k).at(0);
  EXPECT_EQ(en.Bereich, "Video & performance");
  EXPECT_EQ(en.Titel, "Camera Hub can take the picture away from your camera");
  EXPECT_EQ(en.Was, "Elgato Camera Hub runs in the background. But these sources are connected through a capture "
                    "card: „A“, „B“.");
  EXPECT_EQ(en.Loesung, "Close Camera Hub and stop it from starting with Windows. If the picture still disappears "
                        "afterwards, Camera Hub is not the cause.");
  EXPECT_EQ(en.Eintraege[0].Text, "Close Camera Hub now");
  EXPECT_EQ(en.Eintraege[0].Hinweis,
            "Also closes it in the system tray next to the clock. You can start it again yourself at any time.");
  EXPECT_EQ(en.Eintraege[1].Text, "Stop Camera Hub from starting with Windows");
  EXPECT_EQ(en.Eintraege[1].Hinweis,
            "The entry is saved as a .reg file in the backups first. Double-click it to restore. The program stays "
            "installed.");
  // The language is process-wide state. Other tests compare German texts, so it has to be set back
  // before this one ends.
  setzeSpracheWert("de");
}

// The facts-based findings belong to this PC's chosen installation only.
class FaktenBefunde : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in order of declaration, and the paths
  // below are built from it. It is also destroyed last, after the environment settings that point
  // into it.
  test::TempOrdner tmp;
  std::string ordner = tmp / "obs-studio";
  // These facts name CameraHub as a process and Overwolf as process and autostart entry, so one
  // run on them is expected to yield both the "camerahub" and the "stoerer" finding.
  std::string fakten = tmp.schreibe(
      "system.json",
      R"({"prozesse":["obs64","CameraHub","Overwolf"],"autostart":[{"Ort":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","Name":"Overwolf","Befehl":"Overwolf.exe"}]})");
  // This and the next three members point the backups, the OBS folder, the facts file and the home
  // folder into the temporary folder, before SetUp and the test body run.
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::SetzeUmgebung env{"RIREVEDUD_ORDNER", ordner};
  test::SetzeUmgebung sys{"RIREVEDUD_SYSTEM_JSON", fakten};
  test::SetzeUmgebung heim{test::heimVariable, tmp.pfad()};

  void SetUp() override {
    // Works on a copy, so the samples in the source tree stay untouched. Without the recursive
    // option the subfolders would not be copied.
    fs::copy(std::string(QUORVA_QUELLE) + "/samples/obs-studio", ordner, fs::copy_options::recursive);
  }
  // A set drops order and duplicates, which is enough here: the test asks just whether an ID
  // occurs.
  static std::set<std::string> ids(const std::vector<Befund>& l) {
    std::set<std::string> aus;
    for (const Befund& b : l) aus.insert(b.ID);
    return aus;
  }
};

TEST_F(FaktenBefunde, NurFuerDieGewaehlteInstallation) {
  auto o = obs::FindeOBSIn(ordner);
  ASSERT_TRUE(o) << o.error().text;
  auto hier = Untersuche(*o, nullptr);
  ASSERT_TRUE(hier);
  // The positive half. Without it, the absence checks further down would also pass if the two
  // checks never reported anything.
  EXPECT_TRUE(ids(hier->first).contains("stoerer"));
  EXPECT_TRUE(ids(hier->first).contains("camerahub"));
  // The rows of the check table point at the two checks.
  EXPECT_EQ(pruefungen[8].id, "pruefeStoerer");
  // The indices 8 and 9 are fixed positions. A row inserted before them in the table shifts both
  // and has to be followed up here.
  EXPECT_EQ(pruefungen[8].pruefung, &windows::pruefeStoerer);
  EXPECT_EQ(pruefungen[9].id, "pruefeCameraHub");
  EXPECT_EQ(pruefungen[9].pruefung, &pruefeCameraHub);

  obs::OBS log = *o;
  // The text is the installation's own log, so this copy differs from the examined one just in
  // being marked as handed in.
  log.LogInhalt = o->LeseLog();
  obs::OBS ansicht = *o;
  ansicht.Ansicht = true;
  // The view gets a folder of its own that this test does not create; the examination still has to
  // succeed.
  ansicht.Ordner = tmp / "entpackt";
  for (const obs::OBS& fremd : {log, ansicht}) {
    auto e = Untersuche(fremd, nullptr);
    // A failed examination would also lack both IDs, so success is required before their absence
    // counts.
    ASSERT_TRUE(e);
    EXPECT_FALSE(ids(e->first).contains("stoerer"));
    EXPECT_FALSE(ids(e->first).contains("camerahub"));
  }
}

}  // namespace
}  // namespace quorva::analyse
