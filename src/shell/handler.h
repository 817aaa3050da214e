#pragma once
// The handlers behind the API routes, grouped by theme in handler_*.cpp.
#include "shell/app.h"

namespace quorva::shell {

// Examination and view
Ergebnis<Json> status(App&, const Anfrage&);
// Repair
Ergebnis<Json> beheben(App&, const Anfrage&);
Ergebnis<Json> behebenStand(App&, const Anfrage&);
// The sync recording, served to the holder of its key without the token.
RohAntwort liveDatei(App&, const Anfrage&);

}  // namespace quorva::shell
