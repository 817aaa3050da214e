#pragma once
// Audio checks: audio buffering from the log (with the camera-audio fixes and
// OBS's low-latency buffering), the profile's sample rate, broken NVIDIA
// audio-effect filters.
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"

namespace quorva::analyse {

std::vector<Befund> pruefeTonpuffer(const Kontext& k);
std::vector<Befund> pruefeAbtastrate(const Kontext& k);
std::vector<Befund> pruefeNvidiaAudio(const Kontext& k);

}  // namespace quorva::analyse
