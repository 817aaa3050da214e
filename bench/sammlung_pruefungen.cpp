// The collection checks of browser sources, camera chains and camera sharing
// on a generated collection of about 20 MB whose cameras run through filter
// chains everywhere: 500 nested scenes, half of them blurred, masks over
// cameras, background-removal scenes inside blurred ones, effect scenes full
// of browser sources, 300 browser sources among them copies, master and
// single-show overlays. Against the time it takes to read that collection.
// Prints figures; never fails a test run.
#include <chrono>
#include <cstdio>
#include <string>

#include "analyse/kontext.h"
#include "basis/bau.h"
#include "obs/sammlung.h"

namespace {

// Items sit at the origin in full scale; besides id and name only the visibility varies. The name
// is inserted unescaped.
std::string item(int id, const std::string& name, bool sichtbar = true) {
  return R"({"align":5,"bounds":{"x":0.0,"y":0.0},"bounds_align":0,"bounds_type":0,"crop_bottom":0,"crop_left":0,)"
         R"("crop_right":0,"crop_top":0,"group_item_backup":false,"id":)" +
         std::to_string(id) + R"(,"locked":false,"name":")" + name +
         R"(","pos":{"x":0.0,"y":0.0},"private_settings":{},"rot":0.0,"scale":{"x":1.0,"y":1.0},)"
         R"("scale_filter":"disable","source_uuid":"00000000-0000-4000-8000-000000000000","visible":)" +
         (sichtbar ? "true" : "false") + "}";
}

// Returns one filter object without brackets, so several can be joined with commas into the list
// that quelle() and szene() expect. The settings must be a complete JSON object.
std::string filter(const std::string& art, const std::string& name, const std::string& einstellungen = "{}") {
  return R"({"id":")" + art + R"(","versioned_id":")" + art + R"(","enabled":true,"name":")" + name +
         R"(","settings":)" + einstellungen + "}";
}

// The filter list comes without its brackets, which are added here; an empty string therefore
// gives a valid empty array.
std::string quelle(const std::string& name, const std::string& art, const std::string& einstellungen,
                   const std::string& filterListe = "") {
  return R"({"balance":0.5,"deinterlace_field_order":0,"deinterlace_mode":0,"enabled":true,"flags":0,"hotkeys":{},"id":")" +
         art + R"(","mixers":255,"monitoring_type":0,"muted":false,"name":")" + name +
         R"(","prev_ver":486539266,"private_settings":{},"push-to-mute":false,"push-to-mute-delay":0,)"
         R"("push-to-talk":false,"push-to-talk-delay":0,"settings":)" +
         einstellungen + R"(,"filters":[)" + filterListe + R"(],"sync":0,"versioned_id":")" + art +
         R"(","volume":1.0})";
}

// A scene is a source of kind "scene" whose items lie in its settings. The fixed id_counter of 40
// stays above the highest item id used below, 15 (one camera, two scenes, twelve browser sources).
std::string szene(const std::string& name, const std::string& items, const std::string& filterListe = "") {
  return quelle(name, "scene", R"({"custom_size":false,"id_counter":40,"items":[)" + items + "]}", filterListe);
}

std::string sammlung() {
  std::string q;
  auto dazu = [&](const std::string& s) { q += (q.empty() ? "" : ",") + s; };
  // Puts a comma before each entry but the first, for the item and filter lists; dazu does the
  // same for the sources.
  auto liste = [](std::string& l, const std::string& s) { l += (l.empty() ? "" : ",") + s; };
  const std::string maske = filter("advanced_masks_filter", "Ecken",
                                   R"({"mask_type":"shape","shape_type":"rectangle","rectangle_width":800.0,)"
                                   R"("rectangle_height":600.0,"shape_center_x":960.0,"shape_center_y":540.0})");
  // Widget addresses repeat after 120 sources, the common period of 40 and 3: Browser 1, 121 and
  // 241 differ in name only. These are the copies, so changing either modulus changes how many
  // there are.
  for (int i = 0; i < 300; ++i) {
    std::string url;
    if (i % 50 == 0) url = "https://zelvo.de/overlay/master";
    else if (i % 7 == 0) url = "https://zelvo.de/?view=overlay&show=s" + std::to_string(i);
    else url = "https://widgets.example.com/w" + std::to_string(i % 40) + "?token=abc&theme=t" + std::to_string(i % 3);
    dazu(quelle("Browser " + std::to_string(i), "browser_source",
                R"({"url":")" + url + R"(","width":1920,"height":1080,"shutdown":false,"css":"body { margin: 0; }"})",
                filter("color_filter", "Farbe", R"({"opacity":0.5})")));
  }
  // Each camera yields two sources: the device itself, with a shader filter on odd numbers, and a
  // scene "Kamera N NV" holding just that camera. The background removal sits on this scene, not
  // on the camera.
  for (int i = 0; i < 20; ++i) {
    std::string k = "Kamera " + std::to_string(i);
    dazu(quelle(k, "dshow_input",
                R"({"video_device_id":"Cam )" + std::to_string(i) + R"(:\\\\?\\usb#vid_046d&pid_085e"})",
                i % 2 ? filter("shader_filter", "Farbe") : ""));
    dazu(szene(k + " NV", item(1, k), filter("nv_greenscreen_filter", "NVIDIA Hintergrund")));
  }
  // Nesting only runs forward and ends at scene 499, so there is no ring. The paths multiply,
  // though: scene 497 reaches 499 by 2 paths, 496 by 3, 495 by 5. A check that followed each path
  // anew, without remembering finished scenes, would not get through 500 of them.
  for (int s = 0; s < 500; ++s) {
    std::string items, filterListe;
    std::string kamera = "Kamera " + std::to_string(s % 20);
    int id = 0;
    // Every third scene takes its camera through the background-removal scene: scene 21 holds
    // "Kamera 1 NV", scene 22 plain "Kamera 2".
    liste(items, item(++id, s % 3 ? kamera : kamera + " NV"));
    // Each scene holds the next two, so every camera sits in long chains.
    for (int n : {s + 1, s + 2})
      if (n < 500) liste(items, item(++id, "Szene " + std::to_string(n)));
    // Items j = 3, 7 and 11 are hidden, the other nine visible. The start moves by 7 per scene
    // while 12 are taken, so neighbours share five: scene 0 has 0 to 11, scene 1 has 7 to 18.
    for (int j = 0; j < 12; ++j) liste(items, item(++id, "Browser " + std::to_string((s * 7 + j) % 300), j % 4 != 3));
    // The three conditions are independent and keep the order blur, mask, shader: scene 10 gets
    // blur and mask, scene 1 nothing, and every 70th scene, from 0 on, all three.
    if (s % 2 == 0) liste(filterListe, filter("obs_composite_blur", "Blur", R"({"radius":12.0})"));
    if (s % 5 == 0) liste(filterListe, maske);
    if (s % 7 == 0) liste(filterListe, filter("shader_filter", "Rahmen Shader"));
    dazu(szene("Szene " + std::to_string(s), items, filterListe));
  }
  for (int i = 0; q.size() < 20'000'000; ++i)
    dazu(quelle("Text " + std::to_string(i), "text_gdiplus_v2",
                R"({"text":")" + std::string(400, 'x') + R"(","font":{"face":"Arial","size":72}})"));
  // The size test in the loop above runs before each addition, so the text ends slightly over 20
  // MB. "Szene 0" must exist among the sources, as it is named as the current scene.
  return R"({"name":"Bench","current_scene":"Szene 0","groups":[],"sources":[)" + q + "]}";
}

}  // namespace

int main() {
  using namespace quorva;
  using Uhr = std::chrono::steady_clock;
  // Must agree with the overlay addresses in sammlung(), which spell out the same host and path
  // end.
  bau().webDomain = "zelvo.de";
  bau().overlayPfad = "master";
  std::string text = sammlung();
  auto t0 = Uhr::now();
  auto s = obs::SammlungAusText("bench.json", text);
  double lesen = std::chrono::duration<double, std::milli>(Uhr::now() - t0).count();
  if (!s) {
    std::printf("collection does not read: %s\n", s.error().text.c_str());
    // A collection that does not read ends the run with exit code 0, so the bench reports the
    // problem without failing.
    return 0;
  }
  std::printf("collection %.1f MB, read in %.1f ms\n", text.size() / 1e6, lesen);
  analyse::Kontext k;
  k.Sammlung = std::move(*s);
  double summe = 0;
  for (const auto& zeile : analyse::pruefungen) {
    const std::string_view id = zeile.id;
    if (!id.starts_with("pruefeBrowser") && id != "pruefeKameraKetten" && id != "pruefeKameraUmbau" &&
        id != "pruefeKameraTeilen")
      continue;
    auto t = Uhr::now();
    auto befunde = zeile.pruefung(k);
    double ms = std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
    // Only the check itself enters the sum; counting the entries and printing come after the time
    // is taken.
    summe += ms;
    std::size_t eintraege = 0;
    // A finding can hold several entries, so the entries are added up over all findings: two
    // findings with 3 and 5 entries print as 2 and 8.
    for (const auto& b : befunde) eintraege += b.Eintraege.size();
    std::printf("  %-26.*s %8.1f ms  %zu finding(s), %zu entries\n", static_cast<int>(id.size()), id.data(), ms,
                befunde.size(), eintraege);
  }
  // Sets the sum of the selected checks against the single read above; a value over 1 means that
  // checking took longer than reading.
  std::printf("all of them: %.1f ms = %.2f x reading the collection (target at most 1 x)\n", summe, summe / lesen);
}
