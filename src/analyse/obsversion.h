#pragma once
// The OBS and plugin versions the log names, held against the signed rules:
// whether OBS is the recommended version, older, newer or known to be
// unstable, which installed plugins are not cleared for this OBS yet, and
// which plugins have newer releases. Without rules nothing is said.
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/remote.h"

namespace quorva::analyse {

// Up to three findings: the OBS version, the plugin approvals, "plugin_updates".
std::vector<Befund> pruefeVersionen(const Kontext& k);

// "obs_version" (outdated or "gut"), "obs_ungeprueft" or "obs_instabil", or none.
std::vector<Befund> pruefeObsVersion(const RemoteRegeln& regeln, const std::string& aktuell);
// Plugins not cleared for this OBS version, each name once, in approval
// order. Without a log text every applying approval names its plugin; with
// one, only plugins the log shows as installed, below the approval's version.
std::vector<std::string> nichtFreigegeben(const RemoteRegeln& regeln, std::string_view aktuell, std::string_view log);
// "plugins_obs_freigabe", or none.
std::vector<Befund> pruefePluginFreigabe(const RemoteRegeln& regeln, const std::string& aktuell, std::string_view log);

// A version of the rules applies to the current one when it equals it or is
// a prefix of it followed by "." ("31.1" applies to 31.1.3, not to 31.10.0).
bool versionGilt(std::string_view regel, std::string_view aktuell);

}  // namespace quorva::analyse
