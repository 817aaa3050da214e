/*
 * Looks through an OBS scene collection for cameras whose picture is costly to compute and turns
 * what it finds into two findings. Items refer to sources by name, so both paths resolve them
 * through namensIndex. pruefeKameraKetten also builds a Baum, walks up from each camera and
 * collects the filtered places on the way. pruefeKameraUmbau takes the canvas size from leinwand
 * and the entries from umbauVorschlaege, which strips the targets of umbauZiele. Index and tree
 * are built anew per call, and the index points into the collection, which has to stay alive and
 * unchanged meanwhile.
 */
#include "analyse/pruefungen_kamera.h"

#include <fmt/printf.h>

#include <algorithm>
#include <set>

#include "basis/sprache.h"

namespace quorva::analyse {

// Looked up by exact, case-sensitive id. A new row shows up in the camera chain finding through
// teureFilterVon, but not in the rebuild proposals: umbauZiele tests its own fixed ids and never
// reads this table.
const std::map<std::string_view, FilterLabel> teureFilter{
    {"nv_greenscreen_filter", {"NVIDIA-Hintergrundentfernung", "NVIDIA background removal"}},
    {"nvidia_greenscreen_filter", {"NVIDIA-Hintergrundentfernung", "NVIDIA background removal"}},
    {"shader_filter", {"Shader", "Shader"}},
    {"shadertastic_filter", {"Shader (Shadertastic)", "Shader (Shadertastic)"}},
    {"3d_effect_filter", {"3D-Effekt", "3D effect"}},
    {"obs_composite_blur", {"Composite Blur", "Composite Blur"}},
    {"advanced_masks_filter", {"Advanced Mask", "Advanced Mask"}},
    {"face_tracker_filter", {"Face Tracker", "Face Tracker"}},
    {"background_removal", {"Hintergrundentfernung (Plugin)", "Background removal (plugin)"}},
    {"streamfx-filter-blur", {"Blur (StreamFX)", "Blur (StreamFX)"}},
    {"obs_retro_effects_filter", {"Retro-Effekt", "Retro effect"}},
    // Moves other sources around; the mask-to-crop rebuild switches it off
    // with the effects, but on its own it is no expensive filter.
    {"move_source_filter", {"", ""}},
};

using obs::liste;
using obs::text;

// The pointers refer to the collection's own objects, nothing is copied. Callers compare
// index[name] with the object at hand to pass over one whose name a later object took over: with
// two sources called "Cam", the first fails that test and the second passes, so the name is
// handled once.
std::unordered_map<std::string, const Json*> namensIndex(const obs::Sammlung& s) {
  std::unordered_map<std::string, const Json*> index;
  for (const Json* q : s.Quellen()) index[text((*q)["name"])] = q;
  return index;
}

// A missing value, a number 0 or the text "false" is not a boolean, so such a filter still counts
// as enabled.
bool filterAn(const Json& filter) {
  const Json& an = filter["enabled"];
  return !(an.istBool() && !an.wahr());
}

bool itemSichtbar(const Json& item) {
  const Json& an = item["visible"];
  return !(an.istBool() && !an.wahr());
}

bool istContainer(const Json& quelle) {
  const std::string& id = text(quelle["id"]);
  return id == "scene" || id == "group";
}

namespace {

// Hands out a reference, not a copy, so the result must not be kept longer than the collection it
// was read from.
const std::vector<Json>& itemsVon(const Json& quelle) { return liste(obs::einstellungen(quelle)["items"]); }

bool istNvidia(const Json& filter) {
  const std::string& id = text(filter["id"]);
  return id == "nv_greenscreen_filter" || id == "nvidia_greenscreen_filter";
}

// The object an item refers to, or nullptr.
const Json* ziel(const std::unordered_map<std::string, const Json*>& index, const Json& item) {
  auto it = index.find(text(item["name"]));
  return it == index.end() ? nullptr : it->second;
}

// Accepts nullptr so that the result of ziel() can be passed straight in; an item whose source
// does not exist simply has no matching id.
bool hatId(const Json* q, std::string_view id) { return q && text((*q)["id"]) == id; }

std::string verbunden(const std::vector<std::string>& teile) {
  std::string aus;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? ", " : "") + teile[i];
  return aus;
}

// The scene tree by name: which containers hold which names (visible items
// only, each name once per container) and, the other way, which containers
// hold a name. Names are numbered so that the walks up the tree stay cheap on
// collections with thousands of items.
struct Baum {
  // The number is the position in namen, eltern, kinder, marke and umfang alike. These vectors
  // therefore always have the same length, and only nr() may grow them.
  std::unordered_map<std::string, int> nummer;
  std::vector<std::string> namen;
  // Each relation is stored twice, as a child of the container and as a parent of the child; both
  // sides have to be changed together.
  std::vector<std::vector<int>> eltern, kinder;
  std::vector<int> kinderReihe;  // containers with children, in the order they were first seen
  // marke[x] == runde means x was reached in the current walk. Raising runde invalidates all marks
  // at once, so no walk has to clear the vector first.
  std::vector<int> marke;
  int runde = 0;
  // The stored sizes hold only while the relations stay as they are; the constructor adds the last
  // ones before a size can be asked for.
  std::vector<int> umfang;  // size of the enclosing set, -1 while not worked out

  int nr(const std::string& name) {
    // The number offered is namen.size() before the push_back, which is exactly the position the
    // new name gets. For a known name try_emplace leaves the stored number alone. A further
    // per-name vector would need its own line in the block below.
    auto [it, neu] = nummer.try_emplace(name, static_cast<int>(namen.size()));
    if (neu) {
      namen.push_back(name);
      eltern.emplace_back();
      kinder.emplace_back();
      marke.push_back(0);
      umfang.push_back(-1);
    }
    return it->second;
  }

  explicit Baum(const obs::Sammlung& s) {
    for (const Json* q : s.Quellen()) {
      // Same-named containers are not sorted out through the index here; each of them adds its
      // items to the one number they share.
      if (!istContainer(*q)) continue;
      int c = nr(text((*q)["name"]));
      std::set<std::string> gesehen;
      for (const Json& item : itemsVon(*q)) {
        if (!item.istObjekt() || !itemSichtbar(item)) continue;
        const std::string& name = text(item["name"]);
        // A camera placed twice in one scene counts as one relation, since the question is which
        // containers hold it and not how often.
        if (!gesehen.insert(name).second) continue;
        // nr() can reallocate kinder and eltern, so the code keeps numbers and indexes the vectors
        // afresh instead of holding references across this call.
        int kind = nr(name);
        // Two container objects of one name share their relations.
        if (std::find(kinder[c].begin(), kinder[c].end(), kind) != kinder[c].end()) continue;
        // Has to run before the push_back: the list is empty just once, so a container enters
        // kinderReihe a single time, and one without visible items never does.
        if (kinder[c].empty()) kinderReihe.push_back(c);
        kinder[c].push_back(kind);
        eltern[kind].push_back(c);
      }
    }
  }

  // Every container above a name, each once; a cycle in the tree ends at a
  // container already seen.
  std::vector<int> umgebend(int n) {
    // Walks upwards with its own stack instead of recursion. The start is not marked, so it turns
    // up in the result when a cycle leads back to it. Example: a camera lies in A and B, and both
    // lie in C. The first step yields A and B, the next yields C, and the second way to C finds
    // its mark set, so the result has three containers.
    std::vector<int> aus, offen{n};
    ++runde;
    while (!offen.empty()) {
      int x = offen.back();
      offen.pop_back();
      for (int e : eltern[x]) {
        if (marke[e] == runde) continue;
        marke[e] = runde;
        aus.push_back(e);
        offen.push_back(e);
      }
    }
    return aus;
  }
  int anzahlUmgebend(int n) {
    // An empty set gives 0, which is stored like any other size; that is why -1 and not 0 stands
    // for "not worked out". Groups count here as well as scenes.
    if (umfang[n] < 0) umfang[n] = static_cast<int>(umgebend(n).size());
    return umfang[n];
  }
};

std::string szenenText(int n) { return mehrzahl(n, T("1 Szene", "1 scene"), T("%d Szenen", "%d scenes")); }

}  // namespace

std::vector<std::string> teureFilterVon(const Json& quelle) {
  std::vector<std::string> aus;
  for (const Json& f : liste(quelle["filters"])) {
    if (!filterAn(f)) continue;
    auto it = teureFilter.find(text(f["id"]));
    // An empty German label keeps the filter out of the list in both languages.
    if (it == teureFilter.end() || it->second.de.empty()) continue;
    const std::string& name = text(f["name"]);
    std::string label = T(it->second.de, it->second.en);
    // Compared without regard to case, against the label in the current language. A filter named
    // "My composite blur" already contains "Composite Blur" and is listed as it is; one named
    // "Soft" becomes "Soft (Composite Blur)".
    if (klein(name).find(klein(label)) != std::string::npos) aus.push_back(name);
    else aus.push_back(fmt::sprintf("%s (%s)", name, label));
  }
  return aus;
}

// Collects entries in two passes. The first takes each camera that is placed somewhere and gathers
// the places that filter it expensively: the camera itself and the containers above it. The second
// looks for often used camera scenes that also carry several browser sources. Either pass alone is
// enough for the finding.
std::vector<Befund> pruefeKameraKetten(const Kontext& k) {
  if (!k.Sammlung) return {};
  const obs::Sammlung& s = *k.Sammlung;
  auto index = namensIndex(s);
  Baum baum(s);

  // The expensive labels of a name's indexed object, worked out once.
  std::unordered_map<int, std::vector<std::string>> labels;
  // Several cameras often share the same containers, so the result is kept per number, empty lists
  // included. The returned references stay valid while further entries are added, because an
  // unordered_map does not move its elements when it rehashes. A name without a source object gets
  // an empty list.
  auto labelsVon = [&](int n) -> const std::vector<std::string>& {
    auto [it, neu] = labels.try_emplace(n);
    if (neu) {
      auto q = index.find(baum.namen[n]);
      if (q != index.end()) it->second = teureFilterVon(*q->second);
    }
    return it->second;
  };

  std::vector<Eintrag> ketten;
  for (const Json* q : s.Quellen()) {
    const std::string& kamera = text((*q)["name"]);
    // Items can reach a source by name alone, so of several objects with one name just the indexed
    // one is examined.
    if (index[kamera] != q || !hatId(q, "dshow_input")) continue;
    auto nr = baum.nummer.find(kamera);
    // A camera that no container shows as a visible item is left out, even with expensive filters
    // of its own.
    if (nr == baum.nummer.end() || baum.eltern[nr->second].empty()) continue;
    std::vector<int> glieder;
    if (!labelsVon(nr->second).empty()) glieder.push_back(nr->second);
    // The walk can return the camera's own number when containers of the same name form a loop;
    // without the comparison its filters would count twice.
    for (int c : baum.umgebend(nr->second))
      if (c != nr->second && !labelsVon(c).empty()) glieder.push_back(c);
    // One filtered place means the camera is computed through one chain, which is not worth
    // reporting. A camera with a shader inside a scene with a blur already makes two, just like an
    // unfiltered camera in two filtered scenes.
    if (glieder.size() < 2) continue;
    std::sort(glieder.begin(), glieder.end(), [&](int a, int b) { return baum.namen[a] < baum.namen[b]; });
    for (int g : glieder) {
      const std::string& name = baum.namen[g];
      Eintrag e;
      e.ID = kamera + "::" + name;
      e.Text = g == nr->second ? fmt::sprintf(T("„%s“ selbst", "“%s” itself"), kamera)
                               : fmt::sprintf(T("„%s“ → Kette „%s“", "“%s” → chain “%s”"), kamera, name);
      // The count is that of the containers above this link, without the link itself. It shows how
      // widely the chain is used.
      e.Hinweis = fmt::sprintf("%s · in %s", verbunden(labelsVon(g)), szenenText(baum.anzahlUmgebend(g)));
      ketten.push_back(std::move(e));
    }
  }
  // Sorting by the finished text groups the entries by camera. The comparison goes by bytes, and
  // the arrow's first byte is higher than any ASCII letter, so a camera's "itself" entry comes
  // before its chains. The browser entries below are added afterwards and stay at the end.
  std::stable_sort(ketten.begin(), ketten.end(), [](const Eintrag& a, const Eintrag& b) { return a.Text < b.Text; });

  // Looks at direct children only: camera and browser sources have to lie in the same container,
  // not in one nested inside it.
  for (int c : baum.kinderReihe) {
    std::vector<std::string> browser;
    bool kamera = false;
    for (int kind : baum.kinder[c]) {
      auto it = index.find(baum.namen[kind]);
      if (it == index.end()) continue;
      if (hatId(it->second, "browser_source")) browser.push_back(baum.namen[kind]);
      if (hatId(it->second, "dshow_input")) kamera = true;
    }
    if (!kamera || browser.size() < 2) continue;
    // Worked out after the cheap test above, so the tree is walked only for containers that hold a
    // camera and at least two browser sources. A container with four others above it is dropped,
    // with five it is reported.
    int n = baum.anzahlUmgebend(c);
    if (n < 5) continue;
    std::sort(browser.begin(), browser.end());
    const std::string& name = baum.namen[c];
    ketten.push_back({"effekte::" + name,
                      fmt::sprintf(T("Kamera-Szene „%s“ enthält %d Browserquellen und steckt in %d Szenen",
                                     "Camera scene “%s” contains %d browser sources and is used in %d scenes"),
                                   name, static_cast<int>(browser.size()), n),
                      verbunden(browser), false});
  }
  if (ketten.empty()) return {};

  Befund b;
  b.ID = "kamera_ketten";
  b.Bereich = bBild();
  b.Stufe = "info";
  b.Titel = T("Deine Kamera wird mehrfach mit teuren Filtern berechnet",
              "Your camera is processed several times with expensive filters");
  b.Was = T("Dieselbe Kamera läuft durch mehrere eigene Filterketten. Jede Kette kostet für jedes Bild einzeln "
            "Grafikleistung:",
            "The same camera runs through several separate filter chains. Each chain costs GPU power for every "
            "single frame:");
  b.Warum = T("Laufen zwei Ketten gleichzeitig (zum Beispiel Quer- und Hochformat oder Kamera plus weichgezeichneter "
              "Hintergrund), berechnet die Grafikkarte die Kamera zwei- oder dreimal. Das ist meist die größte "
              "einzelne Last in OBS und treibt die Renderzeit hoch.",
              "When two chains run at the same time (for example landscape and vertical, or camera plus a blurred "
              "background), the graphics card computes the camera two or three times. That is usually the largest "
              "single load in OBS and drives the render time up.");
  b.Loesung = T("So baust du es sauber um (vorher sichert der OBS Quorva, wenn du etwas behebst):",
                "How to rebuild it cleanly (OBS Quorva backs up before any fix):");
  // These steps are for the user to carry out by hand. Unlike kamera_umbau, this finding carries
  // no Aenderungen.
  b.Anleitung = {
      T("Lege eine zentrale Szene „Kamera fertig“ an: Kamera, Greenscreen oder Hintergrundentfernung und Shader "
        "stecken genau einmal darin.",
        "Create one central scene “Camera ready”: camera, green screen or background removal and shaders are in it "
        "exactly once."),
      T("Überall sonst, auch in den Hochformat-Szenen, fügst du nur diese Szene ein. Ausschnitt und Zoom machst du "
        "über die Transformation oder das Zuschneiden von OBS statt mit weiteren Filtern.",
        "Everywhere else, vertical scenes included, add only that scene. Do crop and zoom through OBS's transform "
        "or crop instead of extra filters."),
      T("Effekte (Konfetti, Regen, Kappagen und Ähnliches) kommen in eine eigene Szene „Kamera-Effekte“, die du nur "
        "dort einfügst, wo du sie brauchst.",
        "Effects (confetti, rain, Kappagen and the like) go into their own scene “Camera effects”, which you add "
        "only where you need it."),
      T("Für einen unscharfen Hintergrund: ein Filter „Skalierung“ auf etwa 480p vor „Composite Blur“ lässt den "
        "Blur nur noch einen Bruchteil kosten.",
        "For a blurred background: a “Scaling” filter to about 480p before “Composite Blur” makes the blur cost a "
        "fraction."),
      T("Danach sollten „Szenen messen“ und „Zerlegen“ im Live-Test für die Kamera-Szenen deutlich niedrigere "
        "Renderzeiten zeigen.",
        "Afterwards “Measure scenes” and “Break down” in the live test should show clearly lower render times for "
        "the camera scenes."),
  };
  b.Eintraege = std::move(ketten);
  return {std::move(b)};
}

// Runs independent tests on each indexed source, so one source can yield several proposals. The
// canvas size only goes into the text of blur_klein and has no say in which rebuilds are proposed.
std::vector<UmbauZiel> umbauZiele(const obs::Sammlung& s, double w, double h) {
  auto index = namensIndex(s);
  std::vector<UmbauZiel> aus;
  for (const Json* q : s.Quellen()) {
    const std::string& n = text((*q)["name"]);
    if (index[n] != q) continue;
    const auto& filter = liste((*q)["filters"]);

    // Small blur: no scale filter in front of the first enabled blur yet.
    // Scenes only: the scale filter is sized from the canvas, so a group
    // smaller than the canvas would come back stretched to it.
    auto blur = std::find_if(filter.begin(), filter.end(),
                             [](const Json& f) { return filterAn(f) && text(f["id"]) == "obs_composite_blur"; });
    // Order matters, as OBS applies filters from first to last: a scale filter before the blur
    // already saves the work, one behind it does not. Without a blur the range covers the whole
    // list, but then the result is not used, because the condition below asks for a blur first.
    bool skaliert = std::any_of(filter.begin(), blur,
                                [](const Json& f) { return filterAn(f) && text(f["id"]) == "scale_filter"; });
    // A quarter of each side is a sixteenth of the area: 1920 x 1080 becomes 480 x 270, so 129600
    // instead of 2073600 pixels.
    if (blur != filter.end() && text((*q)["id"]) == "scene" && !skaliert)
      aus.push_back({{"blur_klein::" + n,
                      fmt::sprintf(T("„%s“: erst auf %.0fx%.0f verkleinern, dann weichzeichnen",
                                     "“%s”: shrink to %.0fx%.0f first, then blur"),
                                   n, 0.25 * w, 0.25 * h),
                      T("Sieht gleich aus (Radius und Größe werden mitgerechnet), der Blur rechnet aber nur noch ein "
                        "Sechzehntel der Pixel.",
                        "Looks the same (radius and size are adjusted), but the blur only processes a sixteenth of "
                        "the pixels."),
                      true},
                     "blur_klein",
                     n,
                     ""});

    // Blur without a second background removal: only where the item's source
    // holds the camera that the rebuild puts in its place.
    if (blur != filter.end()) {
      // Three levels are involved. Example: scene "Background" has the blur and shows scene "Me",
      // which has the NVIDIA filter and contains the camera "Webcam". The proposal then has n =
      // "Background" and m = "Me", and the rebuild can show "Webcam" there directly.
      for (const Json& item : itemsVon(*q)) {
        if (!item.istObjekt() || !itemSichtbar(item)) continue;
        const Json* v = ziel(index, item);
        if (!v) continue;
        const auto& vf = liste((*v)["filters"]);
        if (!std::any_of(vf.begin(), vf.end(), [](const Json& f) { return filterAn(f) && istNvidia(f); })) continue;
        const auto& vi = itemsVon(*v);
        // Only the items of v itself are searched; a camera one container deeper does not qualify.
        if (!std::any_of(vi.begin(), vi.end(), [&](const Json& i) { return hatId(ziel(index, i), "dshow_input"); }))
          continue;
        const std::string& m = text(item["name"]);
        aus.push_back({{"blur_ohne_nv::" + n + "::" + m,
                        fmt::sprintf(T("„%s“: Kamera direkt statt „%s“ (keine zweite NVIDIA-Hintergrundentfernung)",
                                       "“%s”: camera directly instead of “%s” (no second NVIDIA background removal)"),
                                     n, m),
                        T("Im unscharfen Hintergrund ist dann auch der echte Raum zu sehen, weichgezeichnet. Die ganze "
                          "NVIDIA-Berechnung für diese Kopie fällt weg.",
                          "The blurred background then also shows the real room, blurred. The entire NVIDIA "
                          "computation for this copy is gone."),
                        true},
                       "blur_ohne_nv",
                       n,
                       m});
      }
    }

    // Mask to crop: a plain rectangle over exactly one camera of a scene.
    auto maske = std::find_if(filter.begin(), filter.end(),
                              [](const Json& f) { return filterAn(f) && text(f["id"]) == "advanced_masks_filter"; });
    // Only the first enabled mask is judged.
    if (text((*q)["id"]) == "scene" && maske != filter.end()) {
      const Json& e = obs::objekt((*maske)["settings"]);
      // A setting that is missing, empty or not a text passes as if it had the wanted value; only
      // a different text rules the rebuild out.
      auto leerOder = [&](const char* schluessel, std::string_view wert) {
        const Json& v = e[schluessel];
        return !v.istText() || v.text().empty() || v.text() == wert;
      };
      // A missing zoom passes like 100. Any other number, and any value that is not a number,
      // rules the rebuild out.
      const Json& zoom = e["source_zoom"];
      bool form = leerOder("mask_type", "shape") && leerOder("shape_type", "rectangle") &&
                  (zoom.istNull() || (zoom.istZahl() && zahlWert(zoom) == 100));
      const auto& items = itemsVon(*q);
      auto kameras = std::count_if(items.begin(), items.end(), [&](const Json& i) {
        return i.istObjekt() && itemSichtbar(i) && hatId(ziel(index, i), "dshow_input");
      });
      // Hidden cameras do not count, so one visible and one hidden camera still qualify. The entry
      // is not preselected because the picture changes: rounded corners and soft edges are lost.
      if (form && kameras == 1)
        aus.push_back({{"maske_zuschnitt::" + n,
                        fmt::sprintf(T("„%s“: Kamera zuschneiden statt Maske und Shader",
                                       "“%s”: crop the camera instead of mask and shader"),
                                     n),
                        T("Gleicher Ausschnitt an gleicher Stelle, aber ohne Filter. Abgerundete Ecken, weiche Kanten "
                          "und Shader-Rahmen fallen weg.",
                          "Same area in the same place, but without filters. Rounded corners, soft edges and shader "
                          "frame go away."),
                        false},
                       "maske_zuschnitt",
                       n,
                       ""});
    }

    // NVIDIA background removal in quality mode.
    for (const Json& f : filter) {
      // Not tied to scenes: the filter may sit on the camera itself, a group or a scene. Not
      // preselected either, since the edges get coarser.
      if (!filterAn(f) || !istNvidia(f) || zahlWert(obs::einstellungen(f)["mode"]) != 0) continue;
      aus.push_back({{"nv_leistung::" + n,
                      fmt::sprintf(T("„%s“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                                     "“%s”: NVIDIA background removal in performance mode"),
                                   n),
                      T("Deutlich weniger Grafiklast, die Kanten um dich herum werden etwas gröber. Einfach "
                        "ausprobieren, zurück geht es über „Sicherungen“.",
                        "Much less GPU load, the edges around you get a bit coarser. Just try it, you can go back via "
                        "“Backups”."),
                      false},
                     "nv_leistung",
                     n,
                     ""});
    }
  }
  // The texts are in the current language, so the order can differ between German and English.
  // Entries with equal texts keep the order in which they were found.
  std::stable_sort(aus.begin(), aus.end(),
                   [](const UmbauZiel& a, const UmbauZiel& b) { return a.eintrag.Text < b.eintrag.Text; });
  return aus;
}

std::vector<Eintrag> umbauVorschlaege(const obs::Sammlung& s, double w, double h) {
  std::vector<Eintrag> aus;
  // The targets are a temporary of this call, so their entries can be moved out. Whoever needs
  // art, n and m has to call umbauZiele instead.
  for (auto& z : umbauZiele(s, w, h)) aus.push_back(std::move(z.eintrag));
  return aus;
}

std::pair<double, double> leinwand(const Kontext& k) {
  if (!k.Profil) return {1920, 1080};
  double w = zahl(k.Profil->Wert("Video", "BaseCX")), h = zahl(k.Profil->Wert("Video", "BaseCY"));
  // Each side falls back on its own: 2560 with a height of 0 gives 2560 x 1080.
  return {w > 0 ? w : 1920, h > 0 ? h : 1080};
}

KameraGroessen kameraGroessen(const Kontext& k) {
  KameraGroessen aus;
  auto it = k.LogBloecke.find("DShow Device");
  if (it == k.LogBloecke.end()) return aus;
  for (const auto& b : letzteBloecke(it->second)) {
    auto r = b.Zeilen.find("resolution");
    if (r == b.Zeilen.end()) continue;
    std::string_view v = r->second;
    auto x = v.find('x');
    // Exactly one "x" is required. "1920x1080" splits at position 4 into 1920 and 1080; a text
    // without an "x" or with two of them is skipped.
    if (x == std::string_view::npos || v.find('x', x + 1) != std::string_view::npos) continue;
    double w = zahl(v.substr(0, x)), h = zahl(v.substr(x + 1));
    // A size with a zero side is not recorded, so a camera missing from the map means that its
    // size is unknown. A later block with the same name overwrites the earlier size.
    if (w > 0 && h > 0) aus[b.Name] = {w, h};
  }
  return aus;
}

std::vector<Befund> pruefeKameraUmbau(const Kontext& k) {
  if (!k.Sammlung) return {};
  auto [w, h] = leinwand(k);
  auto eintraege = umbauVorschlaege(*k.Sammlung, w, h);
  if (eintraege.empty()) return {};
  // Has to be read before the entries are moved into the finding. The two blur rebuilds are
  // preselected and raise the level to "gelb"; with mask or performance mode proposals alone it
  // stays "info" and nothing is ticked.
  bool vor = std::any_of(eintraege.begin(), eintraege.end(), [](const Eintrag& e) { return e.Vorgewaehlt; });
  Befund b;
  b.ID = "kamera_umbau";
  b.Bereich = bBild();
  b.Stufe = vor ? "gelb" : "info";
  b.Vorgewaehlt = vor;
  b.Behebbar = true;
  b.Titel = T("Kamera-Kette sparsamer umbauen", "Rebuild the camera chain more efficiently");
  b.Was = T("Diese Umbauten kann der OBS Quorva selbst machen:", "OBS Quorva can make these changes itself:");
  b.Warum = T("Weichzeichnen und KI-Hintergrundentfernung sind die teuersten Filter in OBS, und hier laufen sie in "
              "voller Größe oder doppelt.",
              "Blur and AI background removal are the most expensive filters in OBS, and here they run at full size "
              "or twice.");
  b.Loesung = T("Die angehakten Punkte werden in der Szenensammlung umgebaut. Vorher schließt der OBS Quorva OBS und "
                "sichert alles. Danach startest du OBS, schaust dir die Szenen an und misst im Live-Test noch einmal. "
                "Was dir nicht gefällt, holst du über „Sicherungen“ → „Wiederherstellen“ zurück.",
                "The ticked items are rebuilt in the scene collection. OBS Quorva first closes OBS and backs "
                "everything up. Afterwards start OBS, look at the scenes and measure again in the live test. Anything "
                "you don't like comes back through “Backups” → “Restore”.");
  b.Eintraege = std::move(eintraege);
  b.Aenderungen = {{.Art = "kamera_umbau"}};
  return {std::move(b)};
}

}  // namespace quorva::analyse
