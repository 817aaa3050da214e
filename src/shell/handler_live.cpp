// The live routes: measurements of a running OBS, and "/live-datei", the last
// sync recording for the holder of its key only.
#include "basis/krypto.h"
#include "live/routen.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "shell/handler.h"

namespace quorva::shell {

namespace {
// The live camera switch records its result in the fixed-findings markers.
live::MerkeBehobenFn merkeBehobenFuerLive() { return {}; }

// The type comes from the ending of the path alone, compared as written, so the content is not
// opened. An unlisted ending gives the general binary type.
std::string typNachName(const std::string& pfad) {
  if (pfad.ends_with(".mp4")) return "video/mp4";
  if (pfad.ends_with(".mkv")) return "video/x-matroska";
  if (pfad.ends_with(".mov")) return "video/quicktime";
  if (pfad.ends_with(".flv")) return "video/x-flv";
  if (pfad.ends_with(".ts")) return "video/mp2t";
  return "application/octet-stream";
}
}  // namespace

RohAntwort liveDatei(App& app, const Anfrage& a) {
  std::string schluessel, pfad;
  {
    // Key and path are copied under one lock, the same one merkeAufnahme holds while it writes
    // both. Read separately, the key of one recording could be paired with the path of the next.
    std::lock_guard l(app.dateiMu);
    schluessel = app.dateiSchluessel;
    pfad = app.dateiPfad;
  }
  // The empty test has to come first: before the first recording the stored key is "", and a
  // request without "k" also yields "", so the comparison alone would find them equal.
  if (schluessel.empty() || !gleichKonstant(a.parameter("k"), schluessel))
    return {.status = 403, .koerper = "nein\n"};
  return {.status = 200, .typ = typNachName(pfad), .dateiPfad = pfad};
}

namespace {
// What the live operations need from the rest of the program.
live::LiveDienste dienste(App& app) {
  // Built anew for each request. merkeAufnahme keeps a reference to app, so the functions must not
  // outlive it; the other lambdas capture nothing and look OBS up at the moment they are called.
  live::LiveDienste d;
  d.findeObs = []() -> Ergebnis<std::string> {
    auto obs = obs::FindeOBS();
    if (!obs) return std::unexpected(obs.error());
    return obs->Ordner;
  };
  d.obsLaeuft = [] { return obs::ObsLaeuft(); };
  // Passes on only whether closing worked; a success carries no value here.
  d.schliesseObs = []() -> Ergebnis<> {
    auto z = obs::SchliesseOBS();
    if (!z) return std::unexpected(z.error());
    return {};
  };
  d.starteObs = []() -> Ergebnis<> {
    auto obs = obs::FindeOBS();
    if (!obs) return std::unexpected(obs.error());
    return obs->StarteOBS();
  };
  d.merkeBehoben = merkeBehobenFuerLive();
  // Replaces the previous recording as a pair. From then on a request with the former key no
  // longer matches and liveDatei answers it with 403.
  d.merkeAufnahme = [&app](const std::string& schluessel, const std::string& pfad) {
    std::lock_guard l(app.dateiMu);
    app.dateiSchluessel = schluessel;
    app.dateiPfad = pfad;
  };
  return d;
}
}  // namespace

// The live routes differ only in the function they forward to: each passes the request through
// unchanged, along with a new set of services bound to this app.
Ergebnis<Json> liveStatus(App& app, const Anfrage& a) { return live::liveStatus(dienste(app), a); }
Ergebnis<Json> liveEinschalten(App& app, const Anfrage& a) { return live::liveEinschalten(dienste(app), a); }
Ergebnis<Json> liveLeistung(App& app, const Anfrage& a) { return live::liveLeistung(dienste(app), a); }
Ergebnis<Json> liveSzenen(App& app, const Anfrage& a) { return live::liveSzenen(dienste(app), a); }
Ergebnis<Json> liveZerlegen(App& app, const Anfrage& a) { return live::liveZerlegen(dienste(app), a); }
Ergebnis<Json> liveKamera(App& app, const Anfrage& a) { return live::liveKamera(dienste(app), a); }
Ergebnis<Json> liveTon(App& app, const Anfrage& a) { return live::liveTon(dienste(app), a); }
Ergebnis<Json> liveTonquellen(App& app, const Anfrage& a) { return live::liveTonquellen(dienste(app), a); }
Ergebnis<Json> liveSyncAufnahme(App& app, const Anfrage& a) { return live::liveSyncAufnahme(dienste(app), a); }
Ergebnis<Json> liveVersatz(App& app, const Anfrage& a) { return live::liveVersatz(dienste(app), a); }

}  // namespace quorva::shell
