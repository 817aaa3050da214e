#pragma once
// Checks of browser sources: every browser source is a browser of its own, so
// several that load one page, exact copies of one source, and single-show
// overlays beside the master overlay all cost a browser each. Also the swap
// of a single-show overlay for the master overlay.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "obs/sammlung.h"
#include "reparatur/reparaturen.h"

namespace quorva::analyse {

// Query keys whose values are never shown: every key that holds one of these
// words, in any case.
extern const std::array<std::string_view, 14> verdeckteParameter;

// (page key, parameter text) of a browser source's address; both empty when
// the text is not an address with a host. The page key is host (with port),
// path without one trailing "/" and " (show=…)" for a non-empty show; the
// parameter text every other query key with its first value ("…" for the
// hidden ones), sorted and joined with "&".
std::pair<std::string, std::string> browserSeite(std::string_view adresse);
// The scenes and groups that hold an item of that name, each once, sorted.
std::vector<std::string> szenenMit(const obs::Sammlung& s, std::string_view name);
// (kind, show) of an address on the maker's overlay pages: "master" (show
// empty), "show" with its show, or two empty texts.
std::pair<std::string, std::string> browserArt(std::string_view adresse);

std::vector<Befund> pruefeBrowserMehrfach(const Kontext& k);
std::vector<Befund> pruefeBrowserGleich(const Kontext& k);
std::vector<Befund> pruefeBrowserStattMaster(const Kontext& k);

// Puts the master source in place of the show source in every scene that
// does not hold the master yet, then deletes the show source everywhere.
// Master missing, or both names equal: a "✗ " line and nothing changed.
reparatur::Zeile browserAufMaster(obs::Sammlung& s, const std::string& show, const std::string& master);

}  // namespace quorva::analyse
