#pragma once
// Edits of a scene collection that the repair engine applies, and the small
// deciders the checks use to build their entries. All edits work on the
// collection's tree in memory; none writes a file (the engine saves once).
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/kontext.h"
#include "basis/json.h"
#include "obs/sammlung.h"

namespace quorva::reparatur {

// A line for the result list and whether the edit took place.
struct Zeile {
  std::string text;
  bool ok = false;
};

// A new random version-4 UUID in lower-case 8-4-4-4-12 form.
std::string neueUUID();
// The changeable source objects of a collection in the order of Quellen():
// "sources", then "groups".
std::vector<Json*> quellenVon(obs::Sammlung& s);
// An independent copy whose numbers keep their written form.
Json tiefeKopie(const Json& objekt);

// Of several sources on one device, the one whose frame rate text equals the
// canvas rate of the log; else the first name. `namen` is not empty.
std::string behalteGeraet(const analyse::Kontext& k, const std::vector<std::string>& namen,
                          const std::map<std::string, std::string>& fps);
// The active Windows recording device that belongs to a video device:
// (device ID, label), both empty when none fits or there are no PC facts.
std::pair<std::string, std::string> passendesAudiogeraet(const analyse::Kontext& k, std::string_view videoGeraet);
bool istKameraName(std::string_view text);

// Points every scene item of `weg` at `behalte` and deletes `weg`. Refuses
// (a "✗ " line) when `behalte` is missing or has the same name as `weg`,
// and when `weg` is gone with no item left showing it.
Zeile geraetZusammenlegen(obs::Sammlung& s, const std::string& weg, const std::string& behalte);
// Lets the network media source with this input connect only while shown and
// hides it in every scene. Not found: empty line, not ok.
Zeile netzquelleAus(obs::Sammlung& s, const std::string& eingabe);
// Turns the video source's own audio off and adds a Windows audio input for
// the device beside it in every scene that shows it. Not found: empty line, not ok.
Zeile tonUeberWindows(obs::Sammlung& s, const std::string& video, const std::string& geraetId,
                      const std::string& bezeichnung);

}  // namespace quorva::reparatur
