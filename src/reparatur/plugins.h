#pragma once
// Plugin updates and removals. They write into OBS's program folder and the
// machine-wide plugin folder, which needs administrator rights: the running
// program never elevates itself but hands one job to a second instance of
// itself ("--plugins <job file>") started elevated, and reads its result
// lines back from a file beside the job.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "obs/obs.h"
#include "plattform/prozesse.h"

namespace quorva::reparatur {

// One plugin job, written as compact JSON with the keys in this order.
struct PluginAuftrag {
  std::vector<std::string> Repos;      // "repos": owner/name on GitHub (null when none)
  std::vector<std::string> Entfernen;  // "entfernen": plugin names (null when none)
  std::string Programm;                // "programm": OBS program folder
  std::string Sicherung;               // "sicherung": this run's backup folder for plugin files
  std::string Ergebnis;                // "ergebnis": result file; "" = none written
  std::string Sprache;                 // "sprache": "de" or "en"
};

std::string auftragJson(const PluginAuftrag& a);

// The job of a job file as the elevated instance accepts it, or nothing.
// That instance trusts no file a user could have written: the file must lie
// in a folder named "rirevedud-plugins-…", the result file must be
// "ergebnis.json" beside it, the program folder must hold OBS, both folders
// must be absolute, and every repository must be owner/name of letters,
// digits, ".", "_" and "-".
std::optional<PluginAuftrag> leseAuftrag(const std::string& datei);

// The job mode of a second instance: reads and checks the job file, runs the
// job. An invalid job does nothing and writes no result file.
void FuehreAuftragsDateiAus(const std::string& datei);

// Updates and removes in this process, or in an elevated second instance
// when this one has no administrator rights. Both lists empty: no lines.
// The error is the finished user text (rights refused, no result).
Ergebnis<std::vector<std::string>> AktualisierePlugins(const obs::OBS& obs, const std::vector<std::string>& repos,
                                                       const std::vector<std::string>& namen);
// Runs a job; when the job put files into the backup folder, the last line
// names it.
std::vector<std::string> FuehrePluginAuftragAus(const PluginAuftrag& auftrag);
// "Plugin-Sicherungen/<local time>" beside the backup folder; not created.
std::string pluginSicherungsOrdner();

// owner/name of a release link on GitHub's web site; "" for anything else.
std::string repoAusLink(std::string_view link);
// A repository name the elevated instance accepts.
bool istRepo(std::string_view repo);

// Updates one plugin from the latest release of its repository; the line
// "✓ …" or the error text.
Ergebnis<std::string> installierePlugin(const std::string& repo, const std::string& downloadOrdner,
                                        const PluginAuftrag& auftrag);
// Installs a release zip in one of the three known layouts. false: the zip
// is unreadable, of no known layout, or the layout installs none of its
// entries (nothing was touched).
Ergebnis<bool> zipInstallieren(const std::string& zip, const PluginAuftrag& auftrag);
// Copies a file's whole content over the target.
Ergebnis<> kopiere(const std::string& von, const std::string& nach);
// Moves a plugin's files into "entfernt-<name>" of the backup folder.
std::string entfernePlugin(const std::string& name, const PluginAuftrag& auftrag);

// Seams the tests replace.
extern std::function<bool()> pluginAdmin;                                                 // istAdmin
extern std::function<Ergebnis<int>(const plattform::Befehl&)> pluginErhoeht;              // fuehreErhoehtAus
extern std::function<Ergebnis<int>(const plattform::Befehl&)> pluginInstaller;            // waits, no time limit

}  // namespace quorva::reparatur
