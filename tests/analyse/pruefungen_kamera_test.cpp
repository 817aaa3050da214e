// Cameras behind expensive filter chains and the rebuild proposals: which
// filters count, how the scene tree is walked (cycles included), the entries'
// texts and byte order in both languages, the canvas and camera sizes, and
// collections with values of the wrong type anywhere.
#include "analyse/pruefungen_kamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <algorithm>
#include <string>
#include <vector>

#include "basis/sprache.h"
#include "hilfe/kamera_sammlung.h"

namespace quorva::analyse {
namespace {

using namespace quorva::test::kamera;

// Builds the input for the checks out of a collection, an optional profile text and an optional
// log text. The collection is taken by value, so a test can pass the same one again, for instance
// once per language.
Kontext kontext(obs::Sammlung s, std::string profil = "", std::string log = "") {
  Kontext k;
  k.Sammlung = std::move(s);
  // An empty string leaves the profile unset instead of parsing an empty one, so this is also the
  // case "no profile" that the canvas test expects to give 1920x1080.
  if (!profil.empty()) k.Profil = obs::IniAusText("basic.ini", profil);
  k.Log = std::move(log);
  // Has to follow the assignment of the log, because it prepares what is already stored in the
  // context.
  bereiteLogVor(k);
  return k;
}

// Keeps the order of the entries, so comparing with an expected list checks the sorting as well as
// the texts.
std::vector<std::string> texte(const std::vector<Eintrag>& e) {
  std::vector<std::string> aus;
  for (const auto& x : e) aus.push_back(x.Text);
  return aus;
}
// IDs are independent of the language, unlike the texts, and come back in entry order; tests that
// only care about the set sort the result themselves.
std::vector<std::string> ids(const std::vector<Eintrag>& e) {
  std::vector<std::string> aus;
  for (const auto& x : e) aus.push_back(x.ID);
  return aus;
}

// Covers the label of a filter: its own name, followed by the kind in brackets unless the name
// already contains it, ignoring case. "Blur" becomes "Blur (Composite Blur)", while "Mein
// COMPOSITE blur" stays as it is. The kind depends on the language, so
// "NVIDIA-Hintergrundentfernung" gets the addition only in English.
TEST(TeureFilter, LabelsNurFuerAktiveTeureFilter) {
  // One row per filter list with the labels expected in German and English. The row with the wrong
  // types is addressed below by index 4, so a new row belongs after it, or that index has to move
  // along.
  struct Fall {
    Json filter;
    std::vector<std::string> de, en;
  } faelle[] = {
      {Json::liste({f("obs_composite_blur", "Mein COMPOSITE blur")}), {"Mein COMPOSITE blur"}, {"Mein COMPOSITE blur"}},
      {Json::liste({f("obs_composite_blur", "Blur")}), {"Blur (Composite Blur)"}, {"Blur (Composite Blur)"}},
      {Json::liste({f("nv_greenscreen_filter", "NVIDIA-Hintergrundentfernung")}),
       {"NVIDIA-Hintergrundentfernung"},
       {"NVIDIA-Hintergrundentfernung (NVIDIA background removal)"}},
      {Json::liste({f("3d_effect_filter", "3d-effekt"), f("shader_filter", "Rahmen", false), f("move_source_filter", "Zoom"),
                    f("scale_filter", "Skalierung"), f("retro", "x")}),
       {"3d-effekt"},
       {"3d-effekt (3D effect)"}},
      // Wrong types: a filter that is no object, "enabled" as text, "filters" as an object.
      {Json::liste({Json(7), [] {
         // Starts from an ordinary shader filter and then stores a text under "enabled", which
         // gives a value of the wrong type that reads like "off".
         Json x = f("shader_filter", "S");
         x.setze("enabled", "false");
         return x;
       }()}),
       {},
       {}},
      {Json::objekt({{"id", "shader_filter"}}), {}, {}},
  };
  // "enabled" as a text counts as enabled: only the boolean false switches a filter off.
  faelle[4].de = {"S (Shader)"};
  faelle[4].en = {"S (Shader)"};
  for (auto& fall : faelle) {
    // The value goes in under "filters" unchanged, so the row with an object in place of a list
    // reaches the function as written.
    Json q = Json::objekt({{"name", "Cam"}, {"filters", fall.filter}});
    setzeSpracheWert("de");
    EXPECT_EQ(teureFilterVon(q), fall.de);
    setzeSpracheWert("en");
    EXPECT_EQ(teureFilterVon(q), fall.en);
  }
  // The language is shared by all tests of the process. Later tests compare German texts without
  // setting it, so each switch to English is undone at the end.
  setzeSpracheWert("de");
}

// A finding needs two links: an expensive filter on the camera and another on a scene that shows
// it. Each collection here has at most one link, or breaks the path between the two with a hidden
// item.
TEST(KameraKetten, KeineKetteOhneZweiGlieder) {
  // Expensive filter on the camera, but it is in no scene, or only hidden there.
  EXPECT_TRUE(pruefeKameraKetten(kontext(sammlung({kam("Cam", {f("obs_composite_blur", "Blur")})}))).empty());
  EXPECT_TRUE(pruefeKameraKetten(kontext(sammlung({kam("Cam", {f("obs_composite_blur", "Blur")}),
                                                   szene("A", {f("shader_filter", "S")}, {it("Cam", false)})})))
                  .empty());
  // One link only: the scene has no expensive filter, or a disabled one, or only a move filter.
  EXPECT_TRUE(pruefeKameraKetten(kontext(sammlung({kam("Cam", {f("obs_composite_blur", "Blur")}),
                                                   szene("A", {f("shader_filter", "S", false), f("move_source_filter", "M")},
                                                         {it("Cam")})})))
                  .empty());
  // A default context, without a collection and without the log preparation; both checks have to
  // return an empty list for it.
  Kontext ohne;
  EXPECT_TRUE(pruefeKameraKetten(ohne).empty());
  EXPECT_TRUE(pruefeKameraUmbau(ohne).empty());
}

// The scene counts follow the tree upwards and count each scene once. The camera sits in "Z Blur",
// "Hoch" and "Haupt", which makes 3; "Z Blur" sits in "Hoch" and "Haupt", which makes 2; "Hoch"
// sits only in "Haupt", which makes 1 despite the two items.
TEST(KameraKetten, GliederNachNamenEintraegeNachText) {
  // Cam → "Z Blur" (blur) → "Hoch" (shader) → "Haupt"; "Haupt" holds "Hoch" twice: counted once.
  auto s = sammlung({kam("Cam", {f("nv_greenscreen_filter", "Hintergrund")}),
                     szene("Z Blur", {f("obs_composite_blur", "Blur")}, {it("Cam")}),
                     szene("Hoch", {f("shader_filter", "Rahmen Shader")}, {it("Z Blur"), it("Cam")}),
                     szene("Haupt", {}, {it("Hoch"), it("Hoch")})});
  setzeSpracheWert("de");
  auto b = pruefeKameraKetten(kontext(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "kamera_ketten");
  EXPECT_EQ(b[0].Stufe, "info");
  EXPECT_EQ(b[0].Bereich, "Bild & Leistung");
  EXPECT_EQ(b[0].Titel, "Deine Kamera wird mehrfach mit teuren Filtern berechnet");
  // The chains are information only: no change is attached and nothing is pre-selected, so the
  // user gets the five steps of the guide instead.
  EXPECT_FALSE(b[0].Behebbar);
  EXPECT_FALSE(b[0].Vorgewaehlt);
  EXPECT_TRUE(b[0].Aenderungen.empty());
  EXPECT_EQ(b[0].Anleitung.size(), 5u);
  // Byte order of the Text: after "„Cam“ " comes "s" (0x73) before "→" (0xE2 0x86 0x92).
  EXPECT_EQ(texte(b[0].Eintraege),
            (std::vector<std::string>{"„Cam“ selbst", "„Cam“ → Kette „Hoch“", "„Cam“ → Kette „Z Blur“"}));
  // An ID is the camera's name and the name of the link, joined by "::". For the camera's own
  // filter both halves are the same.
  EXPECT_EQ(ids(b[0].Eintraege), (std::vector<std::string>{"Cam::Cam", "Cam::Hoch", "Cam::Z Blur"}));
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Hintergrund (NVIDIA-Hintergrundentfernung) · in 3 Szenen");
  // "Rahmen Shader" already names its kind, so no bracket follows, unlike "Hintergrund" and
  // "Blur".
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "Rahmen Shader · in 1 Szene");
  EXPECT_EQ(b[0].Eintraege[2].Hinweis, "Blur (Composite Blur) · in 2 Szenen");
  for (const auto& e : b[0].Eintraege) EXPECT_FALSE(e.Vorgewaehlt);

  // The same collection in English: texts and labels change, while order and counts stay the same.
  setzeSpracheWert("en");
  b = pruefeKameraKetten(kontext(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Bereich, "Video & performance");
  EXPECT_EQ(b[0].Titel, "Your camera is processed several times with expensive filters");
  EXPECT_EQ(texte(b[0].Eintraege),
            (std::vector<std::string>{"“Cam” itself", "“Cam” → chain “Hoch”", "“Cam” → chain “Z Blur”"}));
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "Rahmen Shader · in 1 scene");
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Hintergrund (NVIDIA background removal) · in 3 scenes");
  setzeSpracheWert("de");
}

TEST(KameraKetten, SzenenZyklusEndet) {
  // A → B → A: each scene holds the other; the walk up the tree ends.
  auto s = sammlung({kam("Cam", {f("shader_filter", "S")}), szene("A", {f("obs_composite_blur", "B1")}, {it("Cam"), it("B")}),
                     szene("B", {}, {it("A")})});
  auto b = pruefeKameraKetten(kontext(s));
  // The walk must remember the scenes it has visited, otherwise this call would not return.
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].Eintraege.size(), 2u);
  EXPECT_EQ(b[0].Eintraege[1].Text, "„Cam“ → Kette „A“");
  // The cycle leads from A to B and back to A, so A counts among its own enclosing scenes and the
  // number is 2, not 1.
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "B1 (Composite Blur) · in 2 Szenen");
}

// A camera scene with browser sources is reported from five enclosing scenes on, even though no
// expensive filter is involved. The loop tests both sides of the limit: 4 gives nothing, 5 gives
// one entry.
TEST(KameraKetten, EffektSzeneAbFuenfUmgebendenSzenen) {
  for (int umgebend : {4, 5}) {
    // "Alert" is hidden in the camera scene, so only two of the three browser sources may be
    // counted.
    std::vector<Json> q{kam("Cam"), browser("Konfetti"), browser("Regen"), browser("Alert"),
                        szene("Cam FX", {}, {it("Cam"), it("Regen"), it("Konfetti"), it("Alert", false)})};
    // A chain: "S1" holds "Cam FX", "S2" holds "S1", …
    for (int i = 1; i <= umgebend; ++i)
      q.push_back(szene("S" + std::to_string(i), {}, {it(i == 1 ? "Cam FX" : "S" + std::to_string(i - 1))}));
    auto b = pruefeKameraKetten(kontext(sammlung(q)));
    if (umgebend == 4) {
      EXPECT_TRUE(b.empty());
      continue;
    }
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].Eintraege.size(), 1u);
    EXPECT_EQ(b[0].Eintraege[0].ID, "effekte::Cam FX");
    EXPECT_EQ(b[0].Eintraege[0].Text, "Kamera-Szene „Cam FX“ enthält 2 Browserquellen und steckt in 5 Szenen");
    // The names do not follow the order of the items, where "Regen" comes first.
    EXPECT_EQ(b[0].Eintraege[0].Hinweis, "Konfetti, Regen");
    setzeSpracheWert("en");
    b = pruefeKameraKetten(kontext(sammlung(q)));
    EXPECT_EQ(b[0].Eintraege[0].Text, "Camera scene “Cam FX” contains 2 browser sources and is used in 5 scenes");
    setzeSpracheWert("de");
  }
}

TEST(KameraUmbau, VorschlaegeUndIhreBedingungen) {
  // The filter has no "mode" setting here, which counts as quality mode; that is why the rows
  // using this scene also expect "nv_leistung::Cam NV".
  auto nvSzene = szene("Cam NV", {f("nv_greenscreen_filter", "NV")}, {it("Cam")});
  // Blur rows: "blur_klein" is offered for a scene, not for a camera or a group, and an active
  // scale filter ahead of the blur rules it out, since the order of the filters matters.
  // "blur_ohne_nv" is offered for scenes and groups alike, if the blurred source holds a scene
  // with active background removal and a camera in it.
  struct Fall {
    std::string name;
    // Mask rows: "maske_zuschnitt" needs a scene with exactly one visible camera. A zoom of 100.0
    // passes as a number, while 150 or the text "100" rules the proposal out.
    std::vector<Json> quellen;
    // Has to be written in sorted order, because the result is sorted before the comparison.
    // Duplicates stay: two filters in quality mode on one camera give the same ID twice.
    std::vector<std::string> ids;
  } faelle[] = {
      {"blur in a scene", {kam("Cam"), szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam")})}, {"blur_klein::BG"}},
      {"scale filter before the blur",
       {szene("BG", {f("scale_filter", "S"), f("obs_composite_blur", "Blur")})},
       {}},
      {"scale filter after the blur", {szene("BG", {f("obs_composite_blur", "Blur"), f("scale_filter", "S")})}, {"blur_klein::BG"}},
      {"disabled scale filter before", {szene("BG", {f("scale_filter", "S", false), f("obs_composite_blur", "Blur")})}, {"blur_klein::BG"}},
      {"blur on the camera itself", {kam("Cam", {f("obs_composite_blur", "Blur")})}, {}},
      {"blur on a group", {gruppe("G", {f("obs_composite_blur", "Blur")})}, {}},
      {"blurred group over a background removal with a camera",
       {kam("Cam"), nvSzene, gruppe("G", {f("obs_composite_blur", "Blur")}, {it("Cam NV")})},
       {"blur_ohne_nv::G::Cam NV", "nv_leistung::Cam NV"}},
      {"blurred scene over a background removal with a camera",
       {kam("Cam"), nvSzene, szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam NV")})},
       {"blur_klein::BG", "blur_ohne_nv::BG::Cam NV", "nv_leistung::Cam NV"}},
      {"the background removal switched off",
       {kam("Cam"), szene("Cam NV", {f("nv_greenscreen_filter", "NV", false)}, {it("Cam")}),
        szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam NV")})},
       {"blur_klein::BG"}},
      // The camera carries the background removal itself: there is no camera
      // item to put in its place, so nothing is offered for it.
      {"background removal on the camera",
       {kam("Cam", {f("nvidia_greenscreen_filter", "NV", true, Json::objekt({{"mode", 1}}))}),
        szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam")})},
       {"blur_klein::BG"}},
      {"the background-removal scene holds no camera",
       {browser("Web"), szene("Cam NV", {f("nv_greenscreen_filter", "NV", true, Json::objekt({{"mode", 1}}))}, {it("Web")}),
        szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam NV")})},
       {"blur_klein::BG"}},
      {"mask over one camera", {kam("Cam"), szene("M", {maske()}, {it("Cam")})}, {"maske_zuschnitt::M"}},
      {"mask of another shape", {kam("Cam"), szene("M", {maske({{"shape_type", "circle"}})}, {it("Cam")})}, {}},
      {"mask with zoom 150", {kam("Cam"), szene("M", {maske({{"source_zoom", 150}})}, {it("Cam")})}, {}},
      {"mask with zoom 100.0", {kam("Cam"), szene("M", {maske({{"source_zoom", Json::zahl("100.0")}})}, {it("Cam")})}, {"maske_zuschnitt::M"}},
      {"mask with zoom as text", {kam("Cam"), szene("M", {maske({{"source_zoom", "100"}})}, {it("Cam")})}, {}},
      {"mask of another kind", {kam("Cam"), szene("M", {maske({{"mask_type", "source"}})}, {it("Cam")})}, {}},
      {"mask over two cameras", {kam("Cam"), kam("Cam2"), szene("M", {maske()}, {it("Cam"), it("Cam2")})}, {}},
      {"mask over one visible camera of two", {kam("Cam"), kam("Cam2"), szene("M", {maske()}, {it("Cam"), it("Cam2", false)})},
       {"maske_zuschnitt::M"}},
      {"mask on a group", {kam("Cam"), gruppe("G", {maske()}, {it("Cam")})}, {}},
      {"performance mode already on", {kam("Cam", {f("nv_greenscreen_filter", "NV", true, Json::objekt({{"mode", 1}}))})}, {}},
      {"two filters in quality mode",
       {kam("Cam", {f("nv_greenscreen_filter", "A"), f("nvidia_greenscreen_filter", "B", true, Json::objekt({{"mode", 0}})),
                    f("nv_greenscreen_filter", "C", false)})},
       {"nv_leistung::Cam", "nv_leistung::Cam"}},
  };
  for (const auto& fall : faelle) {
    auto e = umbauVorschlaege(sammlung(fall.quellen), 1920, 1080);
    auto ist = ids(e);
    // The proposals are fetched directly here, without the finding around them, so this test fixes
    // only which ones appear; their order is checked in the next test.
    std::sort(ist.begin(), ist.end());
    EXPECT_EQ(ist, fall.ids) << fall.name;
  }
}

// One collection that triggers all four kinds of proposal, so texts, sorting and pre-selection can
// be compared side by side.
TEST(KameraUmbau, BefundTexteSortierungUndStufe) {
  auto s = sammlung({kam("Cam"), szene("Cam NV", {f("nv_greenscreen_filter", "NV")}, {it("Cam")}),
                     szene("BG", {f("obs_composite_blur", "Blur")}, {it("Cam NV")}), szene("M", {maske()}, {it("Cam")})});
  setzeSpracheWert("de");
  auto b = pruefeKameraUmbau(kontext(s));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].ID, "kamera_umbau");
  // The level is "gelb" because pre-selected entries are present; the last part of this test shows
  // "info" when there are none.
  EXPECT_EQ(b[0].Stufe, "gelb");
  EXPECT_TRUE(b[0].Vorgewaehlt);
  EXPECT_TRUE(b[0].Behebbar);
  EXPECT_EQ(b[0].Titel, "Kamera-Kette sparsamer umbauen");
  EXPECT_EQ(b[0].Was, "Diese Umbauten kann der OBS Quorva selbst machen:");
  // A single change stands for the whole finding, however many entries it has.
  ASSERT_EQ(b[0].Aenderungen.size(), 1u);
  EXPECT_EQ(b[0].Aenderungen[0].Art, "kamera_umbau");
  // Sorted by text, not by kind: both "BG" entries come first, and "K" sorts before the lower-case
  // "e". The size is a quarter of the 1920x1080 canvas on each side, so 480x270.
  EXPECT_EQ(texte(b[0].Eintraege),
            (std::vector<std::string>{"„BG“: Kamera direkt statt „Cam NV“ (keine zweite NVIDIA-Hintergrundentfernung)",
                                      "„BG“: erst auf 480x270 verkleinern, dann weichzeichnen",
                                      "„Cam NV“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                                      "„M“: Kamera zuschneiden statt Maske und Shader"}));
  // A quarter of the width times a quarter of the height gives the sixteenth: 129600 of 2073600
  // pixels.
  EXPECT_EQ(b[0].Eintraege[1].Hinweis,
            "Sieht gleich aus (Radius und Größe werden mitgerechnet), der Blur rechnet aber nur noch ein Sechzehntel der "
            "Pixel.");
  EXPECT_TRUE(b[0].Eintraege[0].Vorgewaehlt);
  EXPECT_TRUE(b[0].Eintraege[1].Vorgewaehlt);
  // Performance mode makes the edges coarser, as its hint says, so the user has to choose it; the
  // same goes for the cropping below.
  EXPECT_FALSE(b[0].Eintraege[2].Vorgewaehlt);
  EXPECT_FALSE(b[0].Eintraege[3].Vorgewaehlt);

  setzeSpracheWert("en");
  // The target size follows the canvas from the profile: 1280x720 divided by four gives 320x180.
  b = pruefeKameraUmbau(kontext(s, "[Video]\nBaseCX=1280\nBaseCY=720\n"));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Titel, "Rebuild the camera chain more efficiently");
  EXPECT_EQ(b[0].Was, "OBS Quorva can make these changes itself:");
  EXPECT_EQ(texte(b[0].Eintraege),
            (std::vector<std::string>{"“BG”: camera directly instead of “Cam NV” (no second NVIDIA background removal)",
                                      "“BG”: shrink to 320x180 first, then blur",
                                      "“Cam NV”: NVIDIA background removal in performance mode",
                                      "“M”: crop the camera instead of mask and shader"}));
  EXPECT_EQ(b[0].Eintraege[2].Hinweis,
            "Much less GPU load, the edges around you get a bit coarser. Just try it, you can go back via “Backups”.");
  setzeSpracheWert("de");

  // Only mask and performance-mode entries: information, nothing pre-selected.
  b = pruefeKameraUmbau(kontext(sammlung({kam("Cam", {f("nv_greenscreen_filter", "NV")}), szene("M", {maske()}, {it("Cam")})})));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Stufe, "info");
  EXPECT_FALSE(b[0].Vorgewaehlt);
}

// The canvas size falls back to 1920x1080 for zero, negative, overflowing (1e400) or non-numeric
// values, and for a value outside the [Video] section.
TEST(KameraUmbau, LeinwandUndKameraGroessen) {
  struct Fall {
    std::string profil;
    std::pair<double, double> groesse;
  } faelle[] = {
      {"", {1920, 1080}},
      {"[Video]\nBaseCX=2560\nBaseCY=1440\n", {2560, 1440}},
      {"[Video]\nBaseCX=0\nBaseCY=-5\n", {1920, 1080}},
      {"[Video]\nBaseCX=1e400\nBaseCY=abc\n", {1920, 1080}},
      {"[Allgemein]\nBaseCX=640\n", {1920, 1080}},
  };
  for (const auto& fall : faelle) EXPECT_EQ(leinwand(kontext(sammlung({}), fall.profil)), fall.groesse) << fall.profil;

  // A resolution belongs to the device named in the line before it. "Cam" appears twice, and the
  // later 1920x1080 replaces 1280x720. A zero width, three numbers or a word give no size.
  std::string log =
      "10:00:01.000: [DShow Device: 'Cam'] settings updated: \n"
      "10:00:01.000: \tresolution: 1280x720\n"
      "10:00:02.000: [DShow Device: 'Cam'] settings updated: \n"
      "10:00:02.000: \tresolution: 1920x1080\n"
      "10:00:03.000: [DShow Device: 'Null'] settings updated: \n"
      "10:00:03.000: \tresolution: 0x1080\n"
      "10:00:04.000: [DShow Device: 'Drei'] settings updated: \n"
      "10:00:04.000: \tresolution: 1x2x3\n"
      "10:00:05.000: [DShow Device: 'Text'] settings updated: \n"
      "10:00:05.000: \tresolution: breit\n";
  auto g = kameraGroessen(kontext(sammlung({}), "", log));
  // Compares the whole map, so it also proves that the three devices with unusable resolutions
  // leave no entry behind.
  EXPECT_EQ(g, (KameraGroessen{{"Cam", {1920, 1080}}}));
}

TEST(KameraUmbau, FalscheTypenUeberall) {
  // Every value of the wrong type in turn: the checks answer normally.
  auto s = obs::SammlungAusText("s.json", R"({"sources": [
      7, "x", null,
      {"name": 5, "id": "scene", "settings": {"items": [1, {"name": ["Cam"]}]}, "filters": {"id": "obs_composite_blur"}},
      {"name": "Cam", "id": "dshow_input", "filters": [3, {"id": "obs_composite_blur", "enabled": "ja"}], "settings": 4},
      {"name": "A", "id": "scene", "settings": {"items": "Cam"}, "filters": [{"id": "obs_composite_blur", "settings": []}]},
      {"name": "B", "id": "scene", "settings": {"items": [{"name": "Cam", "visible": "nein", "id": "x"}, {"name": "A", "visible": 0}]},
       "filters": [{"id": "advanced_masks_filter", "settings": {"mask_type": 3, "source_zoom": null}},
                   {"id": "nv_greenscreen_filter", "settings": {"mode": "1"}}]},
      {"name": "C", "id": ["scene"], "settings": {"items": [{"name": "B"}]}}
    ], "groups": {"name": "G"}})");
  // The text is valid JSON, so loading must succeed; the wrong types are left for the checks to
  // deal with.
  ASSERT_TRUE(s) << s.error().text;
  auto k = kontext(std::move(*s));
  auto ketten = pruefeKameraKetten(k);
  ASSERT_EQ(ketten.size(), 1u);
  // The texts "ja" for "enabled" and "nein" for "visible" do not switch anything off, so the
  // camera's blur and its item in "B" both count. "A" is no link, because its "items" is a text
  // and therefore holds no camera.
  EXPECT_EQ(ids(ketten[0].Eintraege), (std::vector<std::string>{"Cam::Cam", "Cam::B"}));
  auto umbau = pruefeKameraUmbau(k);
  ASSERT_EQ(umbau.size(), 1u);
  auto e = ids(umbau[0].Eintraege);
  std::sort(e.begin(), e.end());
  // The blur in "A" counts although its settings are a list. In "B" a numeric mask type and a null
  // zoom do not prevent the crop proposal, and the mode "1" as text does not count as performance
  // mode.
  EXPECT_EQ(e, (std::vector<std::string>{"blur_klein::A", "maske_zuschnitt::B", "nv_leistung::B"}));
}

}  // namespace
}  // namespace quorva::analyse
