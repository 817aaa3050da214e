#pragma once
// Whether OBS runs, closing it before its files are rewritten, and opening
// web links. OBS is recognised by the platform's image name for it.
#include <chrono>
#include <functional>
#include <string>

#include "basis/fehler.h"
#include "plattform/prozesse.h"

namespace quorva::obs {

bool ObsLaeuft();

// Closes OBS: a close request, then one with administrator rights, then an
// elevated forced end, each followed by a wait that polls ObsLaeuft. The
// value is true only when OBS had to be ended by force.
Ergebnis<bool> SchliesseOBS();

// Sends the close request (erzwingen false) or the forced end with
// administrator rights and waits for it to be sent. Where the system has no
// elevation the plain request of this user is sent instead. Replaceable.
extern std::function<void(bool erzwingen)> obsErhoehtBeenden;

// Runs the PowerShell that starts OBS through Windows' elevation prompt and
// waits for it, with the given time limit. Replaceable.
extern std::function<Ergebnis<plattform::Ausgabe>(const plattform::Befehl&, std::chrono::milliseconds)>
    obsErhoehtStarten;

// Opens an address that begins with "https://" in the default browser; any
// other address is ignored.
void OeffneLink(const std::string& adresse);
// The program's way to open links; holds OeffneLink, replaceable as a whole.
extern std::function<void(const std::string&)> linkOeffner;

}  // namespace quorva::obs
