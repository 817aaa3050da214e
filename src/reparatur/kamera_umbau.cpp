/*
 * Rewrites camera and filter set-ups inside a scene collection's JSON tree. KameraUmbau turns the
 * ticked IDs into a plan of rank, kind and source names, sorts it, and hands each entry to one of
 * four rebuild functions. These share one Lauf, which carries the name index, the camera
 * resolutions, the canvas size and the result being collected. Each rebuild looks its sources up
 * by name and reads their present state, so a later one sees what an earlier one left behind.
 * Refusals are collected as text lines, and one refused rebuild does not stop the others.
 */
#include "reparatur/kamera_umbau.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "analyse/log.h"
#include "basis/sprache.h"
#include "reparatur/reparaturen.h"

namespace quorva::reparatur {

using analyse::zahlWert;
using obs::text;

namespace {

// Item ids beyond this are no longer whole numbers a double can count up.
constexpr double groessteId = 9007199254740991.0;

using Index = std::unordered_map<std::string, Json*>;

// State of one KameraUmbau call. The index holds bare pointers into the collection's tree, so it
// is usable only while no source object moves; filter and item lists inside a source may grow.
struct Lauf {
  obs::Sammlung& s;
  Index index;
  const analyse::KameraGroessen& groessen;
  double breite, hoehe;
  UmbauErgebnis erg;

  Json* quelle(const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
  }
  // An item holds just a name, so its kind is found through the index. An item that is no object,
  // or whose source is not indexed, counts as no camera.
  bool istKamera(const Json& item) {
    const Json* q = item.istObjekt() ? quelle(text(item["name"])) : nullptr;
    return q && text((*q)["id"]) == "dshow_input";
  }
  void zeile(std::string z) { erg.zeilen.push_back(std::move(z)); }
};

// Replaces missing or malformed settings with an empty object. The reference points into the tree,
// so what the caller sets on it is saved with the collection.
Json& einstellungenAnlegen(Json& objekt) {
  Json* e = objekt.finde("settings");
  if (!e || !e->istObjekt()) e = &objekt.setze("settings", Json::objekt());
  return *e;
}

// The "items" list of a source's settings, or nullptr.
Json* items(Json& quelle) {
  Json* e = quelle.finde("settings");
  if (!e || !e->istObjekt()) return nullptr;
  Json* l = e->finde("items");
  return l && l->istListe() ? l : nullptr;
}

Json* filterListe(Json& quelle) {
  Json* l = quelle.finde("filters");
  return l && l->istListe() ? l : nullptr;
}

bool istNvidia(const Json& f) {
  const std::string& id = text(f["id"]);
  return id == "nv_greenscreen_filter" || id == "nvidia_greenscreen_filter";
}

// A missing vector reads as 0, also for "scale": an item without one does not pass for scale 1.
double x(const Json& item, const char* schluessel) { return zahlWert(obs::objekt(item[schluessel])["x"]); }
double y(const Json& item, const char* schluessel) { return zahlWert(obs::objekt(item[schluessel])["y"]); }

constexpr const char* crops[] = {"crop_left", "crop_right", "crop_top", "crop_bottom"};

// Covers every NVIDIA filter on the source, switched on or not, and writes one line for each.
void nvLeistung(Lauf& l, const std::string& n) {
  Json* s = l.quelle(n);
  Json* filter = s ? filterListe(*s) : nullptr;
  if (!filter) return;
  for (Json& f : filter->elemente()) {
    if (!f.istObjekt() || !istNvidia(f)) continue;
    einstellungenAnlegen(f).setze("mode", 1);
    l.zeile(fmt::sprintf(T("„%s“: NVIDIA-Hintergrundentfernung im Leistungsmodus",
                           "“%s”: NVIDIA background removal in performance mode"),
                         n));
    l.erg.geaendert = true;
  }
}

// In scene n, puts the camera found inside scene m in place of the layer m, so that n no longer
// shows the camera through m. If n already shows that camera, the layer is only hidden.
void blurOhneNv(Lauf& l, const std::string& n, const std::string& m) {
  Json* c = l.quelle(n);
  Json* v = l.quelle(m);
  if (!c || !v) return;
  const Json* g = nullptr;
  // The loop runs to the end, so with several cameras in m the last one in its list is taken.
  if (Json* vi = items(*v))
    for (const Json& i : vi->elemente())
      if (l.istKamera(i)) g = &i;
  if (!g)
    return l.zeile(fmt::sprintf(T("✗ „%s“: keine Kamera in „%s“ gefunden, nichts geändert",
                                  "✗ “%s”: no camera found in “%s”, nothing changed"),
                                n, m));
  // A copy: the edits below work on lists g might live in.
  const Json kamera = tiefeKopie(*g);
  const std::string kameraName = text(kamera["name"]);
  Json* ci = items(*c);
  if (!ci) return;

  auto& liste = ci->elemente();
  // Only a visible direct camera counts. A hidden one shows nothing, so the layer still has to be
  // replaced.
  if (std::any_of(liste.begin(), liste.end(), [&](const Json& i) {
        return i.istObjekt() && analyse::itemSichtbar(i) && text(i["name"]) == kameraName;
      })) {
    // Hides every item that shows m and keeps it in the list, so the user can switch it back on.
    for (Json& i : liste)
      if (i.istObjekt() && text(i["name"]) == m) i.setze("visible", false);
    l.zeile(fmt::sprintf(T("„%s“: Ebene „%s“ ausgeblendet, die Kamera liegt dort schon direkt",
                           "“%s”: layer “%s” hidden, the camera is already there directly"),
                         n, m));
    l.erg.geaendert = true;
    return;
  }

  // Taken over all items before any is replaced, so new ids start above every existing one. With
  // ids 1 and 4, two replaced layers get 5 and 6.
  double hoechste = 0;
  for (const Json& i : liste) hoechste = std::max(hoechste, zahlWert(i["id"]));
  int ersetzt = 0;
  for (Json& i : liste) {
    if (!i.istObjekt() || text(i["name"]) != m) continue;
    // The camera keeps the position and scale it has inside m. These mean the same in n only if
    // the layer sits at 0,0 with scale 1, no rotation and no bounding box.
    bool unberuehrt = x(i, "pos") == 0 && y(i, "pos") == 0 && x(i, "scale") == 1 && y(i, "scale") == 1 &&
                      zahlWert(i["rot"]) == 0 && zahlWert(i["bounds_type"]) == 0;
    if (!unberuehrt) {
      l.zeile(fmt::sprintf(T("✗ „%s“ ist in „%s“ verschoben oder skaliert, das baue ich nicht automatisch um",
                             "✗ “%s” is moved or scaled in “%s”, I won't rebuild that automatically"),
                           m, n));
      // Leaves the loop, not the function: layers replaced before this one stay, and the id
      // counter below must still be raised for them.
      break;
    }
    // An id beyond what counts up exactly would hand out an id twice.
    if (std::floor(hoechste) + 1 > groessteId) {
      l.zeile(fmt::sprintf(T("✗ „%s“: Ebenen-Nummern in „%s“ sind zu groß, das baue ich nicht automatisch um",
                             "✗ “%s”: item ids in “%s” are too large, I won't rebuild that automatically"),
                           m, n));
      break;
    }
    hoechste = std::floor(hoechste) + 1;
    Json neu = tiefeKopie(kamera);
    neu.setze("id", static_cast<long long>(hoechste));
    // Visibility comes from the replaced layer, everything else from the camera item, so a hidden
    // layer becomes a hidden camera.
    neu.setze("visible", analyse::itemSichtbar(i));
    // Overwrites the item in its slot, which keeps its place in the stacking order.
    i = std::move(neu);
    ++ersetzt;
  }
  if (!ersetzt) return;
  // OBS hands out the next item id from the scene's counter: below the new
  // ids, the next item the user adds would get one of them again.
  Json& e = *c->finde("settings");
  if (zahlWert(e["id_counter"]) < hoechste) e.setze("id_counter", static_cast<long long>(hoechste));
  l.zeile(fmt::sprintf(T("„%s“ zeigt jetzt „%s“ direkt statt „%s“", "“%s” now shows “%s” directly instead of “%s”"), n,
                       kameraName, m));
  l.erg.geaendert = true;
}

// Replaces a mask filter by cropping the camera item itself, then switches off the expensive
// filters on n. All checks come before the first edit, so a refusal leaves the scene as it was.
void maskeZuschnitt(Lauf& l, const std::string& n) {
  Json* s = l.quelle(n);
  Json* filter = s ? filterListe(*s) : nullptr;
  if (!filter) return;
  auto& fl = filter->elemente();
  auto maske = std::find_if(fl.begin(), fl.end(), [](const Json& f) {
    return f.istObjekt() && analyse::filterAn(f) && text(f["id"]) == "advanced_masks_filter";
  });
  if (maske == fl.end()) return;
  const Json& me = obs::objekt((*maske)["settings"]);
  double mw = zahlWert(me["rectangle_width"]), mh = zahlWert(me["rectangle_height"]);
  double cx = zahlWert(me["shape_center_x"]), cy = zahlWert(me["shape_center_y"]);
  if (mw == 0 || mh == 0)
    return l.zeile(
        fmt::sprintf(T("✗ „%s“: Maskengröße unbekannt, nichts geändert", "✗ “%s”: mask size unknown, nothing changed"), n));

  Json* d = nullptr;
  if (Json* il = items(*s))
    for (Json& i : il->elemente())
      if (i.istObjekt() && analyse::itemSichtbar(i) && l.istKamera(i)) d = &i;
  // Without a visible camera the lookup counts as failed too, and ends in the same refusal as an
  // unknown resolution.
  auto groesse = d ? l.groessen.find(text((*d)["name"])) : l.groessen.end();
  if (groesse == l.groessen.end())
    return l.zeile(fmt::sprintf(T("✗ „%s“: Auflösung der Kamera unbekannt (steht im OBS-Protokoll erst nach einem Start "
                                  "mit Kamera), nichts geändert",
                                  "✗ “%s”: camera resolution unknown (only in the OBS log after a start with the "
                                  "camera), nothing changed"),
                                n));
  auto [cw, ch] = groesse->second;
  Json& item = *d;
  double cropSumme = 0;
  for (const char* c : crops) cropSumme += zahlWert(item[c]);
  // The arithmetic below takes "pos" as the picture's top left corner and the full camera picture
  // as its size. Rotation, another alignment or an existing crop would make both untrue.
  if (zahlWert(item["rot"]) != 0 || zahlWert(item["align"]) != 5 || cropSumme != 0)
    return l.zeile(fmt::sprintf(T("✗ „%s“: Kamera ist gedreht oder schon zugeschnitten, das baue ich nicht automatisch um",
                                  "✗ “%s”: camera is rotated or already cropped, I won't rebuild that automatically"),
                                n));

  double sx = x(item, "scale"), sy = y(item, "scale"), px = x(item, "pos"), py = y(item, "pos");
  double rahmen = zahlWert(item["bounds_type"]);
  // Turns the box into a plain scale and position. A 1920x1080 camera in a 960x960 box gets
  // min(0.5, 0.89) = 0.5, is 960x540 large and, when centred, moves down by (960 - 540) / 2 = 210.
  if (rahmen == 2) {
    double bw = x(item, "bounds"), bh = y(item, "bounds");
    sx = sy = std::min(bw / cw, bh / ch);
    if (zahlWert(item["bounds_align"]) == 0) {
      px += (bw - cw * sx) / 2;
      py += (bh - ch * sy) / 2;
    }
  } else if (rahmen != 0) {
    return l.zeile(fmt::sprintf(
        T("✗ „%s“: ungewöhnlicher Begrenzungsrahmen, nichts geändert", "✗ “%s”: unusual bounding box, nothing changed"),
        n));
  }

  // The visible rectangle in canvas coordinates: the overlap of mask, canvas and camera picture. A
  // 1920x1080 camera at 0,0 with scale 0.5 covers 960x540; a 400x300 mask centred on 480,270
  // leaves 280 to 680 across and 120 to 420 down.
  double links = std::max({cx - mw / 2, 0.0, px}), oben = std::max({cy - mh / 2, 0.0, py});
  double rechts = std::min({cx + mw / 2, l.breite, px + cw * sx}), unten = std::min({cy + mh / 2, l.hoehe, py + ch * sy});
  // Whole pixels, not below 0. A NaN passes through, because std::max returns its first argument
  // when the comparison is false, and is caught by the isfinite check.
  auto pixel = [](double v) { return std::max(std::round(v), 0.0); };
  // Crops count camera pixels, so canvas distances are divided by the scale. In the example left
  // is 280 / 0.5 = 560, top 240, right (960 - 680) / 0.5 = 560 and bottom 240.
  double cl = pixel((links - px) / sx), ct = pixel((oben - py) / sy);
  double cr = pixel((px + cw * sx - rechts) / sx), cb = pixel((py + ch * sy - unten) / sy);
  // A mirrored camera (negative scale) or one without a size turns the
  // rectangle inside out or divides by zero: the crops would be nonsense.
  bool brauchbar = sx > 0 && sy > 0 && std::isfinite(cw * sx) && std::isfinite(ch * sy);
  for (double v : {links, oben, rechts, unten, cl, ct, cr, cb}) brauchbar = brauchbar && std::isfinite(v);
  if (!brauchbar)
    return l.zeile(fmt::sprintf(T("✗ „%s“: Kamera ist gespiegelt oder ohne Größe, das baue ich nicht automatisch um",
                                  "✗ “%s”: camera is mirrored or has no size, I won't rebuild that automatically"),
                                n));
  // Mask and visible camera do not overlap, so there is nothing to crop to.
  if (links >= rechts || oben >= unten) return;

  item.setze("crop_left", cl);
  item.setze("crop_top", ct);
  item.setze("crop_right", cr);
  item.setze("crop_bottom", cb);
  // The scale worked out above now carries the size, so the box has to go.
  item.setze("bounds_type", 0);
  item.setze("scale", Json::objekt({{"x", sx}, {"y", sy}}));
  // Moves the item by the part cut off at left and top, so the remaining picture stays where it
  // was: 0 + 0.5 * 560 = 280 in the example.
  item.setze("pos", Json::objekt({{"x", px + sx * cl}, {"y", py + sy * ct}}));
  // These would still describe the old placement next to the new absolute values.
  for (const char* weg : {"pos_rel", "scale_rel", "scale_ref", "bounds_rel"}) item.entferne(weg);

  int aus = 0;
  for (Json& f : fl) {
    if (!f.istObjekt() || !analyse::filterAn(f) || !analyse::teureFilter.contains(text(f["id"]))) continue;
    f.setze("enabled", false);
    ++aus;
  }
  l.zeile(fmt::sprintf(T("„%s“: Kamera zugeschnitten (links %.0f, oben %.0f, rechts %.0f, unten %.0f), %d Filter "
                         "ausgeschaltet (nicht gelöscht)",
                         "“%s”: camera cropped (left %.0f, top %.0f, right %.0f, bottom %.0f), %d filters turned off "
                         "(not deleted)"),
                       n, cl, ct, cr, cb, aus));
  l.erg.geaendert = true;
}

// Lets the blur work on a quarter of the width and height, then enlarges the source wherever it is
// shown. Filter values and crops measured in pixels shrink by the same factor.
void blurKlein(Lauf& l, const std::string& n) {
  Json* s = l.quelle(n);
  Json* filter = s ? filterListe(*s) : nullptr;
  if (!filter) return;
  auto& fl = filter->elemente();
  auto blur = std::find_if(fl.begin(), fl.end(), [](const Json& f) {
    return f.istObjekt() && analyse::filterAn(f) && text(f["id"]) == "obs_composite_blur";
  });
  if (blur == fl.end()) return;
  // Kept as an index because the insert below invalidates the iterator; the blur then sits at k +
  // 1.
  auto k = blur - fl.begin();

  // A quarter of the canvas, rounded to even numbers: 1920x1080 gives 480x270, and a width of 1366
  // gives 2 * round(170.75) = 342.
  double w = 2 * std::round(0.125 * l.breite), h = 2 * std::round(0.125 * l.hoehe);
  fl.insert(fl.begin() + k,
            Json::objekt({{"id", "scale_filter"},
                          {"versioned_id", "scale_filter"},
                          {"name", T("OBS Quorva: verkleinern vor Blur", "OBS Quorva: shrink before blur")},
                          {"enabled", true},
                          {"settings", Json::objekt({{"resolution", fmt::sprintf("%.0fx%.0f", w, h)},
                                                     {"sampling", "bilinear"}})}}));
  Json& be = einstellungenAnlegen(fl[k + 1]);
  double r = zahlWert(be["radius"]);
  // A missing or zero radius is treated as 10 and so becomes 2.5.
  if (r == 0) r = 10;
  be.setze("radius", std::round(100 * 0.25 * r) / 100);
  for (const char* c : {"center_x", "pixelate_origin_x", "center_y", "pixelate_origin_y"})
    if (const Json* v = be.finde(c)) be.setze(c, zahlWert(*v) * 0.25);

  int szenen = 0;
  // Any source with an item list may show n, so all are searched, not only the scene the finding
  // came from.
  for (auto& [name, q] : l.index) {
    Json* il = items(*q);
    if (!il) continue;
    for (Json& i : il->elemente()) {
      if (!i.istObjekt() || text(i["name"]) != n) continue;
      // With a bounding box the box sets the size on screen, so only items without one need the
      // factor 4.
      if (zahlWert(i["bounds_type"]) == 0) {
        skaliereVec(i, "scale", 4);
        skaliereVec(i, "scale_rel", 4);
      }
      for (const char* c : crops) {
        // Crops are pixels of the source, which is now a quarter as large: 100 becomes 25.
        double v = zahlWert(i[c]);
        if (v != 0) i.setze(c, std::round(v * 0.25));
      }
      ++szenen;
    }
  }
  l.zeile(fmt::sprintf(T("„%s“: vor dem Blur auf %.0fx%.0f verkleinert, Radius %.1f → %.2f, in %d Szenen passend "
                         "vergrößert",
                         "“%s”: shrunk to %.0fx%.0f before blur, radius %.1f → %.2f, enlarged to fit in %d scenes"),
                       n, w, h, r, 0.25 * r, szenen));
  l.erg.geaendert = true;
}

// Placing the camera directly comes before the mask crop, because the crop looks for a visible
// camera among the scene's own items and may find the one just put there. The fallback rank
// matches the final else in KameraUmbau's dispatch.
int rang(const std::string& art) {
  if (art == "nv_leistung") return 0;
  if (art == "blur_ohne_nv") return 1;
  if (art == "maske_zuschnitt") return 2;
  return 3;
}

}  // namespace

// Both components are written back, so a missing one exists as 0 afterwards.
void skaliereVec(Json& objekt, std::string_view schluessel, double faktor) {
  Json* v = objekt.finde(schluessel);
  if (!v || !v->istObjekt()) return;
  double vx = zahlWert((*v)["x"]) * faktor, vy = zahlWert((*v)["y"]) * faktor;
  v->setze("x", vx);
  v->setze("y", vy);
}

UmbauErgebnis KameraUmbau(obs::Sammlung& s, const std::set<std::string>& ids, const analyse::KameraGroessen& groessen,
                          double breite, double hoehe) {
  // Resolve every ID before the first edit: the rebuilds change what the
  // examination would propose next.
  auto ziele = analyse::umbauZiele(s, breite, hoehe);
  std::vector<std::tuple<int, std::string, std::string, std::string>> plan;
  Lauf l{s, {}, groessen, breite, hoehe, {}};
  for (const auto& id : ids) {
    // A set, so the same rebuild proposed twice under one ID counts once, and only differing ones
    // make it ambiguous.
    std::set<std::tuple<std::string, std::string, std::string>> treffer;
    for (const auto& z : ziele)
      if (z.eintrag.ID == id) treffer.insert({z.art, z.n, z.m});
    if (treffer.empty()) {
      l.zeile(fmt::sprintf(T("✗ „%s“: nicht mehr in der Szenensammlung gefunden, nichts geändert",
                             "✗ “%s”: no longer found in the scene collection, nothing changed"),
                           id));
      continue;
    }
    if (treffer.size() > 1) {
      // Names holding "::" can make one ID name two different rebuilds.
      l.zeile(fmt::sprintf(T("✗ „%s“: nicht eindeutig (ein Name enthält „::“), nichts geändert",
                             "✗ “%s”: ambiguous (a name contains “::”), nothing changed"),
                           id));
      continue;
    }
    auto [art, n, m] = *treffer.begin();
    plan.emplace_back(rang(art), art, n, m);
  }
  // Compares ranks only; rebuilds of the same kind stay in the sorted order of their IDs.
  std::stable_sort(plan.begin(), plan.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });

  // The rebuilds add no source objects, so these pointers stay valid.
  for (Json* q : quellenVon(s)) l.index[text((*q)["name"])] = q;
  for (const auto& [r, art, n, m] : plan) {
    if (art == "nv_leistung") nvLeistung(l, n);
    else if (art == "blur_ohne_nv") blurOhneNv(l, n, m);
    else if (art == "maske_zuschnitt") maskeZuschnitt(l, n);
    else blurKlein(l, n);
  }
  // A member of a local is not moved on return by itself; without std::move the lines would be
  // copied.
  return std::move(l.erg);
}

}  // namespace quorva::reparatur
