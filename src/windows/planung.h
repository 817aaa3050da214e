#pragma once
// Planning of the journalled Windows changes of internal builds: each fix is
// turned into WinSchritt records (script, backups, old values) from the facts
// of the current examination, never from a finding's texts, so a value that
// changed since then is left alone. The undo scripts are built here too, from
// old values read back from the journal, which is a file anyone can edit:
// every value is checked before it goes into a script that may run elevated.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/fehler.h"
#include "windows/aenderungen.h"

namespace quorva::analyse {
struct Kontext;
}

namespace quorva::windows {

// Windows's own identifiers of power plans and settings.
inline constexpr std::string_view planHoechstleistungGuid = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view planUltimativGuid = "e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr std::string_view usbGruppeGuid = "2a737441-1930-4402-8d77-b2bebba308a3";
inline constexpr std::string_view usbSparenGuid = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

// The registry keys the fixes change, in PowerShell's and in reg's notation.
inline constexpr std::string_view hagsSchluesselPs = "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
inline constexpr std::string_view hagsSchluessel = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
inline constexpr std::string_view spielSchluesselPs = "HKCU:\\Software\\Microsoft\\GameBar";
inline constexpr std::string_view spielSchluessel = "HKCU\\Software\\Microsoft\\GameBar";
inline constexpr std::string_view schnellSchluesselPs =
    "HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power";
inline constexpr std::string_view schnellSchluessel = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power";

// The text lower-cased when it is exactly one GUID, else "SCHEME_CURRENT"
// (powercfg's name for the active plan).
std::string planZiel(std::string_view text);
// Whether a USB instance ID may go into a script: 5 to 300 bytes, beginning
// with "USB\" (any case), printable ASCII only.
bool usbIDGueltig(std::string_view id);

// Script lines, each ended by "\n".
// Runs a native command and stops the script with `label` when its exit code is not 0.
std::string psNativ(std::string_view befehl, std::string_view label);
// Sets the plugged-in value of USB selective suspend in the plan (planZiel of
// `plan`), then re-applies the plan that is active now, so that the value
// takes effect without switching to another plan.
std::string psUSBPlan(std::string_view plan, long long index);
// Allows (`an`) or forbids Windows to switch the device off to save power;
// fails when the device is not there.
std::string psUSBGeraet(std::string_view id, bool an);

// The steps for a change kind of the Windows-settings fixes ("win_hags",
// "win_usb_plan", "win_spielmodus", "win_energieplan", "win_usb_geraete",
// "win_schnellstart"); empty when there is nothing to change or no facts.
std::vector<WinSchritt> winPlane(std::string_view art, const std::set<std::string>& eintraege,
                                 const analyse::Kontext* k);

// The undo script of a journal entry and whether it needs administrator
// rights; an old value that is out of range, or a kind without an undo, is
// refused and nothing may run.
Ergebnis<std::pair<std::string, bool>> winRueckSkript(const WinAenderung& e);

}  // namespace quorva::windows
