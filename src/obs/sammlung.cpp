#include "obs/sammlung.h"

#include "basis/sprache.h"
#include "obs/daten.h"

namespace quorva::obs {

namespace {

const Json leerWert;
const std::string leerText;

// Fills "%s" placeholders in one pass, so a value holding "%s" stays as it is.
std::string fuelle(std::string_view format, std::initializer_list<std::string_view> werte) {
  std::string aus;
  auto it = werte.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && it != werte.end()) {
      aus += *it++;
      ++i;
    } else {
      aus += format[i];
    }
  }
  return aus;
}

bool enthaelt(const std::set<std::string>& menge, const std::string& s) { return menge.contains(s); }

// Counts every JSON string token of the raw bytes: a quote, then runs of
// anything but quote and backslash or of a backslash and a character other
// than LF, then a quote. Leftmost, non-overlapping.
//
// One pass: when a string cannot be closed (a backslash before LF or the end),
// every quote passed on the way sits in the same scanning state, so none of
// them can start a match either, and the search goes on after the failure.
void zaehle(std::string_view roh, std::unordered_map<std::string, long long>& zaehler) {
  std::size_t i = roh.find('"');
  while (i != std::string_view::npos) {
    std::size_t j = i + 1;
    bool fertig = false;
    while (j < roh.size()) {
      char c = roh[j];
      if (c == '"') {
        fertig = true;
        break;
      }
      if (c == '\\') {
        if (j + 1 >= roh.size() || roh[j + 1] == '\n') break;
        j += 2;
        continue;
      }
      ++j;
    }
    if (fertig) {
      ++zaehler[std::string(roh.substr(i, j + 1 - i))];
      i = roh.find('"', j + 1);
    } else {
      i = j >= roh.size() ? std::string_view::npos : roh.find('"', j);
    }
  }
}

// The first JSON value of the bytes: OBS's reader stops after it, so whatever
// follows (a second copy, stray bytes) is ignored here as well. Only brackets
// outside strings are matched; whether the part is valid JSON is leseJson's
// question. Without a closing bracket the whole text goes to the reader,
// which then names the fault.
std::string_view ersterWert(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  if (i == s.size()) return s;
  if (s[i] != '{' && s[i] != '[') {
    std::size_t e = s.find_first_of(" \t\r\n", i);
    return s.substr(0, e);
  }
  std::size_t tiefe = 0;
  bool imText = false;
  for (std::size_t j = i; j < s.size(); ++j) {
    char c = s[j];
    if (imText) {
      if (c == '\\') ++j;
      else if (c == '"') imText = false;
      continue;
    }
    if (c == '"') imText = true;
    else if (c == '{' || c == '[') ++tiefe;
    else if ((c == '}' || c == ']') && --tiefe == 0) return s.substr(0, j + 1);
  }
  return s;
}

}  // namespace

const std::vector<Json>& liste(const Json& wert) { return wert.elemente(); }
const Json& objekt(const Json& wert) { return wert.istObjekt() ? wert : leerWert; }
const std::string& text(const Json& wert) { return wert.istText() ? wert.text() : leerText; }
const Json& einstellungen(const Json& quelle) { return objekt(objekt(quelle)["settings"]); }

std::vector<const Json*> Sammlung::Quellen() const {
  std::vector<const Json*> aus;
  for (const char* schluessel : {"sources", "groups"})
    for (const auto& q : liste(Daten[schluessel]))
      if (q.istObjekt()) aus.push_back(&q);
  return aus;
}

long long Sammlung::Verwendungen(std::string_view name) {
  if (!gezaehlt) {
    zaehle(roh, zaehler);
    gezaehlt = true;
  }
  auto it = zaehler.find(jsonText(name));
  return it == zaehler.end() ? 0 : it->second;
}

std::vector<std::string> Sammlung::Entferne(const std::set<std::string>& namen) {
  std::vector<std::string> zeilen;
  std::set<std::string> uuids;
  for (const Json* q : Quellen()) {
    const auto& uuid = text((*q)["uuid"]);
    if (enthaelt(namen, text((*q)["name"])) && !uuid.empty()) uuids.insert(uuid);
  }
  auto trifft = [&](const Json& e, const char* feld) { return e.istObjekt() && enthaelt(namen, text(e[feld])); };

  for (const char* schluessel : {"sources", "groups"}) {
    Json* l = Daten.finde(schluessel);
    if (!l || !l->istListe()) continue;
    for (auto& q : l->elemente()) {
      if (!q.istObjekt()) continue;
      Json* einst = q.finde("settings");
      if (!einst || !einst->istObjekt()) continue;
      Json* items = einst->finde("items");
      if (!items || !items->istListe()) continue;
      std::vector<Json> bleiben;
      for (auto& e : items->elemente()) {
        bool weg = e.istObjekt() && (enthaelt(namen, text(e["name"])) || uuids.contains(text(e["source_uuid"])));
        if (!weg) {
          bleiben.push_back(std::move(e));
          continue;
        }
        zeilen.push_back(fuelle(T("„%s“ aus „%s“ entfernt", "“%s” removed from “%s”"), {text(e["name"]), text(q["name"])}));
      }
      *items = Json::liste(std::move(bleiben));
    }
  }

  for (const char* schluessel : {"sources", "groups"}) {
    Json* l = Daten.finde(schluessel);
    if (!l) continue;
    std::vector<Json> bleiben;
    for (const auto& e : liste(*l))
      if (!trifft(e, "name")) bleiben.push_back(e);
    *l = Json::liste(std::move(bleiben));
  }

  const Json* alt = Daten.finde("saved_projectors");
  std::vector<Json> projektoren;
  if (alt)
    for (const auto& e : liste(*alt))
      if (!trifft(e, "saved_source")) projektoren.push_back(e);
  if (!projektoren.empty() || (alt && !alt->istNull())) Daten.setze("saved_projectors", Json::liste(std::move(projektoren)));
  return zeilen;
}

std::string sammlungText(const Json& daten) {
  SchreibArt art = jsonSammlung;
  art.zeilenende = true;
  return schreibeJson(daten, art);
}

Ergebnis<> Sammlung::Speichern() const {
  std::string aus = sammlungText(Daten);
  // What does not read back as an object never replaces OBS's file.
  auto probe = leseJson(aus);
  if (!probe) return std::unexpected(probe.error());
  if (!probe->istObjekt()) return fehler(T("Szenensammlung ist kein JSON-Objekt", "The scene collection is not a JSON object"));
  return schreibeSicher(Pfad, aus);
}

Ergebnis<Sammlung> SammlungAusText(std::string pfad, std::string inhalt) {
  Sammlung s;
  s.Pfad = std::move(pfad);
  if (inhalt.size() >= 3 && inhalt.compare(0, 3, "\xEF\xBB\xBF") == 0) inhalt.erase(0, 3);
  s.roh = std::move(inhalt);
  auto kaputt = [](std::string_view detail) {
    return fehler(T("Szenensammlung ist beschädigt oder kein gültiges JSON: ",
                    "The scene collection is damaged or not valid JSON: ") +
                  std::string(detail));
  };
  auto daten = leseJson(ersterWert(s.roh));
  if (!daten) return kaputt(daten.error().text);
  if (daten->istNull()) {
    s.Daten = Json::karte();
  } else if (daten->istObjekt()) {
    s.Daten = std::move(*daten);
  } else {
    return kaputt(T("oben steht kein Objekt", "the top level is not an object"));
  }
  return s;
}

Ergebnis<Sammlung> LeseSammlung(const std::string& pfad) {
  auto inhalt = leseDatei(pfad);
  if (!inhalt) return std::unexpected(inhalt.error());
  return SammlungAusText(pfad, std::move(*inhalt));
}

}  // namespace quorva::obs
