/*
 * Runs the whole examination. One Kontext is filled from the scene collection, the ini files, the
 * log and sometimes the system, then passed to each function in a fixed table. Their findings
 * gather in one list, which the remote rules extend, reword and filter before the waiting marks
 * and the severity sort. Each stage works on what the earlier ones left, so the order matters.
 */
#include "analyse/regeln.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "analyse/behoben.h"
#include "analyse/pruefungen_aufraeumen.h"
#include "analyse/pruefungen_quellen.h"
#include "analyse/pruefungen_ton.h"

namespace quorva::analyse {

namespace {

std::vector<Befund> nochNichtGebaut(const Kontext&) { return {}; }

struct Zeile {
  std::string_view name;
  Pruefung pruefung;
};

// The check list in its fixed order. Checks of other themes answer nothing
// until they are built.
constexpr std::array<Zeile, 37> pruefungen{{
    {"pruefeNichtGeladen", pruefeNichtGeladen},
    {"pruefeGeraetDoppelt", pruefeGeraetDoppelt},
    {"pruefeNetzQuelleOhneSignal", pruefeNetzQuelleOhneSignal},
    {"pruefeBrowserMehrfach", nochNichtGebaut},
    {"pruefeBrowserGleich", nochNichtGebaut},
    {"pruefeBrowserStattMaster", nochNichtGebaut},
    {"pruefeAbstuerze", nochNichtGebaut},
    {"pruefeTreiber", nochNichtGebaut},
    {"pruefeStoerer", nochNichtGebaut},
    {"pruefeCameraHub", nochNichtGebaut},
    {"pruefeKameraTeilen", nochNichtGebaut},
    {"pruefeGameDVR", nochNichtGebaut},
    {"pruefeEnergieplan", nochNichtGebaut},
    {"pruefeSpeicherplatz", nochNichtGebaut},
    {"pruefeWindows", nochNichtGebaut},
    {"pruefeBIOS", nochNichtGebaut},
    {"pruefeTonpuffer", pruefeTonpuffer},
    {"pruefeAbtastrate", pruefeAbtastrate},
    {"pruefeNvidiaAudio", pruefeNvidiaAudio},
    {"pruefeFpsUngueltig", nochNichtGebaut},
    {"pruefeFpsKamera", nochNichtGebaut},
    {"pruefeKameraAufloesung", nochNichtGebaut},
    {"pruefeFrames", nochNichtGebaut},
    {"pruefeEncoderLast", nochNichtGebaut},
    {"pruefeAufnahmeOrt", nochNichtGebaut},
    {"pruefeAdmin", nochNichtGebaut},
    {"pruefeAufnahmeformat", nochNichtGebaut},
    {"pruefeReconnect", nochNichtGebaut},
    {"pruefePrioritaet", nochNichtGebaut},
    {"pruefeFehlendeMonitore", pruefeFehlendeMonitore},
    {"pruefeFehlendeQuelltypen", pruefeFehlendeQuelltypen},
    {"pruefeFehlendeDateien", pruefeFehlendeDateien},
    {"pruefeToteQuellen", pruefeToteQuellen},
    {"pruefeNeuStart", pruefeNeuStart},
    {"pruefeKameraKetten", nochNichtGebaut},
    {"pruefeKameraUmbau", nochNichtGebaut},
    {"pruefeVersionen", nochNichtGebaut},
}};

// "rot" shares rank 0 with any Stufe not named here, so an unexpected value sorts to the top.
int rang(const std::string& stufe) {
  if (stufe == "gelb") return 1;
  if (stufe == "info") return 2;
  if (stufe == "gut") return 3;
  return 0;
}

}  // namespace

Ergebnis<Untersuchung> Untersuche(const obs::OBS& obs, RegelnZeiger regeln) {
  Untersuchung u;
  Kontext& k = u.kontext;
  k.OBS = obs;
  k.Remote = regeln;
  if (!obs.SammlungPfad.empty()) {
    auto s = obs::LeseSammlung(obs.SammlungPfad);
    if (!s) return std::unexpected(s.error());
    k.Sammlung = std::move(*s);
  }
  // Unlike the scene collection, an ini file that can't be read doesn't stop the run; its part of
  // the context just stays as it was.
  if (!obs.ProfilPfad.empty())
    if (auto p = obs::LeseIni(obs.ProfilPfad)) k.Profil = std::move(*p);
  if (auto g = obs::LeseIni(obs.IniPfad)) k.Global = std::move(*g);
  k.Log = obs.LeseLog();
  // A log handed over as text, or a folder other than the standard one, may belong to another
  // computer, which this machine's readings wouldn't describe.
  if (obs.LogInhalt.empty() && obs.Ordner == obs::obsOrdnerStandard()) k.System = windows::LeseSystem();
  k.LogBloecke = leseLogBloecke(k.Log);

  for (const auto& z : pruefungen)
    for (auto& b : z.pruefung(k)) u.befunde.push_back(std::move(b));

  if (regeln) {
    // These findings join before the two steps below, so that an entry in Texte can also reword or
    // drop a finding that came from a log rule.
    for (auto& b : LogRegeln(*regeln, k.Log)) u.befunde.push_back(std::move(b));
    for (auto& b : u.befunde) Ueberschreibe(*regeln, b);
    std::erase_if(u.befunde, [&](const Befund& b) {
      auto it = regeln->Texte.find(b.ID);
      return it != regeln->Texte.end() && it->second.Aus;
    });
  }
  if (!obs.LogPfad.empty() && obs.LogInhalt.empty() && !obs.Ansicht) markiereWartend(u.befunde, obs.LogPfad);
  // The sort must be stable: findings of equal rank keep the order of the check table, with those
  // from log rules after them.
  std::stable_sort(u.befunde.begin(), u.befunde.end(),
                   [](const Befund& a, const Befund& b) { return rang(a.Stufe) < rang(b.Stufe); });
  return u;
}

}  // namespace quorva::analyse
