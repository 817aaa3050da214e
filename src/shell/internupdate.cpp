/*
 * Finds out whether the signed manifest names a newer internal build and starts the swap to it.
 * The manifest is downloaded, verified and parsed, its stamp is compared with this build's, and
 * the edition's file name and checksum go to SelbstUpdateVon. Nothing is kept between calls, so
 * the status route and the update route each fetch the manifest anew.
 */
#include "shell/internupdate.h"

#include "analyse/remote.h"
#include "basis/bau.h"
#include "basis/http.h"
#include "basis/json_leser.h"
#include "basis/sprache.h"
#include "shell/selbst_update.h"

namespace quorva::shell {

namespace {

constexpr std::size_t maxManifest = 1048576;
constexpr auto manifestZeit = std::chrono::seconds(6);

// Typed like the rules: a known key of the wrong type makes the manifest invalid.
void leseDatei(JsonLeser& l, const Json& o, std::string_view k, internDatei& aus) {
  // Without the section `aus` stays empty, which internUpdateMit later reports as no update for
  // this program.
  if (const Json* d = l.objekt(o, k)) {
    l.text(*d, "datei", aus.Datei);
    l.text(*d, "sha256", aus.Sha256);
  }
}

}  // namespace

const internDatei& internStand::meine() const { return windowsQuorva() ? Windows : Obs; }

std::string internBasis() { return http::makerUrl("/uploads/obs-quorva/" + bau().internKanal + "/"); }

std::optional<internStand> pruefeInternStand(std::string_view bytes) {
  auto daten = analyse::signierteDaten(bytes);
  if (!daten) return std::nullopt;
  auto doc = leseJson(*daten);
  if (!doc || !doc->istObjekt()) return std::nullopt;
  internStand s;
  JsonLeser l;
  l.text(*doc, "bau", s.Bau);
  leseDatei(l, *doc, "windows", s.Windows);
  leseDatei(l, *doc, "obs", s.Obs);
  // One check covers the type errors of all reads above. Empty file entries pass here, since a
  // manifest may serve just one edition.
  if (!l.ok || s.Bau.empty()) return std::nullopt;
  return s;
}

std::optional<internStand> ladeInternStand() {
  if (!internAn() || bau().internKanal.empty()) return std::nullopt;
  // What lies beyond 1 MiB is not read; a manifest cut there does not verify.
  http::Anfrage anfrage;
  anfrage.url = internBasis() + "stand.json";
  anfrage.zeitlimit = manifestZeit;
  anfrage.maxBytes = maxManifest;
  anfrage.kappen = true;
  auto antwort = http::sende(anfrage);
  // Callers cannot tell a failed download from an outdated manifest: both end as "not newer".
  if (!antwort || antwort->status != 200) return std::nullopt;
  return pruefeInternStand(antwort->koerper);
}

bool internNeuer(const std::optional<internStand>& stand) {
  // Equal stamps are not newer. The comparison is textual, so "9" would beat "10"; stamps of
  // unequal width would be misordered.
  return stand && !bau().bauStempel.empty() && stand->Bau > bau().bauStempel;
}

Ergebnis<Json> internUpdateStand(App&, const Anfrage&) {
  auto stand = ladeInternStand();
  return Json::karte({{"bau", bau().bauStempel}, {"neu", internNeuer(stand) ? stand->Bau : std::string()}});
}

Ergebnis<Json> internUpdateMit(App& app, const std::optional<internStand>& stand) {
  // Also guards the dereference below, as internNeuer is false for an empty `stand`.
  if (!internNeuer(stand)) return fehler(T("Du hast schon den neuesten Stand.", "You already have the latest build."));
  const internDatei& d = stand->meine();
  if (d.Datei.empty() || d.Sha256.empty())
    return fehler(T("Für dieses Programm liegt kein Update bereit.", "No update available for this program."));
  if (auto r = SelbstUpdateVon(app, internBasis() + d.Datei, d.Sha256); !r) return std::unexpected(r.error());
  // Reached after the swap, while the process end is still pending, so the page gets this answer
  // first.
  return Json::karte({{"ok", true}});
}

Ergebnis<Json> internUpdate(App& app, const Anfrage&) { return internUpdateMit(app, ladeInternStand()); }

}  // namespace quorva::shell
