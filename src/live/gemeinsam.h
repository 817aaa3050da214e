#pragma once
// Small pieces the live measurements share: OBS's statistics, the frame
// budget, rounding and comparisons at limits.
#include <cmath>
#include <string>
#include <string_view>

#include "basis/json.h"
#include "live/ws.h"

namespace quorva::live {

// The fields read from the answer of "GetStats" (0 when absent).
struct obsStats {
  double CPU = 0, RAM = 0, FPS = 0, Render = 0;
  double RenderSkipped = 0, RenderTotal = 0, OutputSkipped = 0, OutputTotal = 0;
};
obsStats leseStats(const Json& d);
// "GetStats" on the connection; a failed request gives zero values.
obsStats statsOderNull(obsWS& c);

// Target frame rate and milliseconds per frame from "GetVideoSettings";
// both 0 when the request fails or the denominator is not above 0.
struct Bildtakt {
  double fps = 0, budgetMs = 0;
};
Bildtakt leseBildtakt(obsWS& c);

// Rounded to two (one) decimals, halves away from zero. A tiny nudge keeps
// values like 1.005, which binary floating point holds as 1.00499…, at the
// decimal result people expect. A small negative value that rounds to zero
// gives 0, not -0 (JSON would carry "-0" and pages print "-0,0").
inline double runde(double x, int stellen) {
  double f = std::pow(10.0, stellen);
  return std::copysign(std::floor(std::fabs(x) * f * (1 + 1e-12) + 0.5) / f, x) + 0.0;
}
inline double runde2(double x) { return runde(x, 2); }
inline double runde1(double x) { return runde(x, 1); }

// a ≥ b with a small tolerance, so values that are equal on paper (a saving of
// 0.15 ms computed as 0.1499999…) count as reaching the limit.
inline bool mindestens(double a, double b) { return a >= b - 1e-9; }

// Only white space (ASCII and Unicode spaces) or empty.
bool istLeerName(std::string_view name);

}  // namespace quorva::live
