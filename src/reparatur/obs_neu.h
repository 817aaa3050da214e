#pragma once
// Installing the recommended OBS over an outdated one, and going back from an
// unstable newer one. Installing downloads the installer from the OBS
// project's GitHub releases, closes the programs that hold files of OBS's
// program folder (mostly through OBS's virtual camera) in an elevated, hidden
// PowerShell script, and starts the installer; going back only opens the
// download in the browser. The same search for programs holding OBS files
// tells the version check in advance whom the install would close.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "plattform/prozesse.h"

namespace quorva::reparatur {

// The one test of an installer link, for offering the fix and for running it:
// it begins with GitHub's web address followed by "/obsproject/", ends in
// ".exe" (any case), and holds no "..", "\" or "?".
bool obsLinkGueltig(std::string_view link);

// Result lines: a failure begins with "✗ ", the install success with "✓ ".
std::string obsInstallieren(const std::string& link);
std::string obsZurueck(const std::string& link);

// PowerShell text defining `Sperrer` (the processes, except PowerShell itself,
// the process `pid`, obs64 and msedgewebview2, that loaded a module from the
// folder) and `Namen` (their descriptions or names, sorted, each once). For an
// empty folder or the root of a drive or share `Sperrer` finds nothing: such a
// prefix would name every program on the drive.
std::string sperrerSkript(std::string_view ordner, long pid);
// The folder is empty or the root of a drive or share.
bool istWurzelOrdner(std::string_view ordner);

// The elevated install script "obs-update.ps1" (without its byte-order mark):
// the prelude of sperrerSkript, the installer opened for reading without
// write or delete sharing and held until the script ends, a check of its
// SHA-256 through that handle (exit 2 on a mismatch or when it cannot be
// opened, before anything is closed and again right before the start),
// the closed programs' names into the status file, the programs asked to
// close, waited for, then ended, and the installer started (exit 3 when that
// fails).
std::string obsUpdateSkript(std::string_view ordner, long pid, std::string_view installer, std::string_view status,
                            std::string_view sha256Hex);

// Replaceable steps (tests swap them):
// download and elevated script; the names of the programs it closed.
extern std::function<Ergebnis<std::vector<std::string>>(const std::string& link)> obsInstaller;
// the programs now holding files of the OBS program folder; empty when none or on any failure.
extern std::function<std::vector<std::string>(const std::string& programmOrdner)> sperrerListe;
// how obsInstaller runs its script with administrator rights (fuehreErhoehtAus).
extern std::function<Ergebnis<int>(const plattform::Befehl&)> obsErhoeht;

// The defaults of obsInstaller and sperrerListe.
Ergebnis<std::vector<std::string>> obsInstallerStandard(const std::string& link);
std::vector<std::string> sperrerListeStandard(const std::string& programmOrdner);

// Removes the "obs-update-…" folders earlier installs left in the temporary
// folder (each with its installer of 50 MB and more), except those changed
// within `ruhe`: another instance of the program may be installing with one.
// Whatever is still in use (a running installer) stays for a later call.
void raeumeAlteInstallerWeg(std::chrono::minutes ruhe = std::chrono::minutes(10));

// Smallest installer accepted: anything shorter is a broken download.
inline constexpr std::uint64_t obsInstallerMindestens = 52'428'800;

}  // namespace quorva::reparatur
