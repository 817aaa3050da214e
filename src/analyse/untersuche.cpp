/*
 * Turns one OBS set-up into a sorted list of findings. Untersuche loads scene collection, profile,
 * global ini and log into a Kontext, adds this PC's own facts where they apply, and has the log
 * parsed before the first check. The fixed table, the Windows checks and, in internal builds, the
 * upload check then run one after another over that one context. Remote rules may add, rewrite and
 * drop findings before the final sort, and the context is handed back together with the findings.
 */
#include <algorithm>

#include "analyse/behoben.h"
#include "analyse/kamera_teilen.h"
#include "analyse/kontext.h"
#include "analyse/obsversion.h"
#include "analyse/pruefungen_aufraeumen.h"
#include "analyse/pruefungen_browser.h"
#include "analyse/pruefungen_karten.h"
#include "analyse/pruefungen_kamera.h"
#include "analyse/pruefungen_quellen.h"
#include "analyse/pruefungen_ton.h"
#include "analyse/setup.h"
#include "analyse/uploadcheck.h"
#include "basis/bau.h"
#include "windows/abstuerze.h"
#include "windows/pruefungen_pc.h"
#include "windows/pruefungen_windows.h"
#include "windows/stoerer.h"
#include "windows/windows_fakten.h"

namespace quorva::analyse {

// The fixed check table, in the order the findings are built.
const std::array<PruefungsZeile, 37> pruefungen{{
    {"pruefeNichtGeladen", pruefeNichtGeladen},
    {"pruefeGeraetDoppelt", pruefeGeraetDoppelt},
    {"pruefeNetzQuelleOhneSignal", pruefeNetzQuelleOhneSignal},
    {"pruefeBrowserMehrfach", pruefeBrowserMehrfach},
    {"pruefeBrowserGleich", pruefeBrowserGleich},
    {"pruefeBrowserStattMaster", pruefeBrowserStattMaster},
    {"pruefeAbstuerze", windows::pruefeAbstuerze},
    {"pruefeTreiber", windows::pruefeTreiber},
    {"pruefeStoerer", windows::pruefeStoerer},
    {"pruefeCameraHub", pruefeCameraHub},
    {"pruefeKameraTeilen", pruefeKameraTeilen},
    {"pruefeGameDVR", windows::pruefeGameDVR},
    {"pruefeEnergieplan", windows::pruefeEnergieplan},
    {"pruefeSpeicherplatz", windows::pruefeSpeicherplatz},
    {"pruefeWindows", windows::pruefeWindows},
    {"pruefeBIOS", windows::pruefeBIOS},
    {"pruefeTonpuffer", pruefeTonpuffer},
    {"pruefeAbtastrate", pruefeAbtastrate},
    {"pruefeNvidiaAudio", pruefeNvidiaAudio},
    {"pruefeFpsUngueltig", pruefeFpsUngueltig},
    {"pruefeFpsKamera", pruefeFpsKamera},
    {"pruefeKameraAufloesung", pruefeKameraAufloesung},
    {"pruefeFrames", pruefeFrames},
    {"pruefeEncoderLast", pruefeEncoderLast},
    {"pruefeAufnahmeOrt", pruefeAufnahmeOrt},
    {"pruefeAdmin", pruefeAdmin},
    {"pruefeAufnahmeformat", pruefeAufnahmeformat},
    {"pruefeReconnect", pruefeReconnect},
    {"pruefePrioritaet", pruefePrioritaet},
    {"pruefeFehlendeMonitore", pruefeFehlendeMonitore},
    {"pruefeFehlendeQuelltypen", pruefeFehlendeQuelltypen},
    {"pruefeFehlendeDateien", pruefeFehlendeDateien},
    {"pruefeToteQuellen", pruefeToteQuellen},
    {"pruefeNeuStart", pruefeNeuStart},
    {"pruefeKameraKetten", pruefeKameraKetten},
    {"pruefeKameraUmbau", pruefeKameraUmbau},
    {"pruefeVersionen", pruefeVersionen},
}};

// The upload check runs last, after the internal builds' Windows checks, and
// only in internal builds.
const PruefungsZeile uploadPruefung{"pruefeUploadBitrate", pruefeUploadBitrate};

// Parses on first use and keeps the result in werte, so later callers share one parse. Whoever
// replaces Log afterwards has to call bereiteLogVor, or the values of the old log are still
// returned.
const LogWerte& Kontext::logWerte() const {
  if (!werte) werte = std::make_shared<const LogWerte>(leseLogWerte(Log, nullptr));
  return *werte;
}

std::pair<double, double> Kontext::lag() const {
  const auto& v = logWerte().verluste;
  return {v[0].first, v[1].first};
}

double Kontext::leinwandFps() const { return logWerte().leinwand; }

// Both outputs are written even when the result is false, so a caller must look at the result
// before using them.
bool Kontext::basisAufloesung(double& breite, double& hoehe) const {
  const LogWerte& w = logWerte();
  breite = w.basisBreite;
  hoehe = w.basisHoehe;
  return w.basis;
}

// Unlike logWerte this parses even when werte is already set, because the same pass also fills
// LogBloecke. The list is emptied first so that no blocks of an earlier log stay in it.
void bereiteLogVor(Kontext& k) {
  k.LogBloecke.clear();
  k.werte = std::make_shared<const LogWerte>(leseLogWerte(k.Log, &k.LogBloecke));
}

// The first source with the name decides: if its id is not text, the search ends with an empty
// result. No collection and no match also give an empty string, so callers cannot tell these cases
// apart.
std::string quellTyp(const Kontext& k, std::string_view name) {
  if (!k.Sammlung) return "";
  for (const Json* q : k.Sammlung->Quellen()) {
    const Json& n = (*q)["name"];
    if (n.istText() && n.text() == name) {
      const Json& id = (*q)["id"];
      return id.istText() ? id.text() : "";
    }
  }
  return "";
}

void sortiereBefunde(std::vector<Befund>& befunde) {
  auto rang = [](const Befund& b) {
    if (b.Stufe == "gelb") return 1;
    if (b.Stufe == "info") return 2;
    if (b.Stufe == "gut") return 3;
    // "rot" lands here, and so does a level not listed above: an unknown one comes first instead
    // of being buried.
    return 0;
  };
  // Stable, so findings of one level keep the order of the check table: info, gelb A, rot, gelb B
  // becomes rot, gelb A, gelb B, info.
  std::stable_sort(befunde.begin(), befunde.end(),
                   [&](const Befund& a, const Befund& b) { return rang(a) < rang(b); });
}

Ergebnis<std::pair<std::vector<Befund>, Kontext>> Untersuche(obs::OBS o, RegelnZeiger regeln) {
  Kontext k;
  // These three are read now because o is moved into the context further down, while the marking
  // near the end still needs them.
  bool fremd = !o.LogInhalt.empty();
  std::string logPfad = o.LogPfad;
  bool ansicht = o.Ansicht;
  k.Remote = std::move(regeln);
  if (!o.SammlungPfad.empty()) {
    auto s = obs::LeseSammlung(o.SammlungPfad);
    // Only an unreadable scene collection ends the run. A profile or global ini that cannot be
    // read just stays unset, and the checks have to cope with that.
    if (!s) return std::unexpected(s.error());
    k.Sammlung = std::move(*s);
  }
  if (!o.ProfilPfad.empty())
    if (auto p = obs::LeseIni(o.ProfilPfad)) k.Profil = std::move(*p);
  if (!o.IniPfad.empty())
    if (auto g = obs::LeseIni(o.IniPfad)) k.Global = std::move(*g);
  k.fremderLog = fremd;
  k.Log = fremd ? std::move(o.LogInhalt) : o.LeseLog();
  // A moved-from string has no defined content, hence the explicit clear. From here on only
  // fremderLog tells that the log was handed in.
  o.LogInhalt.clear();
  // PC facts belong to this PC's chosen installation only: a handed-in log or
  // an unpacked backup is someone else's (or another time's) set-up.
  if (!fremd && o.Ordner == obs::obsOrdnerStandard()) {
    k.System = windows::LeseSystem();
    if (auto w = windows::LeseWindows()) k.Windows = std::make_shared<const windows::WindowsInfo>(std::move(*w));
  }
  k.OBS = std::move(o);
  // Needs the final k.Log and has to come before the checks, which all see the same parsed values.
  bereiteLogVor(k);

  std::vector<Befund> befunde;
  auto lauf = [&](const PruefungsZeile& z) {
    auto neu = z.pruefung(k);
    std::move(neu.begin(), neu.end(), std::back_inserter(befunde));
  };
  for (const PruefungsZeile& z : pruefungen) lauf(z);
  for (const PruefungsZeile& z : windows::windowsPruefungen()) lauf(z);
  if (internAn()) lauf(uploadPruefung);
  windows::winVerfeinere(befunde, &k);

  if (k.Remote) {
    auto muster = LogRegeln(*k.Remote, k.Log);
    std::move(muster.begin(), muster.end(), std::back_inserter(befunde));
    // Runs after the pattern findings were added, so the remote rules can rewrite or switch off
    // those as well.
    for (Befund& b : befunde) Ueberschreibe(*k.Remote, b);
    std::erase_if(befunde, [&](const Befund& b) { return k.Remote->IstAus(b.ID); });
  }
  if (!logPfad.empty() && !fremd && !ansicht) markiereWartend(befunde, logPfad);
  sortiereBefunde(befunde);
  return std::pair{std::move(befunde), std::move(k)};
}

}  // namespace quorva::analyse
