#pragma once
// The handlers behind the API routes, grouped by theme in handler_*.cpp.
#include <string_view>

#include "obs/obs.h"
#include "shell/app.h"

namespace quorva::shell {

// Examination and view
Ergebnis<Json> status(App&, const Anfrage&);
Ergebnis<Json> untersuchen(App&, const Anfrage&);
Ergebnis<Json> ansehenDatei(App&, const Anfrage&);
// A handed-in file (its "name" parameter) is a backup zip: the server streams
// those to a temporary file and keeps a log in memory.
bool istZipUpload(std::string_view name);
Ergebnis<Json> ansehenSicherung(App&, const Anfrage&);
// The view of an OBS record (a handed-in log, or an unpacked backup) and of a backup zip.
Ergebnis<Json> ansehen(obs::OBS record, const std::string& name, analyse::RegelnZeiger regeln);
Ergebnis<Json> ansehenZip(const std::string& zip, const std::string& ordner, const std::string& name,
                          analyse::RegelnZeiger regeln);
// Installations, backups, OBS start, links, ignore list, log upload
Ergebnis<Json> installationen(App&, const Anfrage&);
Ergebnis<Json> installationWaehlen(App&, const Anfrage&);
Ergebnis<Json> installationOrdnerDialog(App&, const Anfrage&);
Ergebnis<Json> sicherungen(App&, const Anfrage&);
Ergebnis<Json> wiederherstellen(App&, const Anfrage&);
Ergebnis<Json> obsStarten(App&, const Anfrage&);
Ergebnis<Json> link(App&, const Anfrage&);
Ergebnis<Json> ignorieren(App&, const Anfrage&);
Ergebnis<Json> protokollSenden(App&, const Anfrage&);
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
