#pragma once
// OBS's crash reports (the folder "crashes" of its configuration folder):
// the recent ones the user has not marked as done, grouped by the module
// that most likely caused them, and the list of reports marked as done
// ("abstuerze-erledigt.json" in the data folder).
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "basis/fehler.h"
#include "obs/obs.h"

namespace quorva::windows {

// One crash report as read.
struct absturz {
  std::string datei;     // file name
  std::string datum;     // "yyyy-MM-dd"
  std::string modul;     // faulting module: lower-cased file name without folder
  std::string schuldig;  // culprit module, lower-cased; "" when none is named
  std::string version;   // libobs version named in the report; "" when none
};

// The reports with one culprit.
struct gruppe {
  std::string schluessel;  // the culprit, else the faulting module, else "?"
  std::string schuldig, modul;  // of the group's first report
  std::vector<std::string> dateien;   // in reading order
  std::vector<std::string> versionen; // one per file, possibly empty
};

// (kind, vendor) of a lower-cased module name: kind "treiber" (vendor
// "NVIDIA", "AMD" or "Intel"), "obs", "windows", "stoerer" or "plugin".
std::pair<std::string, std::string> modulArt(std::string_view modul);

// The first module of the crashed thread's stack that belongs neither to OBS
// nor to Windows, lower-cased; "" when there is none.
std::string schuldigImStack(std::string_view bericht);

// Whether the plugin file of that name is still installed: in the record's
// program folder or in the plugin folder of the newer layout.
bool pluginNochDa(const obs::OBS& o, const std::string& modul);

std::string abstuerzeErledigtPfad();
// The report names marked as done; a missing or invalid file marks none.
std::set<std::string> leseAbstuerzeErledigt();
// Adds the names to the done list and writes it (a sorted compact JSON array).
// A list that exists but does not decode is first kept aside (obs::legeBeiseite)
// and the list starts anew; the result is then the line that says where it
// is, else empty. A list that cannot be read is an error.
Ergebnis<std::string> MarkiereAbstuerzeErledigt(const std::vector<std::string>& namen);

// The crashes of the last month not marked as done, as one finding
// "abstuerze"; without any, "unsauber" when the log reports an unclean end.
// A handed-in log or a viewed backup reads no crash reports (those are this
// PC's), only its log.
std::vector<analyse::Befund> pruefeAbstuerze(const analyse::Kontext& k);

// Reports larger than this are read only this far: what the check needs
// (head and crashed thread) comes first.
inline constexpr std::size_t berichtGrenze = 4u << 20;

}  // namespace quorva::windows
