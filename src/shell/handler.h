#pragma once
// The handlers behind the API routes, grouped by theme in handler_*.cpp.
#include "shell/app.h"

namespace quorva::shell {

// Examination and view
Ergebnis<Json> status(App&, const Anfrage&);
// Repair
Ergebnis<Json> beheben(App&, const Anfrage&);
Ergebnis<Json> behebenStand(App&, const Anfrage&);
// Live measurements of a running OBS
Ergebnis<Json> liveStatus(App&, const Anfrage&);
Ergebnis<Json> liveEinschalten(App&, const Anfrage&);
Ergebnis<Json> liveLeistung(App&, const Anfrage&);
Ergebnis<Json> liveSzenen(App&, const Anfrage&);
Ergebnis<Json> liveZerlegen(App&, const Anfrage&);
Ergebnis<Json> liveKamera(App&, const Anfrage&);
Ergebnis<Json> liveTon(App&, const Anfrage&);
Ergebnis<Json> liveTonquellen(App&, const Anfrage&);
Ergebnis<Json> liveSyncAufnahme(App&, const Anfrage&);
Ergebnis<Json> liveVersatz(App&, const Anfrage&);
// The sync recording, served to the holder of its key without the token.
RohAntwort liveDatei(App&, const Anfrage&);

}  // namespace quorva::shell
