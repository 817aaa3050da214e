#pragma once
// Known folders and the environment. Each returns "" when the system does not
// know the folder.
#include <string>
#include <string_view>

namespace quorva::plattform {

std::string umgebung(std::string_view name);  // "" when unset
std::string heimOrdner();        // the user's home
std::string dokumenteOrdner();   // Documents
std::string desktopOrdner();     // Desktop
std::string oneDriveOrdner();    // OneDrive root ("" where there is none)
std::string appDatenOrdner();    // roaming application data: APPDATA / $XDG_CONFIG_HOME or ~/.config
std::string lokalerCache();      // local application data: LOCALAPPDATA / $XDG_CACHE_HOME or ~/.cache
std::string programmeOrdner();   // ProgramFiles / /usr
std::string programmDaten();     // ProgramData, "C:\ProgramData" when empty / /usr/share
std::string tempOrdner();        // TEMP / $TMPDIR or /tmp

// The standard OBS configuration folder (APPDATA\obs-studio, ~/.config/obs-studio).
std::string obsKonfigStandard();
// The standard OBS program folder (ProgramFiles\obs-studio, /usr).
std::string obsProgrammStandardOrdner();

}  // namespace quorva::plattform
