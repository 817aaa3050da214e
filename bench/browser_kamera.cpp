// The browser-source and camera-chain checks on a generated collection of
// about 20 MB (500 scenes, 300 browser sources), against the time it takes
// to read that collection. Prints figures; never fails a test run.
#include <chrono>
#include <cstdio>
#include <string>

#include "analyse/kontext.h"
#include "basis/bau.h"
#include "obs/sammlung.h"

namespace {

// Only id and name vary. All items share one source_uuid, so the name alone tells which source is
// meant. Names go into the JSON unescaped and must hold no quotes or backslashes.
std::string item(int id, const std::string& name) {
  return R"({"align":5,"bounds":{"x":0.0,"y":0.0},"bounds_align":0,"bounds_type":0,"crop_bottom":0,"crop_left":0,)"
         R"("crop_right":0,"crop_top":0,"group_item_backup":false,"id":)" +
         std::to_string(id) + R"(,"locked":false,"name":")" + name +
         R"(","pos":{"x":10.0,"y":20.0},"private_settings":{},"rot":0.0,"scale":{"x":0.5,"y":0.5},)"
         R"("scale_filter":"disable","source_uuid":"00000000-0000-4000-8000-000000000000","visible":true})";
}

// The settings and the filters are inserted as raw JSON: the first must be a complete object, the
// second a complete array with its brackets. The kind fills both id and versioned_id.
std::string quelle(const std::string& name, const std::string& art, const std::string& einstellungen,
                   const std::string& filter = "[]") {
  return R"({"balance":0.5,"deinterlace_field_order":0,"deinterlace_mode":0,"enabled":true,"flags":0,"hotkeys":{},"id":")" +
         art + R"(","mixers":255,"monitoring_type":0,"muted":false,"name":")" + name +
         R"(","prev_ver":486539266,"private_settings":{},"push-to-mute":false,"push-to-mute-delay":0,)"
         R"("push-to-talk":false,"push-to-talk-delay":0,"settings":)" +
         einstellungen + R"(,"filters":)" + filter + R"(,"sync":0,"versioned_id":")" + art + R"(","volume":1.0})";
}

std::string sammlung() {
  std::string q;
  auto dazu = [&](const std::string& s) { q += (q.empty() ? "" : ",") + s; };
  const std::string filter = R"([{"id":"color_filter","enabled":true,"name":"Farbe","settings":{"opacity":0.5}}])";
  // The order of the tests matters for source 0, which divides by both 50 and 7 and becomes a
  // master overlay. That leaves 6 master overlays, 42 single-show overlays and 252 widgets.
  for (int i = 0; i < 300; ++i) {
    std::string url;
    if (i % 50 == 0) url = "https://zelvo.de/overlay/master";
    else if (i % 7 == 0) url = "https://zelvo.de/?view=overlay&show=s" + std::to_string(i);
    else url = "https://widgets.example.com/w" + std::to_string(i % 40) + "?token=abc&theme=t" + std::to_string(i % 3);
    dazu(quelle("Browser " + std::to_string(i), "browser_source",
                R"({"url":")" + url + R"(","width":1920,"height":1080,"shutdown":false,"css":"body { margin: 0; }"})",
                filter));
  }
  // The raw string keeps the doubled backslashes, which the JSON reader turns into single ones.
  // The number at the end gives each camera its own device id.
  for (int i = 0; i < 20; ++i)
    dazu(quelle("Kamera " + std::to_string(i), "dshow_input",
                R"({"video_device_id":"Cam Link 4K:\\\\?\\usb#vid_0fd9&pid_0066)" + std::to_string(i) + R"("})",
                R"([{"id":"nv_greenscreen_filter","enabled":true,"name":"NV","settings":{}}])"));
  for (int s = 0; s < 500; ++s) {
    std::string items;
    // Of 24 items, 8 are cameras (j divisible by 3), 3 are the following scene (j = 5, 10, 20) and
    // 13 are browser sources. Scene 499 wraps round to Szene 0, so the nesting forms a ring, and a
    // walk through it has to remember where it has been.
    for (int j = 0; j < 24; ++j) {
      std::string name = j % 3 == 0   ? "Kamera " + std::to_string((s + j) % 20)
                         : j % 5 == 0 ? "Szene " + std::to_string((s + 1) % 500)
                                      : "Browser " + std::to_string((s * 7 + j) % 300);
      items += (items.empty() ? "" : ",") + item(j + 1, name);
    }
    // The id_counter equals the highest item id, j + 1 = 24; change it together with the loop
    // above.
    dazu(quelle("Szene " + std::to_string(s), "scene", R"({"custom_size":false,"id_counter":24,"items":[)" + items + "]}"));
  }
  // Filler sources up to about 20 MB, as real collections carry many media and text sources.
  for (int i = 0; q.size() < 20'000'000; ++i)
    dazu(quelle("Text " + std::to_string(i), "text_gdiplus_v2",
                R"({"text":")" + std::string(400, 'x') + R"(","font":{"face":"Arial","size":72}})"));
  return R"({"name":"Bench","current_scene":"Szene 0","groups":[],"sources":[)" + q + "]}";
}

}  // namespace

int main() {
  using namespace quorva;
  using Uhr = std::chrono::steady_clock;
  // These two values match the host and the last path part of the overlay addresses written by
  // sammlung(); change them together.
  bau().webDomain = "zelvo.de";
  bau().overlayPfad = "master";
  std::string text = sammlung();
  // The text is finished before the clock starts, so only the reading is timed, not the
  // generating.
  auto t0 = Uhr::now();
  auto s = obs::SammlungAusText("bench.json", text);
  double lesen = std::chrono::duration<double, std::milli>(Uhr::now() - t0).count();
  if (!s) {
    std::printf("collection does not read: %s\n", s.error().text.c_str());
    return 0;
  }
  std::printf("collection %.1f MB, read in %.1f ms\n", text.size() / 1e6, lesen);
  analyse::Kontext k;
  // Moved, not copied, as the collection is large; *s must not be used after this. The same k then
  // goes to each check.
  k.Sammlung = std::move(*s);
  double summe = 0;
  for (const auto& zeile : analyse::pruefungen) {
    const std::string_view id = zeile.id;
    // Picks the checks by id: a whole family by its prefix, the three camera checks by exact name.
    // A browser check added under that prefix is timed without a change here.
    if (!id.starts_with("pruefeBrowser") && id != "pruefeKameraTeilen" && id != "pruefeKameraKetten" &&
        id != "pruefeKameraUmbau")
      continue;
    auto t = Uhr::now();
    auto befunde = zeile.pruefung(k);
    double ms = std::chrono::duration<double, std::milli>(Uhr::now() - t).count();
    summe += ms;
    // The id is a string_view with no promised terminator, so its length is passed along for %.*s.
    std::printf("  %-26.*s %8.1f ms  %zu finding(s)\n", static_cast<int>(id.size()), id.data(), ms, befunde.size());
  }
  // The reading time is the yardstick: checks of 30 ms after a read of 60 ms print 0.50 x.
  std::printf("all of them: %.1f ms = %.2f x reading the collection (target at most 1 x)\n", summe, summe / lesen);
}
