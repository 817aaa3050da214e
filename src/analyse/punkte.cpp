/*
 * Counts findings by severity and turns the counts into one score; a finding whose Stufe is none
 * of the three costs nothing.
 */
#include "analyse/punkte.h"

#include <cmath>

namespace quorva::analyse {

Zaehlung zaehle(const std::vector<Befund>& befunde) {
  Zaehlung z;
  for (const Befund& b : befunde) {
    if (b.Stufe == "rot") ++z.rot;
    else if (b.Stufe == "gelb") ++z.gelb;
    else if (b.Stufe == "info") ++z.info;
  }
  return z;
}

int Punktzahl(const std::vector<Befund>& befunde) {
  Zaehlung z = zaehle(befunde);
  // Two rot and one gelb give 100 · e^-0.43, about 65.05, so 65.
  double s = 100.0 * std::exp(-((0.18 * z.rot + 0.07 * z.gelb) + 0.015 * z.info));
  int p = static_cast<int>(std::round(s));  // halves away from zero
  return p < 5 ? 5 : p;
}

}  // namespace quorva::analyse
