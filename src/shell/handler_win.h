#pragma once
// The routes of the Windows scan, its repair, the change journal and undo
// (internal builds only).
#include "shell/app.h"

namespace quorva::shell {

Ergebnis<Json> winStatus(App&, const Anfrage&);
Ergebnis<Json> winUntersuchen(App&, const Anfrage&);
Ergebnis<Json> winBeheben(App&, const Anfrage&);
Ergebnis<Json> winAenderungen(App&, const Anfrage&);
Ergebnis<Json> winRueck(App&, const Anfrage&);

// The change journal as the page shows it, newest first; an error when the
// journal exists but cannot be read.
Ergebnis<Json> winJournalAnsicht();

}  // namespace quorva::shell
