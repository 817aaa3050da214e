#pragma once
// The camera-chain rebuilds the examination proposes ("kamera_umbau"): shrink
// before blur, the camera directly instead of a second background removal,
// crop instead of mask, NVIDIA background removal in performance mode. Edits
// the collection's tree in memory only; the repair engine saves it.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/pruefungen_kamera.h"
#include "basis/json.h"
#include "obs/sammlung.h"

namespace quorva::reparatur {

struct UmbauErgebnis {
  std::vector<std::string> zeilen;  // one per action; "✗ " lines were refused and changed nothing
  bool geaendert = false;
};

// Multiplies "x" and "y" of the object under the key (a missing one reads 0);
// anything but an object there stays as it is.
void skaliereVec(Json& objekt, std::string_view schluessel, double faktor);

// Carries out the ticked entry IDs of the finding "kamera_umbau". Each ID is
// resolved to the names the examination of this very collection proposes for
// it; an ID that names nothing, or two different things, is a "✗ " line. The
// rebuilds run in a fixed order whatever order the IDs come in: performance
// mode, camera directly, mask to crop, shrink before blur (a crop switches
// the blur off, so a shrink after it finds none and leaves no scale filter
// behind).
UmbauErgebnis KameraUmbau(obs::Sammlung& s, const std::set<std::string>& ids, const analyse::KameraGroessen& groessen,
                          double breite, double hoehe);

}  // namespace quorva::reparatur
