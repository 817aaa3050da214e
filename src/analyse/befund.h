#pragma once
// Findings, their selectable entries and the change orders a fix carries.
// Findings are rebuilt by every examination; nothing of them is stored.
#include <map>
#include <string>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::analyse {

struct Eintrag {
  std::string ID;        // sent back by the page when ticked; read again by the fix
  std::string Text;
  std::string Hinweis;   // a second, smaller line
  bool Vorgewaehlt = false;
};

struct Aenderung {
  std::string Art;         // change kind: selects the repair routine
  std::string Abschnitt;   // INI section ("profil", "global")
  std::string Schluessel;  // INI key
  std::string Wert;        // new value, or a link for the kinds that take one
  std::string FilterTyp;   // filter id to replace ("filter_ersetzen")
  // Per entry ID, the source names the check built it from. A name may hold
  // "::" itself, so splitting the ID again could name another source; the fix
  // acts on these. An ID built twice from other names maps to no names.
  std::map<std::string, std::vector<std::string>> Namen;

  void merkeNamen(const std::string& id, std::vector<std::string> namen);
  // The recorded names of the ID; nullptr when none or ambiguous.
  const std::vector<std::string>* namenVon(const std::string& id) const;
};

struct Befund {
  std::string ID;
  std::string Bereich;
  std::string Stufe;  // "rot", "gelb", "info", "gut"
  std::string Titel;
  std::string Was;
  std::string Warum;
  std::string Loesung;
  std::vector<std::string> Anleitung;
  std::string Link;
  std::vector<Eintrag> Eintraege;
  std::vector<Aenderung> Aenderungen;  // never leaves the process
  bool Behebbar = false;
  std::string Knopf;
  bool Vorgewaehlt = false;
  bool AusLog = false;
};

// One chosen finding of a repair request.
struct Wahl {
  std::string ID;
  std::vector<std::string> Eintraege;
};

// A finding hidden by the user's ignore list.
struct Ausgeblendet {
  std::string ID;
  std::string Titel;
};

// JSON forms: field order, optional keys left out when empty. Change orders
// are never part of a finding's JSON.
Json zuJson(const Eintrag& e);
Json zuJson(const Aenderung& a);
Json zuJson(const Befund& b);
Json zuJson(const Ausgeblendet& a);
Json zuJson(const std::vector<Befund>& befunde);
Json zuJson(const std::vector<Ausgeblendet>& liste);

// Reads the body of a repair request: a JSON list of {"id", "eintraege"}.
Ergebnis<std::vector<Wahl>> leseWahlen(std::string_view koerper);

// Area labels in the current language.
std::string bTon();
std::string bBild();
std::string bAufnahme();
std::string bAufraeumen();
std::string bPlugins();
std::string bWindows();
std::string bHardware();
std::string bNetz();

}  // namespace quorva::analyse
