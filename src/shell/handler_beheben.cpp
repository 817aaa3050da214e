// The repair routes: the long repair request and the progress list the page
// polls while it runs.
#include "analyse/befund.h"
#include "basis/sprache.h"
#include "shell/handler.h"

namespace quorva::shell {

Ergebnis<Json> beheben(App& app, const Anfrage& a) {
  auto wahlen = analyse::leseWahlen(a.koerper);
  if (!wahlen) return std::unexpected(wahlen.error());
  // The repair engine comes with the repair subsystem; until then the request
  // is refused after its body was checked, and the last progress list stays.
  (void)app;
  return fehler(T("Die Reparatur ist in dieser Version noch nicht verfügbar.",
                  "Repairs are not available in this version yet."));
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
