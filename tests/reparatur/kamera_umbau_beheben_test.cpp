// The change kind "kamera_umbau" through the repair engine on a copy of a
// whole configuration folder: the rebuilds in their fixed order with their
// lines in both languages, the saved collection, and a ticked entry whose
// source was renamed between the examination and the fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "reparatur/beheben.h"
#include "reparatur/reparatur_hilfe.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;
using quorva::test::leseAlles;
using namespace quorva::reparatur::test;

// The order here differs from that of the expected result lines, where nv_leistung comes first and
// blur_klein last. The order of the rebuilds therefore cannot come from the ticked list.
const std::vector<std::string> alleUmbauten{"blur_klein::Hintergrund", "maske_zuschnitt::Maske",
                                            "blur_ohne_nv::Hintergrund::Cam NV", "nv_leistung::Cam NV"};

// Each test works on its own temporary copy of the folder, with environment variables pointing the
// backups, the OBS folder and the PC facts away from the real machine. The hooks for examining and
// for closing OBS are globals, so whatever a test puts into them has to be taken out again in
// TearDown.
class KameraUmbauBeheben : public ::testing::Test {
 protected:
  void SetUp() override {
    setzeSpracheWert("de");
    fs::copy(fixturePfad("ordner"), t / "obs", fs::copy_options::recursive);
    fs::copy_file(fixturePfad("kamera.json"), sammlungPfad(), fs::copy_options::overwrite_existing);
    auto o = obs::FindeOBSIn(t / "obs");
    ASSERT_TRUE(o) << o.error().text;
    // The log path is known only once the folder has been read, so the camera's size is written
    // after this point. Appending keeps the log's earlier lines.
    rec = *o;
    // The camera's size, as an earlier start with it logged.
    std::ofstream(rec.LogPfad, std::ios::binary | std::ios::app)
        << "10:00:02.000: [DShow Device: 'Cam'] settings updated: \n10:00:02.000: \tresolution: 320x180\n";
    obsLaeuft = [] { return false; };
    obsSchliessen = []() -> Ergebnis<bool> { return false; };
  }
  void TearDown() override {
    // One test stores a lambda here that captures its own fixture. Left in place, a later
    // examination would run on a destroyed object.
    untersuchung = analyse::Untersuche;
    obsLaeuft = obs::ObsLaeuft;
    obsSchliessen = obs::SchliesseOBS;
    setzeSpracheWert("de");
  }
  std::string sammlungPfad() const { return t / "obs/basic/scenes/Reparatur.json"; }
  // The pointer leads into the collection passed in and is valid only while that lives. Null means
  // that no source has this name, so callers assert before they dereference it.
  const Json* quelle(const obs::Sammlung& s, std::string_view name) {
    for (const Json* q : s.Quellen())
      if (obs::text((*q)["name"]) == name) return q;
    return nullptr;
  }

  // Has to stay the first member: the members below build their paths from it, and C++ initialises
  // members in the order of declaration.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "daten/Sicherungen"};
  SetzeUmgebung standard{"RIREVEDUD_ORDNER", t / "obs"};
  SetzeUmgebung fakten{"RIREVEDUD_SYSTEM_JSON", std::string(QUORVA_FIXTURES) + "/analyse/system.json"};
  obs::OBS rec;
};

TEST_F(KameraUmbauBeheben, AlleUmbautenInFesterReihenfolge) {
  struct Fall {
    std::string sprache;
    std::vector<std::string> zeilen;
  } faelle[] = {
      {"de",
       {"„Cam NV“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
        "„Hintergrund“ zeigt jetzt „Cam“ direkt statt „Cam NV“",
        "„Maske“: Kamera zugeschnitten (links 80, oben 45, rechts 80, unten 45), 2 Filter ausgeschaltet (nicht gelöscht)",
        "„Hintergrund“: vor dem Blur auf 480x270 verkleinert, Radius 12.0 → 3.00, in 1 Szenen passend vergrößert"}},
      {"en",
       {"“Cam NV”: NVIDIA background removal in performance mode",
        "“Hintergrund” now shows “Cam” directly instead of “Cam NV”",
        "“Maske”: camera cropped (left 80, top 45, right 80, bottom 45), 2 filters turned off (not deleted)",
        "“Hintergrund”: shrunk to 480x270 before blur, radius 12.0 → 3.00, enlarged to fit in 1 scenes"}},
  };
  for (const auto& fall : faelle) {
    // The first pass saves its rebuilds into this file, so the second language needs a fresh copy
    // to have the same work to do.
    fs::copy_file(fixturePfad("kamera.json"), sammlungPfad(), fs::copy_options::overwrite_existing);
    setzeSpracheWert(fall.sprache);
    auto a = Behebe(rec, nullptr, {{"kamera_umbau", alleUmbauten}});
    ASSERT_FALSE(a.fehler) << a.fehler->text;
    ASSERT_TRUE(a.ergebnis);
    // The crop fits the logged camera of 320x180: 80 off the left and right and 45 off the top and
    // bottom leave 160x90.
    EXPECT_EQ(a.ergebnis->Schritte, fall.zeilen);
    // The four rebuilds count as one fixed finding, because they are entries of the single change
    // kind that was ticked.
    EXPECT_EQ(a.ergebnis->Behoben, 1);
    EXPECT_FALSE(a.ergebnis->Sicherung.empty());

    auto s = obs::LeseSammlung(sammlungPfad());
    ASSERT_TRUE(s);
    const Json* hg = quelle(*s, "Hintergrund");
    ASSERT_NE(hg, nullptr);
    EXPECT_EQ(obs::text((*hg)["filters"].elemente().at(0)["id"]), "scale_filter");
    EXPECT_EQ(obs::text(obs::einstellungen(*hg)["items"].elemente().at(0)["name"]), "Cam");
    // The replaced layer took a new id, and the counter has to move with it, or the next item
    // added could get the same id.
    EXPECT_EQ(obs::einstellungen(*hg)["id_counter"].alsInt(), 2);
    bool gemerkt = false;
    for (const auto& [schluessel, wann] : analyse::leseBehoben()) gemerkt = gemerkt || schluessel.starts_with("kamera_umbau");
    EXPECT_TRUE(gemerkt);
  }
}

TEST_F(KameraUmbauBeheben, UmbenanntNachDerUntersuchung) {
  // The user renames the blurred scene while the repair closes OBS: the
  // examination proposed it, the collection read again no longer has it.
  untersuchung = [this](obs::OBS o, analyse::RegelnZeiger r) {
    // The real examination runs first, on the unchanged file, so both entries are still proposed.
    // Only afterwards is the file rewritten.
    auto u = analyse::Untersuche(std::move(o), std::move(r));
    std::string text = leseAlles(sammlungPfad());
    // The quotes are part of the search text, 13 characters in all. The replacement does not
    // contain it, so the loop ends, and scene items that refer to the name are renamed along with
    // the source.
    for (std::size_t p; (p = text.find("\"Hintergrund\"")) != std::string::npos;)
      text.replace(p, 13, "\"Hintergrund neu\"");
    std::ofstream(sammlungPfad(), std::ios::binary | std::ios::trunc) << text;
    return u;
  };
  auto a = Behebe(rec, nullptr, {{"kamera_umbau", {"blur_klein::Hintergrund", "nv_leistung::Cam NV"}}});
  ASSERT_FALSE(a.fehler) << a.fehler->text;
  ASSERT_TRUE(a.ergebnis);
  // The entry that cannot be found is reported first, and it does not stop the other one from
  // being carried out.
  EXPECT_EQ(a.ergebnis->Schritte,
            (std::vector<std::string>{
                "✗ „blur_klein::Hintergrund“: nicht mehr in der Szenensammlung gefunden, nichts geändert",
                "„Cam NV“: NVIDIA-Hintergrundentfernung im Leistungsmodus"}));
  auto s = obs::LeseSammlung(sammlungPfad());
  ASSERT_TRUE(s);
  const Json* hg = quelle(*s, "Hintergrund neu");
  ASSERT_NE(hg, nullptr);
  // Only the blur is left in the list: no scale filter was put in front of it.
  EXPECT_EQ((*hg)["filters"].elemente().size(), 1u);
  // A refused rebuild: the finding is not recorded as fixed.
  for (const auto& [schluessel, wann] : analyse::leseBehoben()) EXPECT_FALSE(schluessel.starts_with("kamera_umbau"));
}

}  // namespace
}  // namespace quorva::reparatur
