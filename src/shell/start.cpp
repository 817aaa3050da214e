#include "shell/start.h"

#include <cstdio>
#include <filesystem>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "plattform/oberflaeche.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"
#include "reparatur/obs_neu.h"
#include "reparatur/plugins.h"

namespace quorva::shell {

namespace fs = std::filesystem;

namespace {

bool istPruefsumme(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool istAuftragsModus(const std::vector<std::string>& argumente) {
  if (argumente.empty() || argumente[0] != "--plugins") return false;
  return argumente.size() == 2 || (argumente.size() == 3 && istPruefsumme(argumente[2]));
}

int FuehreAuftragsModusAus(const std::vector<std::string>& argumente) {
  // A job that is not the program's own does nothing; the first instance
  // notices the missing result file and reports it. Without the job's hash
  // nothing is the program's own.
  if (istAuftragsModus(argumente) && argumente.size() == 3) reparatur::FuehreAuftragsDateiAus(argumente[1], argumente[2]);
  return 0;
}

void AufraeumenNachUpdate() {
  reparatur::raeumeAlteInstallerWeg();
  std::string selbst = plattform::eigenesProgramm();
  if (selbst.empty()) return;
  std::error_code ec;
  fs::remove(zuPfad(selbst + ".alt"), ec);
}

void setzeSpracheWindows() {
  int id = plattform::uiSprachId();
  if (id == 0) return;
  setzeSpracheWert((id & 0x3ff) == 7 ? "de" : "en");
}

std::string datenOrdner() {
  std::string cache = plattform::lokalerCache();
  if (cache.empty()) return "";
  return pfadText(zuPfad(cache) / (windowsQuorva() ? "Windows-Quorva" : "OBS-Quorva") / "WebView");
}

void warteBisUntaetig(App& app) {
  for (;;) {
    uhr::schlafe(std::chrono::seconds(30));
    if (uhr::jetzt() - app.letzterKontakt() > std::chrono::seconds(120)) return;
  }
}

int normalerStart() {
  AufraeumenNachUpdate();
  auto neu = NeueApp();
  // The server object lives until the process ends.
  App* app = neu ? neu->release() : nullptr;
  Ergebnis<std::string> adresse = app ? Starte(*app, "0") : std::unexpected(neu.error());
  if (!adresse) {
    setzeSpracheWindows();
    plattform::meldung(std::string(programmName()) + T(" konnte nicht starten: ", " could not start: ") +
                       adresse.error().text);
    return 1;
  }
  // Also on standard output, as local web tools do: a browser opener may exist and open nothing (a machine
  // without a desktop), and the address with its token is the way in.
  std::printf("%s\n", adresse->c_str());
  std::fflush(stdout);
  plattform::FensterArt fenster{.titel = programmName(), .breite = 1180, .hoehe = 860, .datenOrdner = datenOrdner()};
  if (plattform::zeigeFenster(fenster, *adresse)) return 0;

  (void)plattform::linkOeffner(*adresse);
  warteBisUntaetig(*app);
  return 0;
}

}  // namespace quorva::shell
