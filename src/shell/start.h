#pragma once
// The process entry's steps, apart from main so tests can run them.
#include <string>
#include <vector>

#include "shell/app.h"

namespace quorva::shell {

// "--plugins", a path and the job file's SHA-256 (64 lower-case hex
// digits): the one-shot plugin job mode. "--plugins" and only a path is that
// mode too, and does nothing: a job without its hash is never run.
bool istAuftragsModus(const std::vector<std::string>& argumente);
// Reads and checks the job file and runs the job; every outcome ends with exit code 0.
int FuehreAuftragsModusAus(const std::vector<std::string>& argumente);

// Removes what updates left behind: the ".alt" copy a self-update may have
// left beside the program file, and the OBS installers of earlier installs in
// the temporary folder.
void AufraeumenNachUpdate();

// The language of the error box: from the system's display language.
void setzeSpracheWindows();

// The web view's data folder; "" when there is no local cache folder.
std::string datenOrdner();

// Browser fallback: wakes every 30 seconds and returns once no authorised
// request came for more than 120 seconds.
void warteBisUntaetig(App& app);

// The whole normal start; returns the exit code.
int normalerStart();

}  // namespace quorva::shell
