#pragma once
// Checks of sources that misbehave while the user switches scenes or streams:
// options that restart a source on every switch, plugins OBS refuses to load,
// one capture device opened by two sources, network sources that keep
// reconnecting. Also the table of restart options the repair engine and the
// scene breakdown read.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"

namespace quorva::analyse {

struct NeustartOption {
  std::string_view Art;         // the source's "id"
  std::string_view Schluessel;  // boolean OBS option in its "settings"
  bool NurNetz;                 // only for media sources that are not local files
  std::string_view TitelDe, TitelEn;
  bool Vorgewaehlt;
  std::string_view HinweisDe, HinweisEn;
};
extern const std::array<NeustartOption, 4> neustartOptionen;

// The row applies: kind, option true, and for a network-only row "is_local_file" false.
bool optionTrifft(const NeustartOption& o, std::string_view art, const Json& einstellungen);
// Any scene or group shows an item of that name that is not hidden.
bool irgendwoSichtbar(const obs::Sammlung& s, std::string_view name);

std::vector<Befund> pruefeNeuStart(const Kontext& k);
std::vector<Befund> pruefeNichtGeladen(const Kontext& k);
std::vector<Befund> pruefeGeraetDoppelt(const Kontext& k);
std::vector<Befund> pruefeNetzQuelleOhneSignal(const Kontext& k);

}  // namespace quorva::analyse
