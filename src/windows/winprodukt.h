#pragma once
// The Windows scan of internal builds: the PC and Windows examined without
// any OBS installation (the home screen of the Windows edition), the plain
// fact rows shown beside its findings, and the repair of the chosen Windows,
// Game Bar and interfering-program findings.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/remote.h"
#include "basis/fehler.h"

namespace quorva::windows {

// One plain fact row: (name, value).
struct FaktZeile {
  std::string Name;
  std::string Wert;
};

// Reads the PC facts and the Windows facts (and with `tief` the deep facts),
// runs the scan's checks in order, refines the power-plan fix and sorts by
// severity. Never fails: missing facts make their checks silent. A finding
// is offered as fixable only with change orders that BehebeWindows runs.
std::pair<std::vector<analyse::Befund>, analyse::Kontext> UntersucheWindows(analyse::RegelnZeiger regeln, bool tief);

// The fact rows of the facts the context holds, in their fixed order.
std::vector<FaktZeile> winFakten(const analyse::Kontext& k);

// Whether BehebeWindows carries out this change kind: the journalled
// Windows changes ("win_…"), Game Bar recording and interfering programs.
bool winBehebt(std::string_view art);

// Scans again (without deep facts) and carries out the chosen findings in
// request order: the result lines, failures beginning with "✗ ". Errors:
// "nein" outside internal builds, "Nichts ausgewählt." when no line came.
Ergebnis<std::vector<std::string>> BehebeWindows(analyse::RegelnZeiger regeln,
                                                 const std::vector<analyse::Wahl>& wahlen);

}  // namespace quorva::windows
