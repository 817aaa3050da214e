#pragma once
// The Windows-settings checks of internal builds, from the Windows facts
// (windows_fakten.h) of the context: power saving of USB, PCIe and disks,
// GPU scheduling, Game Mode, Fast Startup, autostart, background apps,
// Defender, active hours, paging file, pending restart, uptime, network,
// virtualization, displays and free memory. Each returns nothing without
// Windows facts. The fixable ones carry "win_" change kinds, which the
// journalled Windows changes carry out.
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"

namespace quorva::windows {

// Power and devices.
std::vector<analyse::Befund> pruefeWinUSBPlan(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinUSBGeraete(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinASPM(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinHAGS(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinSpielmodus(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinSchnellstart(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinPlattenAus(const analyse::Kontext& k);

// System and network (advice only).
std::vector<analyse::Befund> pruefeWinAutostart(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinHintergrund(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinDefender(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinUpdateZeit(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinAuslagerung(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinNeustartOffen(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinLaufzeit(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinWLAN(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinNetzTempo(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinVirtualisierung(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinBildrate(const analyse::Kontext& k);
std::vector<analyse::Befund> pruefeWinRAMKnapp(const analyse::Kontext& k);

// The internal builds' extra checks in their fixed order: the Windows-settings
// checks, then the deep checks. Empty unless internAn().
std::vector<analyse::PruefungsZeile> windowsPruefungen();

// Turns the direct power-plan fix into the journalled one when the context
// has Windows facts (internal builds), or into advice when the active plan is
// unknown. Every other finding stays as it is, in its place.
void winVerfeinere(std::vector<analyse::Befund>& befunde, const analyse::Kontext* k);

// " The old value is saved to the backups first; …", appended to the
// solution of every journalled fix; `admin` adds that Windows asks for
// administrator rights.
std::string winSicherSatz(bool admin);

// The OBS recording folder as written in the profile; "" without a profile.
std::string aufnahmeOrdner(const analyse::Kontext& k);
// Trimmed, "/" as "\", lower case, no trailing "\".
std::string normPfad(std::string_view pfad);
// The path is the base or lies beneath it; an empty base holds nothing.
bool pfadUnter(std::string_view pfad, std::string_view basis);

}  // namespace quorva::windows
