#pragma once
// The one examination of an OBS set-up: context, ordered checks, rules,
// waiting marks, severity order.
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "basis/fehler.h"

namespace quorva::analyse {

struct Untersuchung {
  std::vector<Befund> befunde;
  Kontext kontext;
};

using Pruefung = std::vector<Befund> (*)(const Kontext&);

// The only error is the scene collection's read error.
Ergebnis<Untersuchung> Untersuche(const obs::OBS& obs, RegelnZeiger regeln);

}  // namespace quorva::analyse
