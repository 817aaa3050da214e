#pragma once
// The live camera switch: a capture device that delivers more than the
// canvas is switched to the canvas resolution in the running OBS, and
// switched back at once when its picture turns black.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

class obsWS;

struct UmstellErgebnis {
  bool OK = false;  // the new resolution stays
  std::string Text;
};
Json zuJson(const UmstellErgebnis& e);

// Brightness of a picture: luma 0..255, mean and population standard deviation.
struct Helligkeit {
  bool ok = false;
  double mittel = 0, abweichung = 0;
};
// A mean below 6 with a deviation below 3.
bool istSchwarz(const Helligkeit& h);

// Luma of every second pixel in every second row of a PNG (bytes).
Helligkeit pngHelligkeit(std::string_view png);
// A 96-pixel-wide PNG screenshot of the source, measured.
Helligkeit bildHelligkeit(obsWS& c, const std::string& quelle);

// Records markers of fixed findings ("kamera_live", "kamera_geraet::<source>").
using MerkeBehobenFn = std::function<void(const std::vector<std::string>&)>;

Ergebnis<UmstellErgebnis> KameraUmstellen(const std::string& obsOrdner, const std::string& quelle,
                                          const MerkeBehobenFn& merkeBehoben);

}  // namespace quorva::live
