// The whole examination on the sample set-up: check order, rules, waiting
// findings, facts only for this PC's installation, and bad logs.
#include "analyse/kontext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "analyse/behoben.h"
#include "analyse/setup.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "windows/pruefungen_windows.h"

namespace quorva::analyse {
namespace {

namespace fs = std::filesystem;

// Runs the whole examination on a private copy of the sample OBS folder and pins its findings,
// their severities and their order. SetUp copies the folder, record() finds the installation in
// it, and Untersuche returns the findings together with the context they were drawn from. The
// environment guards name the backup folder, the chosen installation and a fixed file of PC facts,
// so the expected lists do not depend on the machine running the tests. Several tests then alter
// the record, by its log text, view flag or collection path, to show what changes.
class Untersuchung : public ::testing::Test {
 protected:
  test::TempOrdner tmp;
  std::string ordner = tmp / "obs-studio";
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", tmp / "Daten/Sicherungen"};
  test::SetzeUmgebung env{"RIREVEDUD_ORDNER", ordner};
  test::SetzeUmgebung sys{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  test::SetzeUmgebung heim{test::heimVariable, tmp.pfad()};

  void SetUp() override {
    // Works on a copy because one test overwrites the scene collection; the samples in the source
    // tree have to stay intact.
    fs::copy(std::string(QUORVA_QUELLE) + "/samples/obs-studio", ordner, fs::copy_options::recursive);
  }
  obs::OBS record() {
    auto o = obs::FindeOBSIn(ordner);
    EXPECT_TRUE(o) << o.error().text;
    return *o;
  }
};

// Joins ID and severity, as in "admin:gelb", so one list comparison covers both and the order too.
std::vector<std::string> ids(const std::vector<Befund>& l) {
  std::vector<std::string> aus;
  for (const Befund& b : l) aus.push_back(b.ID + ":" + b.Stufe);
  return aus;
}

TEST_F(Untersuchung, SchlechterTagInFesterOrdnung) {
  auto e = Untersuche(record(), nullptr);
  ASSERT_TRUE(e) << e.error().text;
  auto& [befunde, k] = *e;
  // The list is complete: red, yellow, info, then good, with ties in check order. A check that
  // starts to report on the sample needs its entry at the right place here.
  EXPECT_EQ(ids(befunde), (std::vector<std::string>{
                              "frames_render:rot", "encoder_last:rot",
                              // From the PC facts: a driver of June 2023, Game Bar recording on.
                              "treiber_alt:gelb", "gamedvr:gelb",
                              "kamera_4k:gelb", "frames_encoder:gelb",
                              "frames_netz:gelb", "admin:gelb", "aufnahmeformat:gelb", "reconnect:gelb",
                              // A real camera on Windows 11 23H2: sharing needs 24H2.
                              "kamera_teilen_alt:info",
                              // The balanced power plan and a BIOS of March 2021.
                              "energieplan:info", "bios_alt:info",
                              // The 25 fps camera wants "50 PAL", the fitting 30 fps one "60".
                              "fps_gemischt:info", "aufnahme_c:info", "prioritaet:info",
                              // Good states come last: little audio buffering, every source used.
                              "tonpuffer:gut", "tote_quellen:gut"}));
  EXPECT_TRUE(k.System);  // the chosen installation of this PC: facts are read
  EXPECT_TRUE(k.Sammlung);
  EXPECT_EQ(k.LogBloecke["DShow Device"].size(), 2u);
  EXPECT_EQ(quellTyp(k, "Kamera"), "dshow_input");
  // A source name the collection does not hold gives an empty type, not an error.
  EXPECT_EQ(quellTyp(k, "Gibts nicht"), "");
  auto s = k.Setup();
  EXPECT_EQ(s.Encoder.size(), 2u);
  EXPECT_FALSE(s.Aufnahme.empty());
}

TEST_F(Untersuchung, TabelleHatIhreFesteLaenge) {
  // Pins the length and two positions, because table order decides between findings of equal
  // severity. A check inserted in front of index 19 shifts both positions below.
  EXPECT_EQ(pruefungen.size(), 37u);
  EXPECT_EQ(pruefungen[19].id, "pruefeFpsUngueltig");
  EXPECT_EQ(pruefungen[36].id, "pruefeVersionen");
  std::string alt = bau().internSchalter;
  // With the build's own switch value there are no Windows checks; setting it to "1" brings them
  // in, without a restart.
  EXPECT_TRUE(windows::windowsPruefungen().empty());
  bau().internSchalter = "1";
  // The Windows-settings checks and the deep checks; the upload check follows them alone.
  auto w = windows::windowsPruefungen();
  // Indexes 0 to 18 are the 19 settings checks and 19 to 33 the 15 deep ones, 34 together.
  ASSERT_EQ(w.size(), 34u);
  EXPECT_EQ(w[0].id, "pruefeWinUSBPlan");
  EXPECT_EQ(w[18].id, "pruefeWinRAMKnapp");
  EXPECT_EQ(w[19].id, "pruefeTiefSmart");
  EXPECT_EQ(w[33].id, "pruefeTiefNichtLesbar");
  bau().internSchalter = alt;
}

TEST_F(Untersuchung, FremdesOrdnerUndFremderLogOhneFaktenUndOhneWarten) {
  // Marks admin as already fixed. The sample log still shows the problem, so the finding stays,
  // but drops from yellow to info and says that it waits for an OBS restart.
  MerkeBehoben({"admin"});
  obs::OBS o = record();
  auto e = Untersuche(o, nullptr);
  ASSERT_TRUE(e);
  auto admin = std::find_if(e->first.begin(), e->first.end(), [](const Befund& b) { return b.ID == "admin"; });
  ASSERT_NE(admin, e->first.end());
  EXPECT_EQ(admin->Stufe, "info");
  EXPECT_TRUE(admin->Titel.starts_with("Wartet auf OBS-Neustart: "));

  obs::OBS fremd = o;
  // The text is the installation's own log, unchanged. Merely having LogInhalt filled makes the
  // record count as a handed-in log, which gets neither PC facts nor waiting findings.
  fremd.LogInhalt = o.LeseLog();
  auto f = Untersuche(fremd, nullptr);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->second.System);
  for (const Befund& b : f->first) EXPECT_FALSE(b.Titel.starts_with("Wartet")) << b.ID;

  obs::OBS ansicht = o;
  ansicht.Ansicht = true;
  auto a = Untersuche(ansicht, nullptr);
  ASSERT_TRUE(a);
  for (const Befund& b : a->first) EXPECT_FALSE(b.Titel.starts_with("Wartet")) << b.ID;

  // Shadows the fixture's value until the end of the test. The same record is then no longer the
  // chosen installation, so its PC facts are not read.
  test::SetzeUmgebung anders{"RIREVEDUD_ORDNER", tmp / "anders"};
  EXPECT_FALSE(Untersuche(o, nullptr)->second.System);
}

// The PC facts describe this PC: a handed-in log and a viewed backup (unpacked
// into a folder of its own) get none, so no finding comes from them.
TEST_F(Untersuchung, PCBefundeNurFuerDieGewaehlteInstallation) {
  // Keeps the order of the findings, not of the ID list: gamedvr (yellow) comes out before
  // bios_alt (info), although the list names them the other way round.
  auto pcBefunde = [](const std::vector<Befund>& l) {
    std::vector<std::string> aus;
    for (const Befund& b : l)
      for (const char* id : {"treiber_alt", "bios_alt", "energieplan", "gamedvr", "windows10", "speicher_knapp"})
        if (b.ID == id) aus.push_back(b.ID);
    return aus;
  };
  obs::OBS o = record();
  auto eigen = Untersuche(o, nullptr);
  ASSERT_TRUE(eigen);
  EXPECT_EQ(pcBefunde(eigen->first), (std::vector<std::string>{"treiber_alt", "gamedvr", "energieplan", "bios_alt"}));

  obs::OBS fremd = o;
  fremd.LogInhalt = o.LeseLog();
  auto f = Untersuche(fremd, nullptr);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->second.System);
  EXPECT_TRUE(pcBefunde(f->first).empty());

  std::string entpackt = tmp / "Entpackt/obs-studio";
  // The copy below creates obs-studio itself but not a missing parent folder, so Entpackt has to
  // exist first.
  fs::create_directories(zuPfad(tmp / "Entpackt"));
  fs::copy(zuPfad(ordner), zuPfad(entpackt), fs::copy_options::recursive);
  auto a = obs::FindeOBSIn(entpackt);
  ASSERT_TRUE(a) << a.error().text;
  a->Ansicht = true;
  auto v = Untersuche(*a, nullptr);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->second.System);
  EXPECT_TRUE(pcBefunde(v->first).empty());
}

TEST_F(Untersuchung, RegelnAusUndMuster) {
  // One document tries four things: switching off a check, raising one, adding a pattern finding
  // with an unknown severity, and switching off a pattern finding by its ID.
  auto r = leseRegeln(R"({"texte":{"admin":{"aus":true},"reconnect":{"stufe":"rot"},"neu":{"aus":true}},
    "logRegeln":[{"id":"muster","stufe":"seltsam","muster":"Cam Link","titel":"Cam Link erkannt"},
                 {"id":"neu","muster":"OBS","titel":"weg"}]})");
  ASSERT_TRUE(r);
  auto e = Untersuche(record(), std::make_shared<const RemoteRegeln>(*r));
  ASSERT_TRUE(e);
  auto l = ids(e->first);
  EXPECT_EQ(std::count(l.begin(), l.end(), "admin:gelb"), 0);
  EXPECT_EQ(l[0], "frames_render:rot");
  // The override takes effect before sorting: reconnect, raised from yellow to red, moves up
  // behind the two findings that were red already.
  EXPECT_EQ(l[2], "reconnect:rot");
  // An unknown severity in a pattern rule becomes "info", unlike in sortiereBefunde, which ranks
  // an unknown one with red.
  EXPECT_EQ(std::count(l.begin(), l.end(), "muster:info"), 1);
  // Pattern findings follow the checks' of the same rank: only "gut" findings come after.
  auto muster = std::find(l.begin(), l.end(), "muster:info");
  ASSERT_NE(muster, l.end());
  EXPECT_EQ(std::vector<std::string>(muster + 1, l.end()), (std::vector<std::string>{"tonpuffer:gut", "tote_quellen:gut"}));
  EXPECT_EQ(std::count(l.begin(), l.end(), "neu:info"), 0);
}

TEST_F(Untersuchung, SammlungKaputtOderFehlend) {
  obs::OBS o = record();
  // The temporary stream closes at the end of this statement, so the broken text is on disk before
  // the examination reads it.
  std::ofstream(o.SammlungPfad, std::ios::trunc) << "{kaputt";
  auto e = Untersuche(o, nullptr);
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().text.find("Szenensammlung"), std::string::npos);
  // No collection path at all is a normal state and the examination goes on without one; only a
  // collection that is named but unreadable ends it with an error.
  o.SammlungPfad.clear();
  EXPECT_TRUE(Untersuche(o, nullptr));
}

TEST_F(Untersuchung, SortierungStabilUnbekannteStufeBeiRot) {
  std::vector<Befund> l(5);
  const char* stufen[] = {"gut", "info", "seltsam", "gelb", "rot"};
  for (int i = 0; i < 5; ++i) {
    // The ID is the starting position, so the sorted list shows where each finding came from.
    // "2:seltsam" stays ahead of "4:rot" because both rank equally and the sort keeps their order.
    l[static_cast<std::size_t>(i)].ID = std::to_string(i);
    l[static_cast<std::size_t>(i)].Stufe = stufen[i];
  }
  sortiereBefunde(l);
  EXPECT_EQ(ids(l), (std::vector<std::string>{"2:seltsam", "4:rot", "3:gelb", "1:info", "0:gut"}));
}

TEST_F(Untersuchung, SchlechteLogsGebenNormaleAntworten) {
  obs::OBS o = record();
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 zufall(7);
  std::string muell(1 << 20, '\0');
  // The cast keeps one byte of each number, so the 1 << 20 = 1048576 characters can include zero
  // bytes and invalid UTF-8.
  for (char& c : muell) c = static_cast<char>(zufall());
  for (std::string log : {muell, test::leseAlles(std::string(QUORVA_FIXTURES) + "/analyse/kaputte_zahlen.txt"),
                          std::string("\r\r\n\n\r"), std::string(100000, '\n')}) {
    // Replaces the log text and leaves profile and collection as they are, so a failure points to
    // the log. Even a log without one usable line has to give a result, not an error.
    o.LogInhalt = log;
    auto e = Untersuche(o, nullptr);
    ASSERT_TRUE(e);
    (void)zuJson(e->second.Setup());
  }
}

}  // namespace
}  // namespace quorva::analyse
