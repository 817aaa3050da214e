// "/api/status": what the page shows at load and every 30 seconds. Never fails.
#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "shell/handler.h"
#include "shell/internupdate.h"

namespace quorva::shell {

Ergebnis<Json> status(App& app, const Anfrage&) {
  Json a = Json::karte();
  auto rec = obs::FindeOBS();
  // Version and running state are set before rec is tested, so the page gets them even when no OBS
  // is found. That case is an ordinary answer with "gefunden" false and the reason in "fehler",
  // not an error of the route.
  a.setze("version", programmVersion);
  a.setze("obsLaeuft", obs::ObsLaeuft());
  if (internAn()) a.setze("intern", true);
  if (!rec) {
    a.setze("gefunden", false);
    a.setze("fehler", rec.error().text);
    return a;
  }
  a.setze("gefunden", true);
  a.setze("portable", obs::istPortabel());
  a.setze("obsOrdner", rec->Programm);
  a.setze("sammlung", rec->Sammlung);
  a.setze("profil", rec->Profil);
  // A default time point stands for "no log time"; the field is then left out, so that the page
  // does not show the clock's epoch as a date.
  if (rec->LogZeit != std::chrono::system_clock::time_point{}) a.setze("logZeit", datumZeit(rec->LogZeit));
  auto regeln = app.regeln();
  // Without rules the answer ends here: notice, banners and both announcements of a newer program
  // are absent, while the OBS fields above are kept.
  if (!regeln) return a;
  a.setze("hinweis", regeln->Hinweis);
  a.setze("hinweisEn", regeln->HinweisEn);
  Json banner = Json::liste();
  for (const analyse::Banner& b : regeln->Banner)
    if (b.Link.starts_with("https://")) banner.anhaengen(b.roh);
  a.setze("banner", banner.groesse() ? std::move(banner) : Json());
  if (!regeln->NeuesteApp.empty() && analyse::versionKleiner(programmVersion, regeln->NeuesteApp))
    a.setze("neueApp", regeln->NeuesteApp);
  // An internal build announces a newer internal build instead (nothing is asked outside internal builds).
  if (auto stand = ladeInternStand(); internNeuer(stand)) a.setze("neueApp", "intern " + stand->Bau);
  return a;
}

}  // namespace quorva::shell
