#pragma once
// The handlers behind the "/api/live/" routes. The shell wires each into its
// route table; what they need from the rest of the program (finding the
// chosen OBS, closing and starting it, remembering the last recording's key)
// comes in through LiveDienste, so this code runs without the shell.
#include <functional>
#include <string>

#include "basis/fehler.h"
#include "basis/json.h"
#include "live/kamera.h"
#include "shell/anfrage.h"

namespace quorva::live {

struct LiveDienste {
  // FindeOBS: the configuration folder of the chosen installation, or its error.
  std::function<Ergebnis<std::string>()> findeObs;
  std::function<bool()> obsLaeuft;            // ObsLaeuft
  std::function<Ergebnis<>()> schliesseObs;   // SchliesseOBS
  std::function<Ergebnis<>()> starteObs;      // StarteOBS of the chosen record
  MerkeBehobenFn merkeBehoben;                // MerkeBehoben (fixed markers)
  // Stores key and path of the newest sync recording under the App's dateiMu.
  std::function<void(const std::string& schluessel, const std::string& pfad)> merkeAufnahme;
};

using shell::Anfrage;

Ergebnis<Json> liveStatus(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveEinschalten(const LiveDienste& d, const Anfrage& a);  // the caller holds mu
Ergebnis<Json> liveLeistung(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveSzenen(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveZerlegen(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveKamera(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveTon(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveTonquellen(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveSyncAufnahme(const LiveDienste& d, const Anfrage& a);
Ergebnis<Json> liveVersatz(const LiveDienste& d, const Anfrage& a);

}  // namespace quorva::live
