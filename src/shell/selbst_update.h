#pragma once
// Self-update: the program replaces its own file with a newer version whose
// SHA-256 the maker signed, keeps the old file beside it as ".alt", starts the
// new file and ends itself. The next start removes ".alt"
// (AufraeumenNachUpdate, shell/start.h).
#include <functional>
#include <string>

#include "analyse/remote.h"
#include "basis/fehler.h"
#include "plattform/prozesse.h"
#include "shell/app.h"

namespace quorva::shell {

// The system's side of the swap. Tests replace members; an empty member is
// the system's own.
struct UpdateWege {
  std::function<std::string()> eigenesProgramm;                             // plattform::eigenesProgramm
  std::function<Ergebnis<>(const std::string& von, const std::string& nach)> umbenennen;  // plattform::ersetzeDatei
  std::function<Ergebnis<>(const plattform::Befehl&)> starte;               // plattform::starteLosgeloest
  std::function<void(int code)> beende;                                     // ends the process at once
};
UpdateWege& updateWege();

// Handler of "/api/selbst-update": the internal channel when it has a newer
// build, else the public version named by the rules. Takes no operation lock.
Ergebnis<Json> selbstUpdate(App& app, const Anfrage& anfrage);

// The public update: the rules' newest version, when newer than this one.
Ergebnis<> SelbstUpdate(App& app, analyse::RegelnZeiger regeln);

// Downloads the program file at `adresse`, checks it against `erwartet` (SHA-256
// as hexadecimal text, any case), puts it in place of the running program,
// starts it and ends this process 0.7 seconds later (on the clock of basis/uhr).
// The download runs without the operation lock; from the swap to the end the
// lock is held, so no examination, repair or restore starts that the end would
// cut off, and one that runs is waited for before anything is renamed. On
// success this returns while the end is pending, so the route still answers.
// Every failure up to the swap leaves the program file as it was.
Ergebnis<> SelbstUpdateVon(App& app, const std::string& adresse, const std::string& erwartet);

}  // namespace quorva::shell
