// The camera-chain rebuilds on small collections: the edits each makes, the
// result lines in both languages, the refusals that change nothing, names
// holding "::", the fixed order of the rebuilds and values of the wrong type.
#include "reparatur/kamera_umbau.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyse/log.h"
#include "basis/sprache.h"
#include "hilfe/kamera_sammlung.h"
#include "reparatur/reparaturen.h"

namespace quorva::reparatur {
namespace {

using namespace quorva::test::kamera;
using analyse::zahlWert;

// Falls back to one shared null value when the name is absent, so lookups chained onto the result
// find nothing instead of crashing. Otherwise the reference points into the collection and lives
// as long as it does.
const Json& quelleVon(const obs::Sammlung& s, std::string_view name) {
  for (const Json* q : s.Quellen())
    if (obs::text((*q)["name"]) == name) return *q;
  static const Json leer;
  return leer;
}
const std::vector<Json>& itemsVon(const obs::Sammlung& s, std::string_view name) {
  return obs::liste(obs::einstellungen(quelleVon(s, name))["items"]);
}
const std::vector<Json>& filterVon(const obs::Sammlung& s, std::string_view name) {
  return obs::liste(quelleVon(s, name)["filters"]);
}
Json vec(double x, double y) { return Json::objekt({{"x", x}, {"y", y}}); }
// The whole collection as text. Tests for refusals compare it before and after, which catches a
// change in places they do not look at one by one.
std::string text(const obs::Sammlung& s) { return obs::sammlungText(s.Daten); }

// Only "Cam" has a known size. A camera of another name counts as one whose resolution never
// appeared in the log.
const analyse::KameraGroessen groessen{{"Cam", {1920, 1080}}};

// The ids arrive as a set, so the order in which a test writes them is lost and cannot influence
// the result. The canvas is 1920x1080 unless a test says otherwise.
UmbauErgebnis umbau(obs::Sammlung& s, std::set<std::string> ids, double w = 1920, double h = 1080) {
  return KameraUmbau(s, ids, groessen, w, h);
}

TEST(KameraUmbauBlurKlein, VerkleinernVorDemBlurUndUeberallVergroessern) {
  auto s = sammlung({kam("Cam"),
                     szene("BG", {f("shader_filter", "Vorher"), f("obs_composite_blur", "Blur", true,
                                                                  Json::objekt({{"radius", 12}, {"center_x", 100}}))},
                           {it("Cam")}),
                     szene("Haupt", {},
                           {it("BG", true, {{"scale", vec(1, 1)}, {"scale_rel", vec(0.5, 0.5)}, {"crop_left", 10},
                                            {"crop_top", 0}}),
                            it("BG", true, {{"scale", vec(1, 1)}, {"bounds_type", 2}, {"crop_right", 6}})}),
                     szene("Hoch", {}, {it("BG", false, {{"scale", Json::zahl("1.5")}})})});
  setzeSpracheWert("de");
  // The scene is shrunk by a factor of 4: the canvas of 1920x1080 gives 480x270. To keep the
  // picture the same, lengths inside the blur are divided by 4 and the layers showing the scene
  // are multiplied by 4.
  auto r = umbau(s, {"blur_klein::BG"});
  // The 3 counts the layers that show "BG": two in "Haupt" and the hidden one in "Hoch".
  ASSERT_EQ(r.zeilen, (std::vector<std::string>{
                          "„BG“: vor dem Blur auf 480x270 verkleinert, Radius 12.0 → 3.00, in 3 Szenen passend vergrößert"}));
  EXPECT_TRUE(r.geaendert);
  const auto& fl = filterVon(s, "BG");
  ASSERT_EQ(fl.size(), 3u);
  EXPECT_EQ(obs::text(fl[0]["name"]), "Vorher");
  // The new filter goes directly before the blur and after "Vorher", which keeps its place.
  // Comparing text also fixes the order of the fields.
  EXPECT_EQ(schreibeJson(fl[1]),
            R"({"id":"scale_filter","versioned_id":"scale_filter","name":"OBS Quorva: verkleinern vor Blur","enabled":true,"settings":{"resolution":"480x270","sampling":"bilinear"}})");
  EXPECT_EQ(zahlWert(fl[2]["settings"]["radius"]), 3);
  // The blur's centre is given in pixels of the scene, so it shrinks too: 100 / 4 = 25. A centre
  // that was not set is not added, as the next check shows.
  EXPECT_EQ(zahlWert(fl[2]["settings"]["center_x"]), 25);
  EXPECT_EQ(fl[2]["settings"].finde("center_y"), nullptr);
  const auto& haupt = itemsVon(s, "Haupt");
  // Both forms of the scale have to grow together, 1 to 4 and 0.5 to 2, or they would contradict
  // each other.
  EXPECT_EQ(haupt[0]["scale"], vec(4, 4));
  EXPECT_EQ(haupt[0]["scale_rel"], vec(2, 2));
  EXPECT_EQ(zahlWert(haupt[0]["crop_left"]), 3);  // 2.5 rounded away from zero
  EXPECT_EQ(haupt[0]["crop_top"], Json(0));       // untouched
  // A bounding box keeps its scale; only its crops shrink.
  EXPECT_EQ(haupt[1]["scale"], vec(1, 1));
  EXPECT_EQ(zahlWert(haupt[1]["crop_right"]), 2);  // 1.5 → 2
  // The scale is not an object: nothing to multiply.
  EXPECT_EQ(itemsVon(s, "Hoch")[0]["scale"], Json::zahl("1.5"));

  // No radius: treated as 10. English line.
  auto t = sammlung({szene("BG", {f("obs_composite_blur", "Blur", true, Json(3))})});
  // The blur's settings are the plain number 3 here, so there is no radius to read, and an object
  // has to replace them before one can be written.
  setzeSpracheWert("en");
  r = umbau(t, {"blur_klein::BG"}, 1366, 768);
  // 1366 / 4 is 341.5 and becomes 342, while 768 / 4 is exactly 192. No other scene shows "BG",
  // hence the 0 at the end of the line.
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{
                          "“BG”: shrunk to 342x192 before blur, radius 10.0 → 2.50, enlarged to fit in 0 scenes"}));
  EXPECT_EQ(zahlWert(filterVon(t, "BG")[1]["settings"]["radius"]), 2.5);
  // The language is a global, and several tests further down expect German lines without setting
  // it themselves.
  setzeSpracheWert("de");
}

TEST(KameraUmbauBlurKlein, GruppeBleibtWieSieIst) {
  // The scale filter is sized from the canvas: a group would come back
  // stretched to the canvas's size, so a group's blur is not rebuilt.
  auto s = sammlung({kam("Cam"), gruppe("G", {f("obs_composite_blur", "Blur")}, {it("Cam")}),
                     szene("Haupt", {}, {it("G", true, {{"scale", vec(1, 1)}})})});
  std::string vorher = text(s);
  setzeSpracheWert("de");
  auto r = umbau(s, {"blur_klein::G"});
  // A group gets the same line as an entry that does not exist, because it is never among the
  // proposed rebuilds.
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{
                          "✗ „blur_klein::G“: nicht mehr in der Szenensammlung gefunden, nichts geändert"}));
  EXPECT_FALSE(r.geaendert);
  EXPECT_EQ(text(s), vorher);
}

TEST(KameraUmbauNv, LeistungsmodusAuchAufAusgeschaltetemFilter) {
  // Filter "B" has another kind name, is switched off and holds a text where its settings should
  // be. It is converted all the same, its settings becoming an object. The shader filter shares
  // the source and must stay untouched.
  auto s = sammlung({kam("Cam", {f("nv_greenscreen_filter", "A", true, Json::objekt({{"mode", 0}})),
                                 f("nvidia_greenscreen_filter", "B", false, Json("kaputt")), f("shader_filter", "S")})});
  setzeSpracheWert("en");
  auto r = umbau(s, {"nv_leistung::Cam"});
  setzeSpracheWert("de");
  // There is one line for each converted filter, so the same sentence appears twice for the same
  // source.
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"“Cam”: NVIDIA background removal in performance mode",
                                                "“Cam”: NVIDIA background removal in performance mode"}));
  const auto& fl = filterVon(s, "Cam");
  EXPECT_EQ(fl[0]["settings"]["mode"], Json(1));
  EXPECT_EQ(fl[1]["settings"]["mode"], Json(1));
  EXPECT_EQ(fl[2]["settings"].finde("mode"), nullptr);
  EXPECT_EQ(fl[0]["settings"]["mode"].zahlText(), "1");  // an integer, as OBS writes it
}

// Blurred scene "BG" over the background-removal scene "Cam NV", which holds the camera.
obs::Sammlung blurUeberNv(std::vector<Json> bgItems, double zaehler = 0) {
  auto s = sammlung({kam("Cam"),
                     szene("Cam NV", {f("nv_greenscreen_filter", "NV")},
                           {it("Cam", true, {{"id", 1}, {"pos", vec(0, 0)}, {"source_uuid", "uuid-cam"}})}),
                     szene("BG", {f("obs_composite_blur", "Blur")}, std::move(bgItems))});
  // The counter is set on the finished collection, through pointers that allow changes. With the
  // default of 0 it lies below the ids of the layers, so a rebuild cannot rely on it alone to find
  // a free id.
  for (Json* q : quellenVon(s))
    if (obs::text((*q)["name"]) == "BG") q->finde("settings")->setze("id_counter", zaehler);
  return s;
}
// A layer that still has its initial placement: position 0, scale 1, no rotation and no bounding
// box. Only such a layer can be swapped for the camera without shifting the picture.
Json unberuehrt(std::string name, long long id, bool sichtbar = true) {
  return it(std::move(name), sichtbar,
            {{"id", id}, {"pos", vec(0, 0)}, {"scale", vec(1, 1)}, {"rot", 0}, {"bounds_type", 0}});
}

TEST(KameraUmbauOhneNv, ZweiUnberuehrteEbenenZweiNeueIds) {
  auto s = blurUeberNv({unberuehrt("Cam NV", 3), it("Deko", true, {{"id", 7}}), unberuehrt("Cam NV", 4, false)}, 7);
  setzeSpracheWert("de");
  // The highest id in the scene is 7, on the unrelated layer "Deko", so the two replaced layers
  // get 8 and 9. Reusing 3 and 4 is not what the rebuild does.
  auto r = umbau(s, {"blur_ohne_nv::BG::Cam NV"});
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"„BG“ zeigt jetzt „Cam“ direkt statt „Cam NV“"}));
  const auto& bg = itemsVon(s, "BG");
  ASSERT_EQ(bg.size(), 3u);
  EXPECT_EQ(obs::text(bg[0]["name"]), "Cam");
  EXPECT_EQ(bg[0]["id"], Json(8));
  // Visibility is taken from the layer that is replaced, not from the camera item it is copied
  // from. Otherwise the hidden second layer would suddenly show up.
  EXPECT_EQ(bg[0]["visible"], Json(true));
  // The reference to the source comes from the camera item in "Cam NV", so name and uuid point to
  // the same source.
  EXPECT_EQ(obs::text(bg[0]["source_uuid"]), "uuid-cam");
  EXPECT_EQ(obs::text(bg[2]["name"]), "Cam");
  EXPECT_EQ(bg[2]["id"], Json(9));
  EXPECT_EQ(bg[2]["visible"], Json(false));
  // The scene's counter is raised past the new ids.
  EXPECT_EQ(obs::einstellungen(quelleVon(s, "BG"))["id_counter"], Json(9));
  // The camera item it was copied from is unchanged.
  EXPECT_EQ(itemsVon(s, "Cam NV")[0]["id"], Json(1));
}

TEST(KameraUmbauOhneNv, VerschobeneEbeneBleibtUndWirdGemeldet) {
  auto verschoben = unberuehrt("Cam NV", 5);
  // Ten pixels to the side are enough for the layer to count as moved.
  verschoben.setze("pos", vec(10, 0));
  auto s = blurUeberNv({unberuehrt("Cam NV", 3), verschoben, unberuehrt("Cam NV", 6)}, 100);
  setzeSpracheWert("en");
  auto r = umbau(s, {"blur_ohne_nv::BG::Cam NV"});
  setzeSpracheWert("de");
  // The refusal and the success stand side by side: the first layer was replaced before the moved
  // one was met.
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"✗ “Cam NV” is moved or scaled in “BG”, I won't rebuild that automatically",
                                                "“BG” now shows “Cam” directly instead of “Cam NV”"}));
  const auto& bg = itemsVon(s, "BG");
  EXPECT_EQ(obs::text(bg[0]["name"]), "Cam");
  EXPECT_EQ(obs::text(bg[1]["name"]), "Cam NV");
  // This layer is untouched and could be replaced, yet it stays, because the moved layer before it
  // ends the work on this scene.
  EXPECT_EQ(obs::text(bg[2]["name"]), "Cam NV");
  // A counter already above the new id stays.
  EXPECT_EQ(obs::einstellungen(quelleVon(s, "BG"))["id_counter"], Json(100));
}

TEST(KameraUmbauOhneNv, KameraSchonDaWirdNurAusgeblendet) {
  // The camera already lies in the blurred scene as a layer of its own. Turning "Cam NV" into a
  // second "Cam" would show it twice, so that layer is only hidden and keeps its name.
  auto s = blurUeberNv({unberuehrt("Cam NV", 3), it("Cam", true, {{"id", 4}})});
  auto r = umbau(s, {"blur_ohne_nv::BG::Cam NV"});
  EXPECT_EQ(r.zeilen,
            (std::vector<std::string>{"„BG“: Ebene „Cam NV“ ausgeblendet, die Kamera liegt dort schon direkt"}));
  const auto& bg = itemsVon(s, "BG");
  ASSERT_EQ(bg.size(), 2u);
  EXPECT_EQ(bg[0]["visible"], Json(false));
  EXPECT_EQ(obs::text(bg[0]["name"]), "Cam NV");
}

TEST(KameraUmbauOhneNv, RiesigeIdsWerdenNichtWeitergezaehlt) {
  // An id of 1e300 fits no integer type, so there is no next id to count up to. The rebuild
  // refuses before it touches the first layer.
  auto s = blurUeberNv({unberuehrt("Cam NV", 3), it("X", true, {{"id", Json::zahl("1e300")}})});
  std::string vorher = text(s);
  auto r = umbau(s, {"blur_ohne_nv::BG::Cam NV"});
  ASSERT_EQ(r.zeilen.size(), 1u);
  EXPECT_TRUE(r.zeilen[0].starts_with("✗ „Cam NV“: Ebenen-Nummern in „BG“")) << r.zeilen[0];
  EXPECT_FALSE(r.geaendert);
  EXPECT_EQ(text(s), vorher);
}

// Scene "M": the mask over the camera item `kamera`, a shader and a move filter.
obs::Sammlung maskenSzene(Json kamera, std::vector<Json::Feld> maskeAnders = {}) {
  // Five filters, but the result lines speak of 3: mask, shader and move filter are switched off,
  // the scale filter is left on, and the 3D effect is off already and therefore not counted.
  return sammlung({kam("Cam"), szene("M",
                                     {maske(std::move(maskeAnders)), f("shader_filter", "Rahmen"),
                                      f("move_source_filter", "Bewegen"), f("scale_filter", "Skalierung"),
                                      f("3d_effect_filter", "3D", false)},
                                     {std::move(kamera)})});
}
Json kameraItem(std::vector<Json::Feld> anders = {}) {
  return it("Cam", true,
            [&] {
              // The last two fields belong to the relative placement. They are here so that the
              // crop test can see them removed.
              std::vector<Json::Feld> felder{{"pos", vec(0, 0)}, {"scale", vec(1, 1)}, {"rot", 0}, {"align", 5},
                                             {"bounds_type", 0}, {"bounds", vec(0, 0)}, {"crop_left", 0},
                                             {"pos_rel", vec(1, 1)}, {"scale_ref", vec(1920, 1080)}};
              // The changes are appended behind the defaults, so a key may occur twice. The tests
              // count on the later value: with "rot" 90 behind "rot" 0 the camera is rotated.
              for (auto& a : anders) felder.push_back(std::move(a));
              return felder;
            }());
}

TEST(KameraUmbauMaske, ZuschneidenStattMaske) {
  auto s = maskenSzene(kameraItem());
  setzeSpracheWert("de");
  // The mask covers (560, 240) to (1360, 840) of the canvas. The camera fills the canvas at scale
  // 1, so 560 is cut left and right and 240 at the top and bottom, which leaves 800x600.
  auto r = umbau(s, {"maske_zuschnitt::M"});
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"„M“: Kamera zugeschnitten (links 560, oben 240, rechts 560, unten 240), "
                                                "3 Filter ausgeschaltet (nicht gelöscht)"}));
  const Json& d = itemsVon(s, "M")[0];
  EXPECT_EQ(zahlWert(d["crop_left"]), 560);
  EXPECT_EQ(zahlWert(d["crop_top"]), 240);
  EXPECT_EQ(zahlWert(d["crop_right"]), 560);
  EXPECT_EQ(zahlWert(d["crop_bottom"]), 240);
  // Cropping removes the left and top edge, so the position moves by the same amount. The visible
  // part then stays where the mask showed it.
  EXPECT_EQ(d["pos"], vec(560, 240));
  EXPECT_EQ(d["scale"], vec(1, 1));
  EXPECT_EQ(d["bounds_type"].zahlText(), "0");
  // The relative values describe the old position. Left in the item, they would disagree with the
  // new one.
  EXPECT_EQ(d.finde("pos_rel"), nullptr);
  EXPECT_EQ(d.finde("scale_ref"), nullptr);
  std::vector<bool> an;
  for (const auto& fi : filterVon(s, "M")) an.push_back(fi["enabled"].wahr());
  // Mask, shader and move filter off; the scale filter (not expensive) on; the
  // disabled 3D effect stays off. Nothing deleted.
  EXPECT_EQ(an, (std::vector<bool>{false, false, false, true, false}));

  // Scaled to inner bounds, centred: the smaller ratio on both axes, the centring in pos.
  s = maskenSzene(kameraItem({{"bounds_type", 2}, {"bounds", vec(960, 960)}, {"bounds_align", 0}}),
                  {{"rectangle_width", 400}, {"rectangle_height", 200}, {"shape_center_x", 480}, {"shape_center_y", 480}});
  setzeSpracheWert("en");
  // The box of 960x960 allows ratios of 0.5 and about 0.89 for 1920x1080, and the smaller one
  // wins. The crop is measured in camera pixels, so distances on the canvas are divided by 0.5:
  // left 280 / 0.5 = 560, top (380 - 210) / 0.5 = 340.
  r = umbau(s, {"maske_zuschnitt::M"});
  setzeSpracheWert("de");
  // Scale 0.5: the camera covers (0, 210)–(960, 750); the mask (280, 380)–(680, 580).
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"“M”: camera cropped (left 560, top 340, right 560, bottom 340), 3 "
                                                "filters turned off (not deleted)"}));
  const Json& e = itemsVon(s, "M")[0];
  EXPECT_EQ(e["scale"], vec(0.5, 0.5));
  EXPECT_EQ(e["pos"], vec(280, 380));
  // The box has to go: with it still active, OBS would fit the cropped picture into it again and
  // enlarge it.
  EXPECT_EQ(e["bounds_type"], Json(0));
}

// Some cases turn on number ranges. A scale of 1e400 does not fit a double, and 1e306 does, but
// times 1920 it overflows. At scale 0.1 the camera covers only 192x108, while the mask starts at
// (560, 240): they do not overlap, and the rebuild says nothing at all.
TEST(KameraUmbauMaske, AblehnungenAendernNichts) {
  struct Fall {
    std::string name;
    obs::Sammlung s;
    std::string zeile;  // empty: neither a line nor a change
  } faelle[] = {
      {"mask size zero", maskenSzene(kameraItem(), {{"rectangle_width", 0}}), "✗ „M“: Maskengröße unbekannt, nichts geändert"},
      {"camera size unknown", maskenSzene(it("Cam", true, {{"align", 5}})), ""},
      {"rotated", maskenSzene(kameraItem({{"rot", 90}})),
       "✗ „M“: Kamera ist gedreht oder schon zugeschnitten, das baue ich nicht automatisch um"},
      {"cropped", maskenSzene(kameraItem({{"crop_left", 4}})),
       "✗ „M“: Kamera ist gedreht oder schon zugeschnitten, das baue ich nicht automatisch um"},
      {"other bounds", maskenSzene(kameraItem({{"bounds_type", 1}})), "✗ „M“: ungewöhnlicher Begrenzungsrahmen, nichts geändert"},
      {"mirrored", maskenSzene(kameraItem({{"scale", vec(-1, 1)}})),
       "✗ „M“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um"},
      {"scale zero", maskenSzene(kameraItem({{"scale", vec(0, 0)}})),
       "✗ „M“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um"},
      {"bounds zero", maskenSzene(kameraItem({{"bounds_type", 2}, {"bounds", vec(0, 100)}})),
       "✗ „M“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um"},
      {"scale 1e400", maskenSzene(kameraItem({{"scale", Json::objekt({{"x", Json::zahl("1e400")}, {"y", 1}})}})),
       "✗ „M“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um"},
      {"huge scale", maskenSzene(kameraItem({{"scale", vec(1e306, 1e306)}})),
       "✗ „M“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um"},
      {"mask beside the camera", maskenSzene(kameraItem({{"scale", vec(0.1, 0.1)}})), ""},
  };
  // Unknown camera size: the camera's name is not among the sizes.
  faelle[1].zeile =
      "✗ „M“: Auflösung der Kamera unbekannt (steht im OBS-Protokoll erst nach einem Start mit Kamera), nichts geändert";
  setzeSpracheWert("de");
  // Taken by reference, because the rebuild works directly on the collection stored in the table.
  // Each case has its own, so an edit in one cannot reach the next.
  for (auto& fall : faelle) {
    std::string vorher = text(fall.s);
    auto r = KameraUmbau(fall.s, {"maske_zuschnitt::M"},
                         fall.name == "camera size unknown" ? analyse::KameraGroessen{} : groessen, 1920, 1080);
    // An empty text stands for no line at all, so it must turn into an empty list and not into a
    // list with one empty line.
    EXPECT_EQ(r.zeilen, fall.zeile.empty() ? std::vector<std::string>{} : std::vector<std::string>{fall.zeile})
        << fall.name;
    EXPECT_FALSE(r.geaendert) << fall.name;
    EXPECT_EQ(text(fall.s), vorher) << fall.name;
  }
}

TEST(KameraUmbau, FesteReihenfolgeMaskeVorVerkleinern) {
  // Mask and blur on one scene: the crop switches the blur off, so no scale
  // filter is left in front of a switched-off blur.
  auto s = sammlung({kam("Cam"), szene("M", {maske(), f("obs_composite_blur", "Blur")}, {kameraItem()}),
                     szene("Haupt", {}, {it("M", true, {{"scale", vec(1, 1)}})})});
  // Sorted by id, blur_klein would come first. Run in that order, it would enlarge the layer in
  // "Haupt" and add a filter before the crop switches the blur off.
  auto r = umbau(s, {"blur_klein::M", "maske_zuschnitt::M"});
  // The blur entry was requested but leaves no line, not even a refusal, once its blur is off.
  ASSERT_EQ(r.zeilen.size(), 1u);
  EXPECT_TRUE(r.zeilen[0].starts_with("„M“: Kamera zugeschnitten")) << r.zeilen[0];
  EXPECT_EQ(filterVon(s, "M").size(), 2u);
  EXPECT_EQ(itemsVon(s, "Haupt")[0]["scale"], vec(1, 1));
}

TEST(KameraUmbau, NamenMitDoppelpunktenUndUnbekannteIds) {
  // "A::B" and "A" both carry a blur: the ID of "A::B" rebuilds "A::B" only.
  auto s = sammlung({szene("A::B", {f("obs_composite_blur", "Blur")}), szene("A", {f("obs_composite_blur", "Blur")}),
                     szene("B", {f("obs_composite_blur", "Blur")})});
  setzeSpracheWert("de");
  // Ids are matched as whole texts against the proposals and not split at "::". Three of these
  // match nothing: a source that does not exist, an unknown kind and a kind without a source.
  auto r = umbau(s, {"blur_klein::A::B", "blur_klein::Weg", "anders::A", "blur_klein"});
  // Entries without a match come first, in the sorted order of the set, and the rebuild that works
  // follows them.
  EXPECT_EQ(r.zeilen,
            (std::vector<std::string>{
                "✗ „anders::A“: nicht mehr in der Szenensammlung gefunden, nichts geändert",
                "✗ „blur_klein“: nicht mehr in der Szenensammlung gefunden, nichts geändert",
                "✗ „blur_klein::Weg“: nicht mehr in der Szenensammlung gefunden, nichts geändert",
                "„A::B“: vor dem Blur auf 480x270 verkleinert, Radius 10.0 → 2.50, in 0 Szenen passend vergrößert"}));
  EXPECT_EQ(filterVon(s, "A::B").size(), 2u);
  EXPECT_EQ(filterVon(s, "A").size(), 1u);
  EXPECT_EQ(filterVon(s, "B").size(), 1u);

  // One ID, two readings: ("X::Y", "Z") and ("X", "Y::Z") are both proposed.
  auto nv = [](std::string name) {
    return szene(name, {f("nv_greenscreen_filter", "NV", true, Json::objekt({{"mode", 1}}))}, {it("Cam")});
  };
  // Joined with "::", both pairs of blurred scene and background-removal scene give
  // "blur_ohne_nv::X::Y::Z", and the text alone does not tell which was ticked.
  auto t = sammlung({kam("Cam"), nv("Z"), nv("Y::Z"), szene("X::Y", {f("obs_composite_blur", "B")}, {unberuehrt("Z", 1)}),
                     szene("X", {f("obs_composite_blur", "B")}, {unberuehrt("Y::Z", 1)})});
  std::string vorher = text(t);
  setzeSpracheWert("en");
  r = umbau(t, {"blur_ohne_nv::X::Y::Z"});
  setzeSpracheWert("de");
  EXPECT_EQ(r.zeilen,
            (std::vector<std::string>{"✗ “blur_ohne_nv::X::Y::Z”: ambiguous (a name contains “::”), nothing changed"}));
  // Neither reading is tried: a wrong guess would rebuild a scene the user did not choose.
  EXPECT_FALSE(r.geaendert);
  EXPECT_EQ(text(t), vorher);
}

TEST(KameraUmbau, AnfuehrungszeichenUndSonderzeichenInNamen) {
  // The name contains the same typographic quotes that the result line puts around it, plus
  // characters that JSON has to escape or that an HTML-minded writer would.
  std::string n = "Cam \"<&>\" „x“";
  auto s = sammlung({kam(n, {f("nv_greenscreen_filter", "NV")})});
  auto r = umbau(s, {"nv_leistung::" + n});
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{"„" + n + "“: NVIDIA-Hintergrundentfernung im Leistungsmodus"}));
  // Written back without HTML escaping and read again unchanged.
  auto wieder = obs::SammlungAusText("s.json", text(s));
  ASSERT_TRUE(wieder);
  EXPECT_EQ(filterVon(*wieder, n)[0]["settings"]["mode"], Json(1));
}

TEST(KameraUmbau, FalscheTypenAendernNichtsUndStuerzenNicht) {
  // Written as raw text, so that nearly every place can hold a value of the wrong type: numbers
  // among the sources, null among the filters, texts as ids and sizes.
  auto s = obs::SammlungAusText("s.json", R"({"sources": [
      7, {"name": "BG", "id": "scene", "settings": {"items": [1, "x", {"name": 3}], "id_counter": "z"},
          "filters": [null, {"id": "obs_composite_blur", "settings": 5}]},
      {"name": "Cam", "id": "dshow_input", "filters": [{"id": "nv_greenscreen_filter", "settings": [1]}], "settings": 4},
      {"name": "Cam NV", "id": "scene", "settings": {"items": [{"name": "Cam", "id": "eins"}]},
       "filters": [{"id": "nv_greenscreen_filter", "enabled": 1, "settings": {"mode": null}}]},
      {"name": "M", "id": "scene", "settings": {"items": [{"name": "Cam", "scale": 2, "pos": [], "align": "5"}]},
       "filters": [{"id": "advanced_masks_filter", "settings": {"rectangle_width": "800", "rectangle_height": 600}}]}
    ], "groups": 5})");
  ASSERT_TRUE(s) << s.error().text;
  auto ziele = analyse::umbauZiele(*s, 1920, 1080);
  std::set<std::string> alle;
  for (const auto& z : ziele) alle.insert(z.eintrag.ID);
  // The mask is proposed although its width is unusable: that is noticed only when the rebuild
  // runs. No blur_ohne_nv appears, since no layer of "BG" names "Cam NV".
  EXPECT_EQ(alle, (std::set<std::string>{"blur_klein::BG", "maske_zuschnitt::M", "nv_leistung::Cam", "nv_leistung::Cam NV"}));
  auto r = KameraUmbau(*s, alle, groessen, 1920, 1080);
  // The mask's width is a text: unknown size, refused.
  EXPECT_EQ(r.zeilen, (std::vector<std::string>{
                          "„Cam“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                          "„Cam NV“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                          "✗ „M“: Maskengröße unbekannt, nichts geändert",
                          "„BG“: vor dem Blur auf 480x270 verkleinert, Radius 10.0 → 2.50, in 0 Szenen passend vergrößert"}));
  EXPECT_EQ(filterVon(*s, "Cam")[0]["settings"]["mode"], Json(1));
  // Index 2, because the null entry stays at 0 and the scale filter was inserted at 1. The
  // settings were the number 5, so the radius counts as 10 and becomes 2.5.
  EXPECT_EQ(zahlWert(filterVon(*s, "BG")[2]["settings"]["radius"]), 2.5);
}

TEST(SkaliereVec, NurObjekteWerdenMultipliziert) {
  // Four situations for one helper: a vector without y, a plain number, a vector with a text and
  // an overflowing number, and a key that is missing.
  Json o = Json::objekt({{"a", Json::objekt({{"x", 2}})}, {"b", 3}, {"c", Json::objekt({{"x", "q"}, {"y", Json::zahl("1e400")}})}});
  skaliereVec(o, "a", 4);
  skaliereVec(o, "b", 4);
  skaliereVec(o, "c", 4);
  skaliereVec(o, "fehlt", 4);
  // Both axes are always written for an object: the missing y, the text and 1e400 are read as 0
  // and stay 0. The plain number is left at 3, and the missing key is not created.
  EXPECT_EQ(schreibeJson(o), R"({"a":{"x":8,"y":0},"b":3,"c":{"x":0,"y":0}})");
}

}  // namespace
}  // namespace quorva::reparatur
