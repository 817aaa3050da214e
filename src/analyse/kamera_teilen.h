#pragma once
// Windows camera sharing: from Windows 11 24H2 on, the policy
// "ConfigureCameraOptions" = 1 lets several programs use one camera at once
// (OBS and a browser, Discord or Zoom). The check names the cameras of the
// scene collection on a PC where sharing is off; the fix is a journalled
// Windows change with a text backup and a .reg file that undoes it.
#include <optional>
#include <string>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "windows/aenderungen.h"
#include "windows/system.h"

namespace quorva::analyse {

// The policy key in PowerShell's and in the registry's own notation, and its value.
inline constexpr std::string_view kameraSchluesselPs = "HKLM:\\SOFTWARE\\Policies\\Microsoft\\Camera";
inline constexpr std::string_view kameraSchluessel = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Camera";
inline constexpr std::string_view kameraWert = "ConfigureCameraOptions";
// The first build that can share a camera (Windows 11 24H2).
inline constexpr long long kameraTeilenAbBuild = 26100;

// The device names of the real cameras of the collection, each once
// (compared in lower case), in collection order; virtual cameras left out.
std::vector<std::string> kamerasFuerTeilen(const std::optional<obs::Sammlung>& sammlung);
// Windows Home or a single-language edition (no group policy officially).
bool istWindowsHome(const windows::SystemInfo& fakten);

// "kamera_teilen_alt" (Windows too old), "kamera_teilen" (sharing off,
// fixable) or nothing. A policy value other than 0 is the user's decision.
std::vector<Befund> pruefeKameraTeilen(const Kontext& k);

// The script that sets the policy to `wert` and fails when it did not take.
std::string psKameraTeilen(long long wert);
// The .reg file that restores the old value, or removes the value when
// there was none.
std::string kameraTeilenRueckReg(std::optional<long long> alt);
// The planned change; nothing when the facts are missing, Windows is too old
// or the policy holds anything but 0 or nothing.
std::optional<windows::WinSchritt> kameraTeilenSchritt(const Kontext& k);
// Carries out the fix for the change kind "win_kamera_teilen": one result line.
std::vector<std::string> KameraTeilenBeheben(const Kontext& k, const std::string& sicherungsOrdner);
// The undo script for a journal entry of this change; an old value other
// than 0 or none is refused.
Ergebnis<std::string> kameraTeilenRueck(const windows::WinAenderung& e);

}  // namespace quorva::analyse
