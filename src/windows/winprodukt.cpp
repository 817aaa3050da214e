/*
 * Examines the PC over one gathered set of facts and, on request, repairs the findings the user
 * picked. UntersucheWindows fills a Kontext, sends it through two tables of checks and returns the
 * findings together with that context, which winFakten can then turn into display rows.
 * BehebeWindows scans again by itself and works only from that fresh result. winBehebt ties the
 * two halves together: a kind it accepts needs a matching branch in BehebeWindows, or a finding
 * offers a fix that does nothing.
 */
#include "windows/winprodukt.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <array>
#include <map>
#include <memory>
#include <set>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "windows/aenderungen.h"
#include "windows/pruefungen_pc.h"
#include "windows/pruefungen_windows.h"
#include "windows/stoerer.h"
#include "windows/system.h"
#include "windows/windows_fakten.h"
#include "windows/wintief.h"

namespace quorva::windows {

namespace {

using analyse::Befund;
using analyse::Kontext;
using analyse::PruefungsZeile;

// The PC checks of the scan, in order. Free recording space and OBS crash
// reports belong to OBS and are not part of it.
constexpr std::array<PruefungsZeile, 6> pcPruefungen{{
    {"pruefeTreiber", pruefeTreiber},
    {"pruefeStoerer", pruefeStoerer},
    {"pruefeGameDVR", pruefeGameDVR},
    {"pruefeEnergieplan", pruefeEnergieplan},
    {"pruefeWindows", pruefeWindows},
    {"pruefeBIOS", pruefeBIOS},
}};

// A fix the repair would not carry out is not offered: its change orders go,
// and without any left the finding says what to do by hand.
void nurWasLaeuft(Befund& b) {
  if (!b.Behebbar) return;
  // A finding may mix kinds: of the orders "win_x" and "profil" only the first stays, and the
  // finding remains fixable.
  std::erase_if(b.Aenderungen, [](const analyse::Aenderung& a) { return !winBehebt(a.Art); });
  if (!b.Aenderungen.empty()) return;
  b.Behebbar = false;
  b.Vorgewaehlt = false;
  b.Knopf.clear();
  // The power-plan finding's text describes the direct switch, which this
  // repair does not make.
  if (b.ID == "energieplan")
    b.Loesung = T("Stelle den Energieplan in den Windows-Energieoptionen auf „Höchstleistung“.",
                  "Set the power plan to “High performance” in Windows power options.");
}

// Blank values make no row, so callers can pass fields that may be empty. A value joined with
// fixed text is never blank, which is why the Windows row tests its parts first.
void zeile(std::vector<FaktZeile>& aus, std::string name, std::string_view wert) {
  std::string w = analyse::trimme(wert);
  if (!w.empty()) aus.push_back({std::move(name), std::move(w)});
}

}  // namespace

bool winBehebt(std::string_view art) {
  return art.starts_with("win_") || art == "system_gamedvr" || art == "stoerer";
}

std::pair<std::vector<Befund>, Kontext> UntersucheWindows(analyse::RegelnZeiger regeln, bool tief) {
  Kontext k;
  k.Remote = std::move(regeln);
  k.System = LeseSystem();
  // Without facts k.Windows stays unset, which is what winFakten tests before it reads any of
  // them.
  if (auto w = LeseWindows()) k.Windows = std::make_shared<const WindowsInfo>(std::move(*w));
  if (tief)
    if (auto t = LeseWinTief()) k.Tief = std::make_shared<const WinTief>(std::move(*t));

  std::vector<Befund> befunde;
  auto lauf = [&](const PruefungsZeile& z) {
    auto neu = z.pruefung(k);
    std::move(neu.begin(), neu.end(), std::back_inserter(befunde));
  };
  for (const PruefungsZeile& z : pcPruefungen) lauf(z);
  for (const PruefungsZeile& z : windowsPruefungen()) lauf(z);
  // Comes before nurWasLaeuft, so that the filter judges the change orders as the refinement
  // leaves them.
  winVerfeinere(befunde, &k);
  for (Befund& b : befunde) nurWasLaeuft(b);
  analyse::sortiereBefunde(befunde);
  return {std::move(befunde), std::move(k)};
}

std::vector<FaktZeile> winFakten(const Kontext& k) {
  std::vector<FaktZeile> aus;
  if (const auto& s = k.System) {
    // Without caption and build there is nothing to name.
    if (!analyse::trimme(s->OS.Name).empty() || !analyse::trimme(s->OS.Build).empty())
      zeile(aus, "Windows", s->OS.Name + " (Build " + s->OS.Build + ")");
    // With both names empty only the joining space is left, and zeile drops the row.
    zeile(aus, T("Mainboard", "Motherboard"), s->Board.Hersteller + " " + s->Board.Produkt);
    for (const auto& g : s->GPUs)
      zeile(aus, T("Grafikkarte", "Graphics card"),
            fmt::sprintf(T("%s, Treiber %s vom %s", "%s, driver %s from %s"), g.Name, g.Version, g.Datum));
  }
  if (const auto& w = k.Windows) {
    // 0 stands for an unknown size. Rounding hides memory the system holds back: 32691 MB / 1024 =
    // 31.9 becomes "32 GB".
    if (w->RAMMB > 0)
      zeile(aus, T("Arbeitsspeicher", "Memory"), fmt::sprintf("%.0f GB", static_cast<double>(w->RAMMB) / 1024.0));
    for (const auto& a : w->Netz)
      if (a.Standard) zeile(aus, T("Internet über", "Internet via"), fmt::sprintf("%s, %.0f Mbit/s", a.Geraet, a.MbitS));
    for (const auto& b : w->Bildschirme)
      zeile(aus, T("Bildschirm", "Display"), fmt::sprintf("%s, %d Hz", b.Name, b.Hz));
  }
  if (const auto& t = k.Tief) {
    for (const auto& p : t->Datentraeger)
      zeile(aus, T("Laufwerk", "Drive"), fmt::sprintf("%s, %s %s, %.0f GB", p.Name, p.Bus, p.Art, p.GroesseGB));
    for (const auto& m : t->RAMModule)
      zeile(aus, T("Speicherriegel", "Memory module"),
            fmt::sprintf("%s: %.0f GB, %d MHz %s", m.Platz, m.GB, m.TaktAktiv, m.Teil));
    if (!analyse::trimme(t->LetztesUpdate).empty())
      zeile(aus, T("Letztes Windows-Update", "Last Windows update"), t->LetztesUpdate + " " + t->LetztesUpdateKB);
  }
  return aus;
}

Ergebnis<std::vector<std::string>> BehebeWindows(analyse::RegelnZeiger regeln,
                                                 const std::vector<analyse::Wahl>& wahlen) {
  if (!internAn()) return fehler("nein");
  auto [befunde, k] = UntersucheWindows(std::move(regeln), false);
  // Holds pointers into befunde, as does gewaehlt below, so befunde must not grow or be sorted
  // from here on.
  std::map<std::string, const Befund*> nachID;
  for (const Befund& b : befunde) nachID[b.ID] = &b;  // a later finding of the same ID counts

  std::vector<const Befund*> gewaehlt;
  std::vector<std::set<std::string>> angehakt;
  std::set<std::string> erledigt;
  for (const analyse::Wahl& w : wahlen) {
    auto it = nachID.find(w.ID);
    // A choice whose problem is gone since the user's scan, or can no longer be fixed, is passed
    // over silently. Only when no line at all comes out does the caller get an error.
    if (it == nachID.end() || !it->second->Behebbar) continue;
    // A finding chosen twice runs once: a second run would plan from the same
    // old facts and back up the already changed values over the first backup.
    if (!erledigt.insert(w.ID).second) continue;
    gewaehlt.push_back(it->second);
    // gewaehlt and angehakt grow in step, so one index from winReihenfolge serves both.
    auto& haken = angehakt.emplace_back();
    // Only entries the fresh finding lists itself get through: asked for "a" and "z" where it has
    // "a" and "b", the set holds just "a".
    for (const std::string& e : w.Eintraege)
      for (const analyse::Eintrag& x : it->second->Eintraege)
        if (x.ID == e) haken.insert(e);
  }

  const std::string ordner = obs::sicherungsOrdner();
  std::vector<std::string> zeilen;
  for (std::size_t i : winReihenfolge(gewaehlt)) {
    const Befund& b = *gewaehlt[i];
    for (const analyse::Aenderung& a : b.Aenderungen) {
      if (a.Art.starts_with("win_")) {
        for (auto& z : WinRepariere(a.Art, angehakt[i], k, ordner)) zeilen.push_back(std::move(z));
      } else if (a.Art == "system_gamedvr") {
        auto r = SystemAendern(a.Art);
        // A failure becomes a line instead of ending the function, so the remaining repairs still
        // run.
        if (!r) zeilen.push_back("✗ " + r.error().text);
        else if (!r->empty()) zeilen.push_back(std::move(*r));
      } else if (a.Art == "stoerer") {
        for (auto& z : StoererBeheben(angehakt[i], k.Remote.get(), ordner)) zeilen.push_back(std::move(z));
      }
    }
  }
  if (zeilen.empty()) return fehler(T("Nichts ausgewählt.", "Nothing selected."));
  return zeilen;
}

}  // namespace quorva::windows
