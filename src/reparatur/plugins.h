#pragma once
// Plugin updates and removals. They write into OBS's program folder and the
// machine-wide plugin folder, which needs administrator rights: the running
// program never elevates itself but hands one job to a second instance of
// itself ("--plugins <job file> <its SHA-256>") started elevated, and reads
// its result lines back from a file beside the job.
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
// That instance trusts no file a user could have written. It reads the file
// once; the SHA-256 of those bytes must be `pruefsumme`, which the first
// instance put on its command line, and it decides from those bytes only.
// The file must lie in a folder "rirevedud-plugins-…" directly in the
// temporary folder, the result file must be "ergebnis.json" beside it and
// not exist yet, the program folder must be absolute and hold OBS, every
// repository must be one the signed rules name (the cached rules, whose
// signature it checks itself), the backup folder must lie inside
// "Plugin-Sicherungen" of the data folder (absolute, no ".."), and no
// folder on these paths (the job folder, the backup folder from the data
// folder down, the program folder's plugin folders, the plugin folder) may
// be a link or junction.
std::optional<PluginAuftrag> leseAuftrag(const std::string& datei, std::string_view pruefsumme);

// The job mode of a second instance: reads and checks the job file, runs the
// job and writes its result file (never through a link). An invalid job
// does nothing and writes no result file.
void FuehreAuftragsDateiAus(const std::string& datei, std::string_view pruefsumme);

// Updates and removes in this process, or in an elevated second instance
// ("--plugins", the job file and its SHA-256) when this one has no
// administrator rights. Both lists empty: no lines. The error is the
// finished user text (rights refused, no result).
Ergebnis<std::vector<std::string>> AktualisierePlugins(const obs::OBS& obs, const std::vector<std::string>& repos,
                                                       const std::vector<std::string>& namen);
// Runs a job; when the job put files into the backup folder, the last line
// names it.
std::vector<std::string> FuehrePluginAuftragAus(const PluginAuftrag& auftrag);
// "Plugin-Sicherungen/<local time>" beside the backup folder; not created.
std::string pluginSicherungsOrdner();

// `pfad` is `wurzel` or lies below it, and neither `wurzel` nor anything on
// the way down to `pfad`, as far as it exists, is a symbolic link or
// junction: what is written or moved there stays where it is meant to be.
bool ohneVerweis(const std::string& wurzel, const std::string& pfad);

// owner/name of a release link on GitHub's web site; "" for anything else.
std::string repoAusLink(std::string_view link);
// A repository name the elevated instance accepts.
bool istRepo(std::string_view repo);

// Starts a downloaded installer through pluginInstaller (its exit code) only
// when the file's bytes are the ones downloaded (`pruefsumme`, 64 hex
// digits), checked through a handle that holds the file unchangeable until
// the installer has ended. Otherwise it starts nothing: "Der geladene
// Installer wurde verändert und nicht gestartet". An installer that could
// not be started: "Installer abgebrochen".
Ergebnis<int> starteGeprueft(const std::string& datei, std::string_view pruefsumme);

// Updates one plugin from the latest release of its repository; the line
// "✓ …" or the error text.
Ergebnis<std::string> installierePlugin(const std::string& repo, const std::string& downloadOrdner,
                                        const PluginAuftrag& auftrag);
// Installs a release zip in one of the three known layouts, from the bytes
// whose SHA-256 is `pruefsumme` (64 lower-case hex digits), read once: a
// file with other bytes is the error "Das geladene ZIP wurde verändert und
// nicht entpackt". false: the zip is unreadable, of no known layout, or the
// layout installs none of its entries (nothing was touched).
Ergebnis<bool> zipInstallieren(const std::string& zip, std::string_view pruefsumme, const PluginAuftrag& auftrag);
// Copies a file's whole content over the target.
Ergebnis<> kopiere(const std::string& von, const std::string& nach);
// Moves a plugin's files into "entfernt-<name>" of the backup folder.
std::string entfernePlugin(const std::string& name, const PluginAuftrag& auftrag);

// Seams the tests replace.
extern std::function<bool()> pluginAdmin;                                                 // istAdmin
extern std::function<Ergebnis<int>(const plattform::Befehl&)> pluginErhoeht;              // fuehreErhoehtAus
extern std::function<Ergebnis<int>(const plattform::Befehl&)> pluginInstaller;            // waits, no time limit

}  // namespace quorva::reparatur
