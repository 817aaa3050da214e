// The Windows scan, its repair, the change journal and undo (internal
// builds): the routes under "/api/win/" that the Windows page talks to.
#include "analyse/befund.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "plattform/prozesse.h"
#include "shell/handler_win.h"
#include "windows/aenderungen.h"
#include "windows/winprodukt.h"

namespace quorva::shell {

// A read error is passed on and not turned into an empty list, which would look as if no change
// had been made.
Ergebnis<Json> winJournalAnsicht() {
  auto liste = windows::leseWinJournalStreng();
  if (!liste) return std::unexpected(liste.error());
  Json zeilen = Json::liste();
  // Newest first: the journal keeps the order the changes were made in.
  for (auto it = liste->rbegin(); it != liste->rend(); ++it) {
    Json z = Json::objekt({{"id", it->ID},
                           {"zeit", datumZeit(it->Zeit)},
                           {"titel", it->Titel},
                           {"dateien", Json(it->Dateien)},
                           {"neustart", it->Neustart}});
    // Present only for a change that has been undone, so the page can tell the two states apart by
    // the field itself.
    if (it->Zurueck) z.setze("zurueck", datumZeit(*it->Zurueck));
    zeilen.anhaengen(std::move(z));
  }
  return zeilen;
}

Ergebnis<Json> winStatus(App&, const Anfrage&) {
  return Json::objekt({{"version", programmVersion},
                       {"produkt", programmName()},
                       {"eigenstaendig", windowsQuorva()},
                       {"admin", plattform::istAdmin()},
                       {"sicherungen", obs::sicherungsOrdner()}});
}

Ergebnis<Json> winUntersuchen(App& app, const Anfrage&) {
  // Findings and facts come from the same scan k. It counts as failed only when System and Windows
  // are both missing; with one of them there is a result to show.
  auto [befunde, k] = windows::UntersucheWindows(app.regeln(), true);
  if (!k.System && !k.Windows)
    return fehler(T("Windows hat keine Daten geliefert. Läuft PowerShell auf diesem PC?",
                    "Windows returned no data. Does PowerShell run on this PC?"));
  Json fakten = Json::liste();
  for (const auto& f : windows::winFakten(k)) fakten.anhaengen(Json::objekt({{"name", f.Name}, {"wert", f.Wert}}));
  return Json::objekt({{"befunde", analyse::zuJson(befunde)},
                       {"fakten", std::move(fakten)},
                       {"tief", k.Tief != nullptr},
                       {"admin", plattform::istAdmin()}});
}

Ergebnis<Json> winBeheben(App& app, const Anfrage& a) {
  auto wahlen = analyse::leseWahlen(a.koerper);
  if (!wahlen) return std::unexpected(wahlen.error());
  auto zeilen = windows::BehebeWindows(app.regeln(), *wahlen);
  if (!zeilen) return std::unexpected(zeilen.error());
  // Changes that need no journal may have run: their lines are the answer
  // even when the journal cannot be shown, which is said as one more line.
  auto ansicht = winJournalAnsicht();
  if (!ansicht) zeilen->push_back("✗ " + ansicht.error().text);
  // The lines are moved out here, so the extra line about the journal has to be appended before
  // this point.
  Json antwort = Json::objekt({{"schritte", Json(std::move(*zeilen))}});
  // When the journal could not be read, "aenderungen" is left out and not sent as an empty list;
  // the page has to cope with its absence.
  if (ansicht) antwort.setze("aenderungen", std::move(*ansicht));
  return antwort;
}

Ergebnis<Json> winAenderungen(App&, const Anfrage&) {
  // Here the journal is the whole answer, so failing to read it is an error of the route, unlike
  // in winBeheben, where the repair lines still have to be delivered.
  auto ansicht = winJournalAnsicht();
  if (!ansicht) return std::unexpected(ansicht.error());
  return Json::objekt({{"aenderungen", std::move(*ansicht)}, {"ordner", obs::sicherungsOrdner()}});
}

Ergebnis<Json> winRueck(App&, const Anfrage& a) {
  auto j = leseJson(a.koerper);
  if (!j) return std::unexpected(j.error());
  // The object test guards the lookup, so a list or a number as body gives a null pointer. id
  // points into *j, which therefore has to stay unchanged until the undo has read the text.
  const Json* id = j->istObjekt() ? j->finde("id") : nullptr;
  // {}, {"id":7} and {"id":""} all end here with the same message, before anything is undone.
  if (!id || !id->istText() || id->text().empty())
    return fehler(T("Ungültige Anfrage: es fehlt die \"id\" der Änderung.",
                    "Invalid request: the change's \"id\" is missing."));
  auto text = windows::WinRueckgaengig(id->text());
  if (!text) return std::unexpected(text.error());
  // Read after the undo, so that the list sent back reflects the journal as the undo left it.
  auto ansicht = winJournalAnsicht();
  if (!ansicht) return std::unexpected(ansicht.error());
  return Json::objekt({{"text", std::move(*text)}, {"aenderungen", std::move(*ansicht)}});
}

}  // namespace quorva::shell
