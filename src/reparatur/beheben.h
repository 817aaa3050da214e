#pragma once
// The repair engine: carries out the findings the user ticked. It examines
// again (change orders never leave the process), closes OBS and backs up the
// whole configuration folder when a change touches OBS's files, applies the
// change orders in request order, saves the changed files and records the
// findings as fixed. Every step is reported through the progress callback.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/remote.h"
#include "basis/fehler.h"
#include "basis/json.h"
#include "obs/obs.h"

namespace quorva::reparatur {

struct BehebenErgebnis {
  std::string Sicherung;               // "sicherung": backup made before the changes, or ""
  std::vector<std::string> Schritte;   // "schritte": result lines; failures begin with "✗ "
  int Vorher = 0;                      // "vorher": score of the re-examination
  int Nachher = 0;                     // "nachher": expected score after the repair
  int Behoben = 0;                     // "behoben": number of jobs
};
Json zuJson(const BehebenErgebnis& e);

// (art, text): art is "laeuft", "ok", "warn" or "fehler".
using Melder = std::function<void(const std::string&, const std::string&)>;

// Errors before any change come without a result; a failed save comes with
// the result built so far.
struct BehebenAntwort {
  std::optional<BehebenErgebnis> ergebnis;
  std::optional<Fehler> fehler;
};

BehebenAntwort Behebe(const obs::OBS& obs, analyse::RegelnZeiger regeln, const std::vector<analyse::Wahl>& wahlen,
                      Melder melde = {});

// The examination the engine runs first; holds analyse::Untersuche.
// Replaceable, so that tests can add findings of kinds no check emits yet.
using Untersuchung = std::pair<std::vector<analyse::Befund>, analyse::Kontext>;
extern std::function<Ergebnis<Untersuchung>(obs::OBS, analyse::RegelnZeiger)> untersuchung;

// How the engine asks whether OBS runs and closes it; hold obs::ObsLaeuft and
// obs::SchliesseOBS. Replaceable: tests must not end an OBS they did not start.
extern std::function<bool()> obsLaeuft;
extern std::function<Ergebnis<bool>()> obsSchliessen;

// Whether a change kind makes the engine close OBS and back up first. Kinds
// the engine does not know close OBS too.
bool schliesstOBS(std::string_view art);

// The change kinds the engine knows, in table order.
std::vector<std::string_view> aenderungsArten();

}  // namespace quorva::reparatur
