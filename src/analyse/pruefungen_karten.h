#pragma once
// Capture cards and Elgato Camera Hub: a capture card can be opened by one
// program at a time, and Camera Hub, running in the background, may take it
// before OBS does (a black picture in OBS). Its fix is the interfering-
// programs executor's (change kind "stoerer") with Camera Hub's record.
#include <optional>
#include <string>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/remote.h"
#include "obs/sammlung.h"

namespace quorva::analyse {

// Elgato Camera Hub as an interfering program: its two process names, no texts.
extern const Stoerer cameraHubStoerer;

// The names of the video capture sources on a capture card, in collection
// order; empty when the collection also has one of the vendor's own cameras
// (Camera Hub is then needed) or there is no collection.
std::vector<std::string> captureKartenOhneElgatoKamera(const std::optional<obs::Sammlung>& sammlung);

// The finding "camerahub": capture-card sources while Camera Hub runs or
// starts with Windows. Needs the PC facts.
std::vector<Befund> pruefeCameraHub(const Kontext& k);

}  // namespace quorva::analyse
