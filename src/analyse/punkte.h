#pragma once
// The health score of a list of findings: 100 · e^−(0.18·rot + 0.07·gelb + 0.015·info),
// rounded half up, at least 5. The page draws its score ring with the same formula.
#include <vector>

#include "analyse/befund.h"

namespace quorva::analyse {

struct Zaehlung {
  int rot = 0;
  int gelb = 0;
  int info = 0;
};

Zaehlung zaehle(const std::vector<Befund>& befunde);
int Punktzahl(const std::vector<Befund>& befunde);

}  // namespace quorva::analyse
