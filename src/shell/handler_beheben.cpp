// The repair routes: the long repair request and the progress list the page
// polls while it runs.
#include "analyse/befund.h"
#include "basis/sprache.h"
#include "obs/obs.h"
#include "reparatur/beheben.h"
#include "shell/handler.h"

namespace quorva::shell {

Ergebnis<Json> beheben(App& app, const Anfrage& a) {
  auto wahlen = analyse::leseWahlen(a.koerper);
  if (!wahlen) return std::unexpected(wahlen.error());
  auto obs = obs::FindeOBS();
  if (!obs) return std::unexpected(obs.error());
  {
    std::lock_guard l(app.fortMu);
    app.fort.clear();
  }
  auto antwort = reparatur::Behebe(*obs, app.regeln(), *wahlen,
                                   [&app](const std::string& art, const std::string& text) { app.melde(art, text); });
  // With a result and an error both, the error is the answer: the page has
  // seen every line through the progress list already.
  if (antwort.fehler) return std::unexpected(*antwort.fehler);
  return reparatur::zuJson(*antwort.ergebnis);
}

Ergebnis<Json> behebenStand(App& app, const Anfrage&) {
  std::vector<FortSchritt> kopie;
  {
    std::lock_guard l(app.fortMu);
    kopie = app.fort;
  }
  Json schritte = Json::liste();
  for (const FortSchritt& s : kopie) schritte.anhaengen(Json::objekt({{"art", s.Art}, {"text", s.Text}}));
  return Json::karte({{"schritte", std::move(schritte)}});
}

}  // namespace quorva::shell
