// "/api/status": what the page shows at load and every 30 seconds. Never fails.
#include "basis/bau.h"
#include "basis/sprache.h"
#include "plattform/prozesse.h"
#include "shell/handler.h"

namespace quorva::shell {

Ergebnis<Json> status(App& app, const Anfrage&) {
  Json a = Json::karte();
  a.setze("version", programmVersion);
  auto laufend = plattform::prozesseNamens(plattform::obsBildName());
  a.setze("obsLaeuft", laufend && !laufend->empty());
  if (internAn()) a.setze("intern", true);
  // Finding the chosen installation comes with the OBS subsystem.
  a.setze("gefunden", false);
  a.setze("fehler", T("Die OBS-Suche ist in dieser Version noch nicht verfügbar.",
                      "Finding OBS is not available in this version yet."));
  (void)app;
  return a;
}

}  // namespace quorva::shell
