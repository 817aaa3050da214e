/*
 * Turns findings, their entries and change orders into JSON for output, and reads a repair
 * request's JSON back into choices. The list forms call the single-item form for each element, and
 * a finding nests its entries the same way. A change order also maps entry IDs to source names:
 * merkeNamen fills that map and namenVon looks names up in it.
 */
#include "analyse/befund.h"

#include "basis/sprache.h"

namespace quorva::analyse {

namespace {
// Fields written without this helper keep their key even when the text is empty.
void wennText(Json& j, const char* k, const std::string& v) {
  if (!v.empty()) j.setze(k, v);
}
}  // namespace

Json zuJson(const Eintrag& e) {
  Json j = Json::objekt();
  j.setze("id", e.ID);
  j.setze("text", e.Text);
  wennText(j, "hinweis", e.Hinweis);
  j.setze("vorgewaehlt", e.Vorgewaehlt);
  return j;
}

// Namen is left out, so the recorded source names can't be recovered from this JSON.
Json zuJson(const Aenderung& a) {
  Json j = Json::objekt();
  j.setze("art", a.Art);
  wennText(j, "abschnitt", a.Abschnitt);
  wennText(j, "schluessel", a.Schluessel);
  wennText(j, "wert", a.Wert);
  wennText(j, "filterTyp", a.FilterTyp);
  return j;
}

// try_emplace gets a copy, so namen is still intact for the comparison. Say one ID comes first
// with {"a::b", "c"} and then with {"a", "b::c"}: the lists differ and the stored one is cleared.
// The emptied entry must stay in the map as a marker; if it were erased, a third call would record
// names again.
void Aenderung::merkeNamen(const std::string& id, std::vector<std::string> namen) {
  auto [it, neu] = Namen.try_emplace(id, namen);
  if (!neu && it->second != namen) it->second.clear();
}

// The pointer leads into the map, so a later merkeNamen with other names for this ID empties the
// list it points to.
const std::vector<std::string>* Aenderung::namenVon(const std::string& id) const {
  auto it = Namen.find(id);
  return it == Namen.end() || it->second.empty() ? nullptr : &it->second;
}

Json zuJson(const Befund& b) {
  Json j = Json::objekt();
  j.setze("id", b.ID);
  j.setze("bereich", b.Bereich);
  j.setze("stufe", b.Stufe);
  j.setze("titel", b.Titel);
  j.setze("was", b.Was);
  wennText(j, "warum", b.Warum);
  wennText(j, "loesung", b.Loesung);
  if (!b.Anleitung.empty()) j.setze("anleitung", Json(b.Anleitung));
  wennText(j, "link", b.Link);
  if (!b.Eintraege.empty()) {
    Json l = Json::liste();
    for (const Eintrag& e : b.Eintraege) l.anhaengen(zuJson(e));
    j.setze("eintraege", std::move(l));
  }
  j.setze("behebbar", b.Behebbar);
  wennText(j, "knopf", b.Knopf);
  j.setze("vorgewaehlt", b.Vorgewaehlt);
  // Written only when true, unlike "behebbar" and "vorgewaehlt", which appear in both states.
  if (b.AusLog) j.setze("ausLog", true);
  return j;
}

Json zuJson(const Ausgeblendet& a) { return Json::objekt({{"id", a.ID}, {"titel", a.Titel}}); }

Json zuJson(const std::vector<Befund>& befunde) {
  Json l = Json::liste();
  for (const Befund& b : befunde) l.anhaengen(zuJson(b));
  return l;
}

Json zuJson(const std::vector<Ausgeblendet>& liste) {
  Json l = Json::liste();
  for (const Ausgeblendet& a : liste) l.anhaengen(zuJson(a));
  return l;
}

// All or nothing: the first bad item rejects the whole request. An empty list succeeds with no
// choices, and repeated IDs stay separate, in request order.
Ergebnis<std::vector<Wahl>> leseWahlen(std::string_view koerper) {
  auto j = leseJson(koerper);
  if (!j) return std::unexpected(j.error());
  if (!j->istListe())
    return fehler(T("Die Auswahl muss eine Liste sein.", "The selection must be a list."));
  std::vector<Wahl> wahlen;
  for (const Json& e : j->elemente()) {
    if (!e.istObjekt() || !e["id"].istText())
      return fehler(T("Ungültige Auswahl: jeder Eintrag braucht eine \"id\".",
                      "Invalid selection: every item needs an \"id\"."));
    Wahl w{.ID = e["id"].text(), .Eintraege = {}};
    const Json& ein = e["eintraege"];
    // Null passes here and leaves the choice without entries.
    if (!ein.istNull() && !ein.istListe())
      return fehler(T("Ungültige Auswahl: \"eintraege\" muss eine Liste sein.",
                      "Invalid selection: \"eintraege\" must be a list."));
    for (const Json& x : ein.elemente()) {
      if (!x.istText())
        return fehler(T("Ungültige Auswahl: \"eintraege\" enthält keinen Text.",
                        "Invalid selection: \"eintraege\" holds something other than text."));
      w.Eintraege.push_back(x.text());
    }
    wahlen.push_back(std::move(w));
  }
  return wahlen;
}

// Functions rather than constants, so that T picks the language at each call.
std::string bTon() { return T("Ton", "Audio"); }
std::string bBild() { return T("Bild & Leistung", "Video & performance"); }
std::string bAufnahme() { return T("Aufnahme & Stream", "Recording & streaming"); }
std::string bAufraeumen() { return T("Aufräumen", "Cleanup"); }
std::string bPlugins() { return "Plugins"; }
std::string bWindows() { return "Windows"; }
std::string bHardware() { return "Hardware"; }
std::string bNetz() { return T("Netzwerk", "Network"); }

}  // namespace quorva::analyse
