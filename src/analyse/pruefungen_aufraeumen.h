#pragma once
// Clean-up checks of the scene collection: display captures without their
// monitor, sources of kinds OBS no longer knows, image and media sources
// without their file, sources used in no scene. All offer to remove the
// ticked sources ("quellen_entfernen").
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"

namespace quorva::analyse {

std::vector<Befund> pruefeFehlendeMonitore(const Kontext& k);
std::vector<Befund> pruefeFehlendeQuelltypen(const Kontext& k);
std::vector<Befund> pruefeFehlendeDateien(const Kontext& k);
std::vector<Befund> pruefeToteQuellen(const Kontext& k);

// Display name of a source kind in the current language; the kind itself when unknown.
std::string typName(std::string_view art);

}  // namespace quorva::analyse
