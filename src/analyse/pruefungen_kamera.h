#pragma once
// Cameras behind expensive filter chains: where the same camera is filtered
// in several places of the scene tree, and four rebuilds of blur, background
// removal and mask set-ups that cost the graphics card much less. The
// rebuilds themselves are reparatur::KameraUmbau's.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "basis/json.h"
#include "obs/sammlung.h"

namespace quorva::analyse {

struct FilterLabel {
  std::string_view de, en;  // an empty German label: member of the table, never listed
};

// Expensive filter kinds (a filter's "id") with their labels.
extern const std::map<std::string_view, FilterLabel> teureFilter;

// Name -> source object of "sources", then "groups"; of two objects with one
// name the later one wins.
std::unordered_map<std::string, const Json*> namensIndex(const obs::Sammlung& s);

// A filter counts as enabled unless its "enabled" is the boolean false; an
// item as visible unless its "visible" is the boolean false.
bool filterAn(const Json& filter);
bool itemSichtbar(const Json& item);
// "scene" and "group" source objects.
bool istContainer(const Json& quelle);

// The labels of the enabled expensive filters of a source, in filter order:
// the filter's own name when it already says what it is, else "name (label)".
std::vector<std::string> teureFilterVon(const Json& quelle);

// One rebuild the examination proposes and what it acts on: `art` is
// "blur_klein", "blur_ohne_nv", "maske_zuschnitt" or "nv_leistung", `n` the
// source it rebuilds, `m` (blur_ohne_nv only) the item of `n` that carries
// the background removal. Names may hold "::", so the rebuild takes the names
// from here, never from splitting the entry's ID.
struct UmbauZiel {
  Eintrag eintrag;
  std::string art, n, m;
};
// Every proposal of the collection on a canvas of w × h, sorted by Text.
std::vector<UmbauZiel> umbauZiele(const obs::Sammlung& s, double w, double h);
std::vector<Eintrag> umbauVorschlaege(const obs::Sammlung& s, double w, double h);

// The profile's base resolution; 1920 × 1080 without a profile, and per value
// when it is not above 0.
std::pair<double, double> leinwand(const Kontext& k);
// Camera source name -> the size it delivers, from the log's "DShow Device" blocks.
using KameraGroessen = std::map<std::string, std::pair<double, double>>;
KameraGroessen kameraGroessen(const Kontext& k);

std::vector<Befund> pruefeKameraKetten(const Kontext& k);
std::vector<Befund> pruefeKameraUmbau(const Kontext& k);

}  // namespace quorva::analyse
