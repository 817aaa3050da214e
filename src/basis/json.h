#pragma once
// The one JSON value type of the program.
//
// Numbers keep the exact text they were read or built with, so a scene
// collection written back shows 1.0, 1e3, -0 and 0.10000000000000001 as they
// stood. Objects keep their keys in insertion order; writers can sort them.
// Reading never throws: leseJson returns a Fehler for malformed input,
// invalid UTF-8 and nesting deeper than the cap.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/fehler.h"

namespace quorva {

class Json {
 public:
  enum class Typ { Null, Bool, Zahl, Text, Liste, Objekt };
  using Feld = std::pair<std::string, Json>;

  Json() {}
  Json(std::nullptr_t) {}
  Json(const Json& o);
  Json(Json&& o) noexcept;
  Json& operator=(const Json& o);
  Json& operator=(Json&& o) noexcept;
  ~Json();
  Json(bool b) : typ_(Typ::Bool), bool_(b) {}
  Json(int z) : Json(static_cast<long long>(z)) {}
  Json(long z) : Json(static_cast<long long>(z)) {}
  Json(long long z);
  Json(unsigned z) : Json(static_cast<unsigned long long>(z)) {}
  Json(unsigned long z) : Json(static_cast<unsigned long long>(z)) {}
  Json(unsigned long long z);
  // The shortest text that reads back as the same double. NaN and infinity,
  // which JSON cannot hold, become the number 0.
  Json(double z);
  Json(const char* s) : typ_(Typ::Text), text_(s) {}
  Json(std::string s) : typ_(Typ::Text), text_(std::move(s)) {}
  Json(std::string_view s) : typ_(Typ::Text), text_(s) {}
  Json(std::vector<std::string> texte);  // a list of strings

  static Json zahl(std::string geschrieben);  // a number in its written form, unchecked
  static Json liste(std::vector<Json> elemente = {});
  static Json objekt(std::vector<Feld> felder = {});
  // An object built as a map: every writer puts its keys in sorted order.
  static Json karte(std::vector<Feld> felder = {});

  Typ typ() const { return typ_; }
  bool istNull() const { return typ_ == Typ::Null; }
  bool istBool() const { return typ_ == Typ::Bool; }
  bool istZahl() const { return typ_ == Typ::Zahl; }
  bool istText() const { return typ_ == Typ::Text; }
  bool istListe() const { return typ_ == Typ::Liste; }
  bool istObjekt() const { return typ_ == Typ::Objekt; }
  bool istKarte() const { return typ_ == Typ::Objekt && karte_; }

  // Accessors give an empty value instead of failing on another type.
  bool wahr() const { return typ_ == Typ::Bool && bool_; }
  const std::string& text() const;      // the string; "" for every other type
  const std::string& zahlText() const;  // the written number; "" for every other type
  double alsDouble() const;             // a number of any form; 0 when not a number
  long long alsInt() const;             // a number truncated to an integer; 0 when not a number

  const std::vector<Json>& elemente() const;  // list items; empty for other types
  std::vector<Json>& elemente();              // turns a non-list into an empty list first
  const std::vector<Feld>& felder() const;    // object fields in order; empty for other types
  std::vector<Feld>& felder();                // turns a non-object into an empty object first

  const Json* finde(std::string_view schluessel) const;  // first field with that key, or nullptr
  Json* finde(std::string_view schluessel);
  // The value at the key, or a shared null value when absent or not an object.
  const Json& operator[](std::string_view schluessel) const;
  // Replaces the value of an existing key (keeps its place) or appends it.
  Json& setze(std::string_view schluessel, Json wert);
  bool entferne(std::string_view schluessel);
  Json& anhaengen(Json wert);  // appends to a list (turns a non-list into one)
  std::size_t groesse() const; // items of a list or fields of an object

  // Same type and content; numbers compare by their text (1.0 != 1), objects
  // by their fields in order.
  friend bool operator==(const Json& a, const Json& b);

 private:
  void leere() noexcept;                // ends the lifetime of the active member
  void uebernimm(Json&& o) noexcept;    // after leere(): takes o's type and content
  void uebernimm(const Json& o);
  void wechsle(Typ typ) noexcept;       // an empty value of that type

  Typ typ_ = Typ::Null;
  bool bool_ = false;
  bool karte_ = false;
  // One member is alive: liste_ for a list, felder_ for an object, text_ for
  // everything else (the string or number text). A scene collection holds
  // millions of values, so the size of one value matters.
  union {
    std::string text_{};
    std::vector<Json> liste_;
    std::vector<Feld> felder_;
  };
};

inline constexpr std::size_t jsonMaxTiefe = 256;

// Reads one JSON document. Whitespace after it is allowed, anything else is an
// error. Invalid UTF-8 in strings is replaced by U+FFFD. Duplicate keys: the
// later one wins and stays at the first one's place.
// A UTF-8 byte-order mark at the start is skipped.
Ergebnis<Json> leseJson(std::string_view eingabe);
// Like leseJson, but only the first value is read and whatever follows it is
// ignored (OBS reads a scene collection that way).
Ergebnis<Json> leseJsonAnfang(std::string_view eingabe);

struct SchreibArt {
  int einzug = 0;            // blanks per level; 0 = compact
  bool sortiert = false;     // keys of every object sorted by their bytes
  bool htmlEscape = true;    // "<", ">", "&" as \u003c, \u003e, \u0026
  bool zeilenende = false;   // a "\n" after the document
};

// U+2028 and U+2029 are always escaped; invalid UTF-8 becomes \ufffd.
std::string schreibeJson(const Json& wert, const SchreibArt& art = {});

// The forms the program writes.
inline constexpr SchreibArt jsonApi{.einzug = 0, .sortiert = false, .htmlEscape = true, .zeilenende = true};
inline constexpr SchreibArt jsonSammlung{.einzug = 4, .sortiert = true, .htmlEscape = false, .zeilenende = false};
inline constexpr SchreibArt jsonDatei{.einzug = 2, .sortiert = false, .htmlEscape = true, .zeilenende = false};
inline constexpr SchreibArt jsonKompakt{.einzug = 0, .sortiert = false, .htmlEscape = true, .zeilenende = false};

// A text as a JSON string literal without HTML escaping (for the error box).
std::string jsonText(std::string_view text);

// Every byte belongs to a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF). Facts from outside are refused when
// not, instead of being read with U+FFFD in them.
bool istUtf8(std::string_view text);

}  // namespace quorva
