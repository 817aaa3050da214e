#pragma once
// Interfering programs: overlays, clip recorders, audio "enhancers", animated
// wallpapers, game boosters and second streaming programs that are known to
// get in OBS's way. The check offers to close each one found running and to
// remove its Run-key autostart values; the executor carries that out, ending
// the processes by name and exporting the Run key to a .reg file in the
// backups before a value is removed. OBS itself is never touched.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/remote.h"
#include "basis/fehler.h"
#include "plattform/prozesse.h"
#include "windows/system.h"

namespace quorva::windows {

using Stoerer = analyse::Stoerer;
using autostartEintrag = SystemInfo::Autostarteintrag;

// The current language's text, else the "de" text, else the "en" text.
std::string sprachText(const analyse::Sprachen& texte);

// The seven programs built into this version, in their fixed order.
const std::vector<Stoerer>& eingebauteStoerer();

// The built-in programs (then `extra`, when given), then those of the rules.
// Process names of the rules that are empty, hold a wildcard or a path, or
// name an ".exe" are dropped: "*" would end OBS and this program with it.
std::vector<Stoerer> stoererListe(const analyse::RemoteRegeln* regeln, const Stoerer* extra = nullptr);

// The three Run keys the PC facts read, as PowerShell paths.
bool istRunSchluessel(std::string_view ort);

// The autostart values of the facts that start one of the program's
// processes (its name found in the command or the value name), in facts
// order. Only values of the three Run keys count: those are the ones the
// executor can remove.
std::vector<autostartEintrag> autostartVon(const std::optional<SystemInfo>& fakten, const Stoerer& s);

// The finding "stoerer": which of the programs run right now.
std::vector<analyse::Befund> pruefeStoerer(const analyse::Kontext& k);

// Carries out the ticked entries of a "stoerer" change order: first one line
// per program to close, then one per autostart value. Entry IDs of another
// form give no line.
std::vector<std::string> StoererBeheben(const std::set<std::string>& angehakt, const analyse::RemoteRegeln* regeln,
                                        const std::string& sicherungsOrdner);

// The script that exports the Run key to `regDatei` and, only when that
// worked, removes the one value. Exit 0: done; 3: the export failed and
// nothing was removed; 4: the removal failed.
std::string autostartSkript(std::string_view ort, std::string_view name, std::string_view regDatei);

// How the executor ends a program and runs its scripts; tests replace them.
extern std::function<Ergebnis<>(std::string_view)> stoererBeenden;                         // beendeMitKindern
extern std::function<Ergebnis<plattform::Ausgabe>(const plattform::Befehl&)> stoererLaufe;  // fuehreAus
extern std::function<Ergebnis<int>(const plattform::Befehl&)> stoererErhoeht;              // fuehreErhoehtAus

}  // namespace quorva::windows
