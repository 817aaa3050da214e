#pragma once
// An OBS scene collection: one JSON file with every source, scene and group.
//
// The tree keeps numbers in their written form and is saved with sorted keys
// and four-blank indentation, so OBS reads it back unchanged apart from the
// edits. Name uses are counted on the raw bytes, once per collection.
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::obs {

// Accessors that read a mistyped or missing value as empty instead of failing.
const std::vector<Json>& liste(const Json& wert);
const Json& objekt(const Json& wert);  // the value, or a null value when it is not an object
const std::string& text(const Json& wert);
const Json& einstellungen(const Json& quelle);  // objekt(quelle["settings"])

struct Sammlung {
  std::string Pfad;
  Json Daten;       // always an object
  std::string roh;  // the bytes as read, without a byte order mark
  std::unordered_map<std::string, long long> zaehler;  // JSON string tokens of roh, filled on first use
  bool gezaehlt = false;

  // The source objects of "sources", then of "groups", in file order; the
  // pointers stay valid until Daten changes.
  std::vector<const Json*> Quellen() const;
  // How often the name stands as a JSON string (key or value) in the file.
  long long Verwendungen(std::string_view name);
  // Removes the sources and every item, group and projector that refers to
  // them; returns one line per removed scene item. Changes Daten only.
  std::vector<std::string> Entferne(const std::set<std::string>& namen);
  // Writes Daten through the safe write, after proving the text reads back.
  Ergebnis<> Speichern() const;
};

Ergebnis<Sammlung> LeseSammlung(const std::string& pfad);
// The same from bytes already in memory (a byte order mark is dropped).
Ergebnis<Sammlung> SammlungAusText(std::string pfad, std::string inhalt);
// The text Speichern writes.
std::string sammlungText(const Json& daten);

}  // namespace quorva::obs
