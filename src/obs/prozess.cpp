#include "obs/prozess.h"

#include <filesystem>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "obs/installation_merker.h"
#include "obs/obs.h"
#include "plattform/oberflaeche.h"
#include "plattform/prozesse.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {

// Polls every 500 ms for up to s seconds; once OBS is gone, one more second
// lets it release its files before anyone rewrites them.
bool warteBisZu(int sekunden) {
  for (int i = 0; i < 2 * sekunden; ++i) {
    uhr::schlafe(std::chrono::milliseconds(500));
    if (!ObsLaeuft()) {
      uhr::schlafe(std::chrono::seconds(1));
      return true;
    }
  }
  return false;
}

std::string trimme(std::string s) {
  auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && leer(s[a])) ++a;
  return s.substr(a);
}

}  // namespace

std::function<void(bool)> obsErhoehtBeenden = [](bool erzwingen) {
  std::string bild = plattform::obsBildName();
  plattform::Befehl b{.programm = "taskkill", .argumente = {"/IM", bild}};
  if (erzwingen) b.argumente.insert(b.argumente.begin(), "/F");
  if (!plattform::fuehreErhoehtAus(b)) (void)plattform::beendeProzesse(bild, erzwingen);
};

bool ObsLaeuft() {
  auto liste = plattform::prozesseNamens(plattform::obsBildName());
  return liste && !liste->empty();
}

Ergebnis<bool> SchliesseOBS() {
  if (!ObsLaeuft()) return false;
  (void)plattform::beendeProzesse(plattform::obsBildName(), false);
  if (warteBisZu(12)) return false;
  obsErhoehtBeenden(false);
  if (warteBisZu(20)) return false;
  obsErhoehtBeenden(true);
  if (warteBisZu(5)) return true;
  return fehler(T("OBS ließ sich nicht beenden, auch nicht mit Adminrechten. Bitte OBS selbst schließen (auch unten "
                  "rechts im Infobereich neben der Uhr nachsehen) und nochmal auf „Beheben“ klicken.",
                  "OBS could not be closed, not even with admin rights. Please close OBS yourself (also check the tray "
                  "area next to the clock) and click “Fix” again."));
}

std::function<Ergebnis<plattform::Ausgabe>(const plattform::Befehl&, std::chrono::milliseconds)> obsErhoehtStarten =
    plattform::fuehreAus;

Ergebnis<> OBS::StarteOBS() const {
  std::string exe = plattform::obsProgrammPfad(Programm);
  if (!existiert(exe)) return fehler(T("obs64.exe nicht gefunden unter ", "obs64.exe not found at ") + exe);
  std::vector<std::string> argumente;
  if (istPortabel()) argumente.push_back("--portable");
  std::string ordner = pfadText(zuPfad(exe).parent_path());
  if (plattform::starteLosgeloest({.programm = exe, .argumente = argumente, .ordner = ordner, .versteckt = false}))
    return {};
  // A program that demands administrator rights is started through Windows'
  // elevation prompt. The paths travel in the environment, never in the script.
  std::string arg = argumente.empty() ? "" : argumente.front();
  plattform::Befehl ps{
      .programm = "powershell",
      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                    "$a=@{FilePath=$env:OBSQ_EXE;WorkingDirectory=$env:OBSQ_DIR;Verb='RunAs'};"
                    "if($env:OBSQ_ARG){$a.ArgumentList=$env:OBSQ_ARG};Start-Process @a"},
      .umgebung = {{"OBSQ_EXE", exe}, {"OBSQ_DIR", ordner}, {"OBSQ_ARG", arg}}};
  // The user may sit at the prompt for a while: a time limit would end the waiting PowerShell and with
  // it the start the user is about to allow. A day stands for "no limit".
  auto r = obsErhoehtStarten(ps, std::chrono::hours(24));
  if (!r) return fehler(T("OBS konnte nicht gestartet werden: ", "OBS could not be started: ") + trimme(r.error().text));
  if (r->code != 0)
    return fehler(T("OBS konnte nicht gestartet werden: ", "OBS could not be started: ") + trimme(r->aus + r->fehler));
  return {};
}

void OeffneLink(const std::string& adresse) {
  if (!adresse.starts_with("https://")) return;
  if (plattform::linkOeffner) (void)plattform::linkOeffner(adresse);
}

std::function<void(const std::string&)> linkOeffner = OeffneLink;

}  // namespace quorva::obs
