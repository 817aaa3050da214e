/*
 * Builds OBS scene collections as JSON in memory, without reading or writing a file. The small
 * builders nest: filters and items go into a source, scene or group, and the finished sources go
 * to a last function that sorts them into the "sources" and "groups" lists. A shorter route makes
 * bare capture devices from pairs of name and device id.
 */
#pragma once
// Small scene collections for the camera-chain tests: cameras, browser
// sources, scenes and groups with filters and items, built in a line each.
#include <string>
#include <utility>
#include <vector>

#include "basis/json.h"
#include "obs/sammlung.h"

namespace quorva::test::kamera {

// A collection of dshow sources: (name, device id); "gruppe:" puts it under "groups".
inline obs::Sammlung geraeteSammlung(const std::vector<std::pair<std::string, std::string>>& quellen) {
  Json sources = Json::liste(), groups = Json::liste();
  for (const auto& [name, geraet] : quellen) {
    bool gruppe = name.starts_with("gruppe:");
    // The prefix has 7 characters, so "gruppe:Studio" becomes "Studio" under "groups". Its id
    // stays "dshow_input": the prefix alone picks the list here, while `sammlung` goes by the id.
    Json q = Json::objekt({{"name", gruppe ? name.substr(7) : name},
                           {"id", "dshow_input"},
                           {"settings", Json::objekt({{"video_device_id", geraet}})}});
    (gruppe ? groups : sources).anhaengen(std::move(q));
  }
  obs::Sammlung s;
  s.Daten = Json::objekt({{"sources", std::move(sources)}, {"groups", std::move(groups)}});
  return s;
}

inline Json f(std::string id, std::string name, bool an = true, Json einstellungen = Json::objekt()) {
  return Json::objekt(
      {{"id", id}, {"versioned_id", id}, {"name", name}, {"enabled", an}, {"settings", std::move(einstellungen)}});
}

// A rectangle mask of 800 × 600 around (960, 540); fields replaced or added by `anders`.
inline Json maske(std::vector<Json::Feld> anders = {}) {
  Json e = Json::objekt({{"mask_type", "shape"},
                         {"shape_type", "rectangle"},
                         {"rectangle_width", 800},
                         {"rectangle_height", 600},
                         {"shape_center_x", 960},
                         {"shape_center_y", 540}});
  // Runs after the defaults, so a given field wins: {{"rectangle_width", 400}} makes the mask 400
  // × 600 around the same centre.
  for (auto& [k, v] : anders) e.setze(k, std::move(v));
  return f("advanced_masks_filter", "Maske", true, std::move(e));
}

// An item; `felder` replaces or adds fields.
inline Json it(std::string name, bool sichtbar = true, std::vector<Json::Feld> felder = {}) {
  Json i = Json::objekt({{"name", name}, {"visible", sichtbar}});
  for (auto& [k, v] : felder) i.setze(k, std::move(v));
  return i;
}

inline Json quelle(std::string name, std::string id, std::vector<Json> filter, Json einstellungen) {
  return Json::objekt({{"name", name},
                       {"id", id},
                       {"versioned_id", id},
                       {"settings", std::move(einstellungen)},
                       {"filters", Json::liste(std::move(filter))}});
}
inline Json kam(std::string name, std::vector<Json> filter = {}) {
  return quelle(name, "dshow_input", std::move(filter), Json::objekt({{"video_device_id", name + ":\\\\?\\usb"}}));
}
inline Json browser(std::string name) {
  return quelle(name, "browser_source", {}, Json::objekt({{"url", "https://example.com/" + name}}));
}
inline Json szene(std::string name, std::vector<Json> filter = {}, std::vector<Json> items = {}) {
  return quelle(name, "scene", std::move(filter), Json::objekt({{"items", Json::liste(std::move(items))}}));
}
// Built like a scene; only the id "group" differs, and `sammlung` relies on it.
inline Json gruppe(std::string name, std::vector<Json> filter = {}, std::vector<Json> items = {}) {
  return quelle(name, "group", std::move(filter), Json::objekt({{"items", Json::liste(std::move(items))}}));
}

// Groups are recognised by their "id" and go to "groups".
inline obs::Sammlung sammlung(std::vector<Json> quellen) {
  Json sources = Json::liste(), groups = Json::liste();
  // The id is read before the element is moved from. Any id other than "group" lands in "sources",
  // scenes included.
  for (auto& q : quellen) (obs::text(q["id"]) == "group" ? groups : sources).anhaengen(std::move(q));
  obs::Sammlung s;
  s.Pfad = "s.json";
  s.Daten = Json::objekt({{"name", "Test"}, {"sources", std::move(sources)}, {"groups", std::move(groups)}});
  return s;
}

}  // namespace quorva::test::kamera
