#pragma once
// The scene breakdown: what in one scene costs render time, item by item and
// filter by filter, and which of its sources restart on every scene switch.
// Runs on a running OBS over one connection and leaves the scene as it was.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

class obsWS;

struct Kostenpunkt {
  std::string Pfad;  // names from the measured scene down, joined by " › "
  std::string Art;   // "szene", "quelle", "filter", or a restart option's title
  double Ms = 0;     // render time saved; 0 in the restart list
};

struct ZerlegungErgebnis {
  std::string Szene;
  double BasisMs = 0, BudgetMs = 0;
  std::vector<Kostenpunkt> Punkte, Neustart;
  long long Dauer = 0;  // whole seconds
};
Json zuJson(const ZerlegungErgebnis& e);

using ZerlegFortschritt = std::function<void(const std::string&)>;

// Breaks down the named scene, or the current program scene when the name is empty.
Ergebnis<ZerlegungErgebnis> SzeneZerlegen(const std::string& obsOrdner, const std::string& szene,
                                          const ZerlegFortschritt& fortschritt = {});

// Mean render time over six "GetStats" samples after a short settling wait (2.4 s).
double messeRender(obsWS& c);

// Appends the restart lines of a scene's (and its nested scenes') sources.
void neustartSuchen(obsWS& c, const std::string& szene, const std::string& praefix, int tiefe, bool gruppe,
                    std::set<std::string>& besucht, std::vector<Kostenpunkt>& ergebnis);

}  // namespace quorva::live
