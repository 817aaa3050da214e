// Installations, backups, starting OBS, links, the ignore list and sending the log.
#include <filesystem>

#include "analyse/behoben.h"
#include "basis/pfad.h"
#include "basis/http.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/installation.h"
#include "obs/installation_merker.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "shell/handler.h"

namespace quorva::shell {

namespace {

namespace fs = std::filesystem;

Json installationsListe(const std::vector<obs::Installation>& liste) {
  Json l = Json::liste();
  for (const obs::Installation& i : liste) l.anhaengen(obs::installationJson(i));
  return l;
}

// The body as a JSON object; a body that is none is an error with the reader's text.
Ergebnis<Json> objektKoerper(std::string_view koerper) {
  auto j = leseJson(koerper);
  if (!j) return std::unexpected(j.error());
  // Valid JSON that is a list, a number or a text gets this far; it is refused here because the
  // callers look up fields by name.
  if (!j->istObjekt()) return fehler("json: cannot unmarshal into an object");
  return *j;
}

// A text field of a decoded body: absent or null gives "", another type is an error.
Ergebnis<std::string> text(const Json& o, std::string_view k) {
  const Json* v = o.finde(k);
  if (!v || v->istNull()) return std::string();
  if (!v->istText()) return fehler("json: cannot unmarshal \"" + std::string(k) + "\" into a string");
  return v->text();
}

// Common end of both ways to choose an installation, by path and by dialog. The list is gathered
// only after the choice has succeeded, and with false, the value installationen passes unless a
// search was asked for.
Ergebnis<Json> waehle(std::string_view pfad) {
  auto gewaehlt = obs::WaehleInstallation(pfad);
  if (!gewaehlt) return std::unexpected(gewaehlt.error());
  return Json::karte({{"gewaehlt", obs::installationJson(*gewaehlt)},
                      {"liste", installationsListe(obs::FindeInstallationen(false))}});
}

}  // namespace

Ergebnis<Json> installationen(App&, const Anfrage& a) {
  // Only the exact value "1" turns the flag on; an absent parameter, "0" or "true" leaves it
  // false.
  return Json::karte({{"liste", installationsListe(obs::FindeInstallationen(a.parameter("suchen") == "1"))}});
}

Ergebnis<Json> installationWaehlen(App&, const Anfrage& a) {
  std::string pfad;
  // A body that is no JSON object, or a "pfad" that is not text, is no error at this point: pfad
  // stays empty and waehle gets "", just as when the field is absent.
  if (auto o = objektKoerper(a.koerper))
    if (auto p = text(*o, "pfad")) pfad = *p;
  return waehle(pfad);
}

Ergebnis<Json> installationOrdnerDialog(App&, const Anfrage&) {
  auto ordner = obs::ordnerDialog(T("Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)",
                                    "Pick the folder of the portable OBS (it contains “bin” and “config”)"));
  if (!ordner) return std::unexpected(ordner.error());
  // No error but an empty folder means the dialog was cancelled. That is answered as a success
  // with "abgebrochen", and it has to be caught before waehle, which would take the empty text as
  // a path.
  if (ordner->empty()) return Json::karte({{"abgebrochen", true}});
  return waehle(*ordner);
}

Ergebnis<Json> sicherungen(App&, const Anfrage&) {
  Json l = Json::liste();
  for (const obs::Sicherung& s : obs::ListeSicherungen()) l.anhaengen(obs::sicherungJson(s));
  return Json::karte({{"liste", std::move(l)}, {"ordner", obs::sicherungsOrdner()}});
}

// The order matters: the body is decoded and the installation found before OBS is closed, so a
// malformed request or a missing OBS ends here with OBS still running. The restore itself starts
// only once closing has succeeded.
Ergebnis<Json> wiederherstellen(App&, const Anfrage& a) {
  auto o = objektKoerper(a.koerper);
  if (!o) return std::unexpected(o.error());
  auto datei = text(*o, "datei");
  if (!datei) return std::unexpected(datei.error());
  auto rec = obs::FindeOBS();
  if (!rec) return std::unexpected(rec.error());
  if (auto z = obs::SchliesseOBS(); !z) return std::unexpected(z.error());
  auto w = obs::StelleWiederHer(*rec, *datei);
  // The restore hands back two things: ergebnis decides between error and success, and
  // sicherheitsKopie goes to the page as "vorher" on success only.
  if (!w.ergebnis) return std::unexpected(w.ergebnis.error());
  return Json::karte({{"vorher", w.sicherheitsKopie}});
}

Ergebnis<Json> obsStarten(App&, const Anfrage&) {
  auto rec = obs::FindeOBS();
  if (!rec) return std::unexpected(rec.error());
  // A running OBS is left as it is and the answer is still ok, so asking again while it runs
  // starts nothing.
  if (!obs::ObsLaeuft())
    if (auto r = rec->StarteOBS(); !r) return std::unexpected(r.error());
  return Json::karte({{"ok", true}});
}

Ergebnis<Json> link(App&, const Anfrage& a) {
  std::string url;
  if (auto o = objektKoerper(a.koerper))
    if (auto u = text(*o, "url")) url = *u;
  obs::OeffneLink(url);
  return Json::karte({{"ok", true}});
}

Ergebnis<Json> ignorieren(App&, const Anfrage& a) {
  auto o = objektKoerper(a.koerper);
  // Malformed requests to this route all get the same "?"; the JSON reader's own text is dropped.
  // An error from storing the mark is passed on in full.
  if (!o) return fehler("?");
  auto id = text(*o, "id");
  const Json* an = o->finde("an");
  // "an" may be absent, null or a boolean, while "id" must be a non-empty text.
  // {"id":"x","an":true} sets the mark, {"id":"x"} passes false, and {"id":"x","an":1} is refused.
  if (!id || id->empty() || (an && !an->istNull() && !an->istBool())) return fehler("?");
  if (auto r = analyse::SetzeIgnoriert(*id, an && an->wahr()); !r) return std::unexpected(r.error());
  return Json::karte({{"ok", true}});
}

Ergebnis<Json> protokollSenden(App&, const Anfrage&) {
  auto rec = obs::FindeOBS();
  if (!rec) return std::unexpected(rec.error());
  // Tested before reading, so that the user gets this plain sentence and not a file error about an
  // empty path.
  if (rec->LogPfad.empty()) return fehler(T("Kein OBS-Protokoll gefunden.", "No OBS log found."));
  auto log = obs::leseDatei(rec->LogPfad);
  if (!log) return std::unexpected(log.error());
  http::Anfrage anfrage{.methode = "POST",
                        .url = http::makerUrl("/api/rirevedud/protokoll"),
                        .kopf = {{"Content-Type", "text/plain; charset=utf-8"}},
                        .koerper = std::move(*log),
                        .zeitlimit = std::chrono::seconds(60)};
  auto antwort = http::sende(anfrage);
  if (!antwort) return fehler(T("Zelvo ist gerade nicht erreichbar.", "Zelvo is not reachable right now."));
  std::string code, grund;
  // The reply is decoded before its status is looked at, because a failed upload can carry its
  // reason in "error". Both fields must be text or absent; if one has another type, both stay
  // empty. A reply that is no JSON object also leaves them empty and is judged below.
  if (auto o = objektKoerper(antwort->koerper)) {
    auto c = text(*o, "code");
    auto e = text(*o, "error");
    if (c && e) {
      code = *c;
      grund = *e;
    }
  }
  // Success needs both the status and a code: a 200 without a code ends in the error below, with
  // whatever reason was found. The page gets only the log's file name, not its folder.
  if (antwort->status == 200 && !code.empty())
    return Json::karte({{"code", code}, {"datei", pfadText(zuPfad(rec->LogPfad).filename())}});
  return fehler(T("Senden fehlgeschlagen: ", "Sending failed: ") + grund);
}

}  // namespace quorva::shell
