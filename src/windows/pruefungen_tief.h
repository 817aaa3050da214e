#pragma once
// The deep checks of the Windows scan, from the deep facts (wintief.h) of the
// context: disks, volumes, TRIM, memory, temperatures, drivers, the last
// update, the System event log, DNS and pings, services, scheduled tasks,
// antivirus, boot timers, Auto HDR, and the areas Windows did not hand out.
// Each returns nothing without deep facts, so in the OBS examination (which
// never reads them) they stay silent. All are advice only: no change orders.
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"

namespace quorva::windows {

// Disks, memory, temperature, drivers, updates and event log.
std::vector<analyse::Befund> pruefeTiefSmart(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefFuellstand(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefTrim(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefRAM(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefTemperatur(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefTreiber(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefUpdate(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefEreignisse(const analyse::Kontext& k);

// Network, services, tasks, antivirus, timers, display and unreadable facts.
std::vector<analyse::Befund> pruefeTiefNetz(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefDienste(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefAufgaben(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefDefender(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefZeitgeber(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefAnzeige(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeTiefNichtLesbar(const analyse::Kontext& k);

// fsutil's answer says that Windows sends no TRIM to NTFS volumes: the value
// of the "NTFS DisableDeleteNotify" line is 1, or, in the output of older
// Windows without file-system prefixes, that of the plain line. The ReFS
// line is never judged: ReFS volumes are rare on a streaming PC, and its
// value says nothing about the NTFS system drive.
bool trimAus(std::string_view fsutil);
// The boot-configuration text is bcdedit's answer (English or German), not
// an error message.
bool bcdLesbar(std::string_view bcd);
// The option (lower case) is followed by "yes" or "ja" at its first place.
bool bcdAn(std::string_view bcd, std::string_view option);
// The DirectX user settings hold "key=1" (blanks and letter case ignored).
bool dxAn(std::string_view dx, std::string_view schluessel);

}  // namespace quorva::windows
