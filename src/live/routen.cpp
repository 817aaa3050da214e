/*
 * Turns requests for the live view into calls on the measuring functions and packs their results
 * as JSON. The handlers share one shape: ask LiveDienste for the OBS folder, run the work on it,
 * then return the JSON or pass the error through unchanged. Nothing is kept here between calls;
 * what must be remembered leaves through the callbacks in LiveDienste. Switching on the remote
 * control needs a fixed order: close OBS, change its setting, start it again, read the status.
 */
#include "live/routen.h"

#include <chrono>

#include "basis/krypto.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "live/einstellung.h"
#include "live/stand.h"
#include "live/ton.h"
#include "live/zerlegen.h"

namespace quorva::live {

using namespace std::chrono_literals;

namespace {

// A text field of a JSON body; a body that cannot be decoded, or a field of
// another type, gives "" (these routes ignore decode errors).
std::string textFeld(const std::string& koerper, std::string_view feld) {
  auto j = leseJson(koerper);
  if (!j || !j->istObjekt()) return "";
  return (*j)[feld].text();
}

// Both sound handlers answer through this, so their rows sit under the same key.
Json liste(const std::vector<Json>& elemente) { return Json::objekt({{"quellen", Json::liste(elemente)}}); }

bool istGanzzahl(const std::string& s) {
  // A leading minus is skipped so that only digits are counted: "-950" gives i = 1 and three
  // digits. A lone "-" has none left and is refused. The cap of 15 digits keeps the value well
  // inside long long.
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i >= s.size() || s.size() - i > 15) return false;
  return s.find_first_not_of("0123456789", i) == std::string::npos;
}

}  // namespace

// Every handler asks for the chosen OBS first; unwired services count as absent.
static Ergebnis<std::string> finde(const LiveDienste& d) {
  // Calling an empty std::function would throw, so a missing finder becomes an ordinary error.
  if (!d.findeObs) return fehler("FindeOBS");
  return d.findeObs();
}

Ergebnis<Json> liveStatus(const LiveDienste& d, const Anfrage&) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  return zuJson(LiveStand(*ordner));
}

Ergebnis<Json> liveEinschalten(const LiveDienste& d, const Anfrage& a) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  // Asked before OBS is closed, because afterwards nothing would tell whether it had been open.
  bool lief = d.obsLaeuft && d.obsLaeuft();
  if (d.schliesseObs)
    if (auto r = d.schliesseObs(); !r) return std::unexpected(r.error());
  if (auto r = WSEinschalten(*ordner); !r) return std::unexpected(r.error());
  if (lief || a.parameter("starten") == "1") {
    // The result of the start is dropped; the status read at the end shows whether a connection
    // came about.
    if (d.starteObs) (void)d.starteObs();
    uhr::schlafe(6s);  // OBS needs a moment before its server answers
  }
  return zuJson(LiveStand(*ordner));
}

Ergebnis<Json> liveLeistung(const LiveDienste& d, const Anfrage& a) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  // Only the exact text "10" selects the short run, anything else gives 30 seconds. The request
  // blocks for that time.
  auto e = Leistungstest(*ordner, a.parameter("sekunden") == "10" ? 10 : 30);
  if (!e) return std::unexpected(e.error());
  return zuJson(*e);
}

Ergebnis<Json> liveSzenen(const LiveDienste& d, const Anfrage&) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto e = SzenenMessen(*ordner);
  if (!e) return std::unexpected(e.error());
  return zuJson(*e);
}

Ergebnis<Json> liveZerlegen(const LiveDienste& d, const Anfrage& a) {
  std::string szene = textFeld(a.koerper, "szene");
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto e = SzeneZerlegen(*ordner, szene);
  if (!e) return std::unexpected(e.error());
  return zuJson(*e);
}

Ergebnis<Json> liveKamera(const LiveDienste& d, const Anfrage& a) {
  std::string quelle = textFeld(a.koerper, "quelle");
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto e = KameraUmstellen(*ordner, quelle, d.merkeBehoben);
  if (!e) return std::unexpected(e.error());
  return zuJson(*e);
}

Ergebnis<Json> liveTon(const LiveDienste& d, const Anfrage&) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto q = TonCheck(*ordner, 15);
  if (!q) return std::unexpected(q.error());
  std::vector<Json> l;
  for (auto& t : *q) l.push_back(zuJson(t));
  return liste(l);
}

Ergebnis<Json> liveTonquellen(const LiveDienste& d, const Anfrage&) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto q = Tonquellen(*ordner);
  if (!q) return std::unexpected(q.error());
  return liste(*q);
}

Ergebnis<Json> liveSyncAufnahme(const LiveDienste& d, const Anfrage&) {
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  auto pfad = SyncAufnahme(*ordner, 16);
  if (!pfad) return std::unexpected(pfad.error());
  // The key is made only once the recording has succeeded. It goes into the link, while
  // merkeAufnahme learns which path belongs to it.
  auto schluessel = zufallsHex(12);
  if (!schluessel) return std::unexpected(schluessel.error());
  if (d.merkeAufnahme) d.merkeAufnahme(*schluessel, *pfad);
  return Json::objekt({{"url", "/live-datei?k=" + *schluessel}, {"pfad", *pfad}});
}

Ergebnis<Json> liveVersatz(const LiveDienste& d, const Anfrage& a) {
  auto j = leseJson(a.koerper);
  // A null pointer stands for a field that was left out, which is allowed, unlike a field of the
  // wrong type.
  const Json* quelle = j && j->istObjekt() ? j->finde("quelle") : nullptr;
  const Json* ms = j && j->istObjekt() ? j->finde("ms") : nullptr;
  bool quelleOk = !quelle || quelle->istText() || quelle->istNull();
  bool msOk = !ms || ms->istNull() || (ms->istZahl() && istGanzzahl(ms->zahlText()));
  // Judged before OBS is looked for, so a malformed body gets this message whatever the state of
  // the installation.
  if (!j || !j->istObjekt() || !quelleOk || !msOk)
    return fehler(T("Ungültige Anfrage: erwartet wird {\"quelle\": Text, \"ms\": ganze Zahl}.",
                    "Invalid request: expected {\"quelle\": text, \"ms\": whole number}."));
  auto ordner = finde(d);
  if (!ordner) return std::unexpected(ordner.error());
  long long wert = ms ? ms->alsInt() : 0;
  // Both ends are allowed: -950 and 20000 pass, -951 and 20001 are refused before SetzeVersatz
  // connects. A missing ms counts as 0.
  if (wert < -950 || wert > 20000)
    return fehler(T("Dieser Versatz ist außerhalb dessen, was OBS erlaubt.", "This offset is outside the range OBS allows."));
  if (auto r = SetzeVersatz(*ordner, quelle ? quelle->text() : "", wert); !r) return std::unexpected(r.error());
  return Json::objekt({{"ok", true}});
}

}  // namespace quorva::live
