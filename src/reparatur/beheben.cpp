#include "reparatur/beheben.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "analyse/log.h"
#include "analyse/pruefungen_quellen.h"
#include "analyse/punkte.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "reparatur/reparaturen.h"
#include "windows/abstuerze.h"
#include "windows/pruefungen_pc.h"
#include "windows/stoerer.h"

namespace quorva::reparatur {

using analyse::Aenderung;
using analyse::Befund;

namespace {

const std::string ellipse = " …";

struct Auftrag {
  const Befund* b;
  std::set<std::string> eintraege;  // ticked IDs that are entry IDs of b
  bool ok = true;                   // every step of this job succeeded
};

struct TonAuftrag {
  std::string kamera, geraet, bezeichnung;
  std::size_t job;
};

// The state of one repair while the change orders run.
struct Lauf {
  analyse::Kontext& k;
  BehebenErgebnis& erg;
  std::vector<Auftrag>& jobs;
  std::size_t job = 0;
  std::vector<TonAuftrag> ton;
  std::set<std::string> weg;
  std::vector<std::size_t> wegVon;  // jobs that asked for removals
  bool sammlung = false, profil = false, global = false;  // changed, to be saved

  Auftrag& aktuell() { return jobs[job]; }
  void zeile(std::string text) {
    if (text.starts_with("✗")) aktuell().ok = false;
    erg.Schritte.push_back(std::move(text));
  }
  obs::Sammlung* s() { return k.Sammlung ? &*k.Sammlung : nullptr; }
};

using Routine = void (*)(Lauf&, const Aenderung&, const std::set<std::string>&);


Json& einstellungenAnlegen(Json& quelle) {
  Json* e = quelle.finde("settings");
  if (!e || !e->istObjekt()) e = &quelle.setze("settings", Json::objekt());
  return *e;
}

// Splits at "::" into at most n parts; the last part keeps any further "::".
std::vector<std::string> teile(const std::string& s, std::size_t n) {
  std::vector<std::string> aus;
  std::size_t pos = 0;
  while (aus.size() + 1 < n) {
    auto p = s.find("::", pos);
    if (p == std::string::npos) break;
    aus.push_back(s.substr(pos, p - pos));
    pos = p + 2;
  }
  aus.push_back(s.substr(pos));
  return aus;
}

// Kinds whose routine belongs to a part of the program that is not built yet
// say so as a failed step: never a silent success.
void nichtVerfuegbar(Lauf& l, const Aenderung&, const std::set<std::string>&) {
  l.zeile(fmt::sprintf(T("✗ %s: in dieser Version noch nicht verfügbar, es wurde nichts geändert",
                         "✗ %s: not available in this version yet, nothing was changed"),
                       l.aktuell().b->Titel));
}

void ini(Lauf& l, const Aenderung& a, std::optional<obs::Ini>& datei, bool& geaendert, std::string_view de,
         std::string_view en) {
  if (!datei) return;
  datei->Setze(a.Abschnitt, a.Schluessel, a.Wert);
  geaendert = true;
  l.zeile(fmt::sprintf(T(de, en), a.Schluessel, a.Wert));
}

void global(Lauf& l, const Aenderung& a, const std::set<std::string>&) {
  ini(l, a, l.k.Global, l.global, "OBS-Einstellung: %s = %s", "OBS setting: %s = %s");
}

void profil(Lauf& l, const Aenderung& a, const std::set<std::string>&) {
  ini(l, a, l.k.Profil, l.profil, "Profil: %s = %s", "Profile: %s = %s");
}

// Closes interfering programs and removes their autostart values; OBS and
// its files stay as they are.
void stoerer(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  for (auto& z : windows::StoererBeheben(eintraege, l.k.Remote.get(), obs::sicherungsOrdner())) l.zeile(std::move(z));
}

// Marks the ticked crash reports as done; OBS and its files stay as they are.
void abstuerzeErledigt(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  std::vector<std::string> namen;
  for (std::string_view e : eintraege) {
    if (e.starts_with("abs::")) e.remove_prefix(5);
    for (std::size_t pos = 0;;) {
      auto p = e.find('|', pos);
      namen.emplace_back(e.substr(pos, p == std::string_view::npos ? std::string_view::npos : p - pos));
      if (p == std::string_view::npos) break;
      pos = p + 1;
    }
  }
  if (auto r = windows::MarkiereAbstuerzeErledigt(namen); !r) return l.zeile("✗ " + r.error().text);
  l.zeile(mehrzahl(static_cast<long long>(namen.size()), T("1 Absturz als erledigt markiert", "1 crash marked as done"),
                   T("%d Abstürze als erledigt markiert", "%d crashes marked as done")));
}

void winNurIntern(Lauf& l, const Aenderung& a, const std::set<std::string>& e) {
  if (internAn()) nichtVerfuegbar(l, a, e);
}

// The direct PC fixes: no backup, no journal (Windows' own settings switch back).
void systemAendern(Lauf& l, const Aenderung& a, const std::set<std::string>&) {
  auto r = windows::SystemAendern(a.Art);
  if (!r) l.zeile("✗ " + r.error().text);
  else if (!r->empty()) l.zeile(std::move(*r));
}

void nurMitSammlung(Lauf& l, const Aenderung& a, const std::set<std::string>& e) {
  if (l.s()) nichtVerfuegbar(l, a, e);
}

void streamBitrate(Lauf& l, const Aenderung& a, const std::set<std::string>& e) {
  long long wert = 0;
  if (a.Wert.empty() || a.Wert.size() > 9 || !std::all_of(a.Wert.begin(), a.Wert.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  wert = std::stoll(a.Wert);
  if (wert < 1000 || wert > 6000 || l.k.OBS.ProfilPfad.empty()) return;
  nichtVerfuegbar(l, a, e);
}

void dshowTonAus(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (const auto& e : eintraege) {
    auto t = teile(e, 4);
    if (t[0] != "wasapi" || t.size() < 2) continue;
    t.resize(4);
    l.ton.push_back({t[1], t[2], t[3], l.job});
  }
  for (Json* q : quellenVon(*s)) {
    const auto& name = obs::text((*q)["name"]);
    if (!eintraege.contains(name) || obs::text((*q)["id"]) != "dshow_input") continue;
    Json& einst = einstellungenAnlegen(*q);
    einst.setze("use_custom_audio_device", true);
    einst.setze("audio_device_id", "");
    l.zeile(fmt::sprintf(T("Ton von „%s“ abgeschaltet (Bild bleibt)", "Audio of “%s” turned off (picture stays)"), name));
  }
  l.sammlung = true;
}

void netzquelle(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (const auto& e : eintraege) {
    auto z = netzquelleAus(*s, e);
    if (!z.ok) {
      // Nothing was found to change: the finding is not fixed.
      l.aktuell().ok = false;
      continue;
    }
    l.zeile(z.text);
    l.sammlung = true;
  }
}

void einstellungAus(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (Json* q : quellenVon(*s)) {
    Json* einst = q->finde("settings");
    if (!einst || !einst->istObjekt()) continue;
    const std::string name = obs::text((*q)["name"]);
    for (const auto& o : analyse::neustartOptionen) {
      if (!eintraege.contains(name + "::" + std::string(o.Schluessel))) continue;
      einst->setze(o.Schluessel, false);
      l.zeile(fmt::sprintf("„%s“: %s → %s", name, T(o.TitelDe, o.TitelEn), T("aus", "off")));
    }
  }
  l.sammlung = true;
}

void filterErsetzen(Lauf& l, const Aenderung& a, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (Json* q : quellenVon(*s)) {
    const std::string name = obs::text((*q)["name"]);
    if (!eintraege.contains(name)) continue;
    Json* filter = q->finde("filters");
    if (!filter || !filter->istListe()) continue;
    for (auto& f : filter->elemente()) {
      if (!f.istObjekt() || obs::text(f["id"]) != a.FilterTyp) continue;
      f.setze("id", "noise_suppress_filter_v2");
      f.setze("versioned_id", "noise_suppress_filter_v2");
      f.setze("settings", Json::objekt({{"method", "rnnoise"}}));
      l.zeile(fmt::sprintf(T("„%s“ an „%s“ → Rauschunterdrückung (RNNoise)", "“%s” on “%s” → noise suppression (RNNoise)"),
                           obs::text(f["name"]), name));
    }
  }
  l.sammlung = true;
}

void quellenEntfernen(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  if (eintraege.empty()) return;
  l.weg.insert(eintraege.begin(), eintraege.end());
  l.wegVon.push_back(l.job);
}

void geraetZusammen(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (const auto& e : eintraege) {
    auto p = e.find("::");
    if (p == std::string::npos) continue;
    auto z = geraetZusammenlegen(*s, e.substr(0, p), e.substr(p + 2));
    if (z.ok) l.sammlung = true;
    l.zeile(z.text);
  }
}

struct Art {
  std::string_view name;
  bool schliesst;  // touches OBS's files: close OBS and back up first
  Routine routine;
};

// Every change kind the checks emit, with what the engine does for it.
constexpr std::array<Art, 26> arten{{
    {"global", true, global},
    {"profil", true, profil},
    {"stoerer", false, stoerer},
    {"system_gamedvr", false, systemAendern},
    {"system_energieplan", false, systemAendern},
    {"win_hags", false, winNurIntern},
    {"win_usb_plan", false, winNurIntern},
    {"win_spielmodus", false, winNurIntern},
    {"win_energieplan", false, winNurIntern},
    {"win_usb_geraete", false, winNurIntern},
    {"win_schnellstart", false, winNurIntern},
    {"win_kamera_teilen", false, nichtVerfuegbar},
    {"abstuerze_erledigt", false, abstuerzeErledigt},
    {"obs_zurueck", true, nichtVerfuegbar},
    {"obs_installieren", true, nichtVerfuegbar},
    {"kamera_umbau", true, nurMitSammlung},
    {"dshow_ton_aus", true, dshowTonAus},
    {"netzquelle_aus", true, netzquelle},
    {"einstellung_aus", true, einstellungAus},
    {"filter_ersetzen", true, filterErsetzen},
    {"plugins_aktualisieren", true, nichtVerfuegbar},
    {"plugins_entfernen", true, nichtVerfuegbar},
    {"quellen_entfernen", true, quellenEntfernen},
    {"browser_auf_master", true, nurMitSammlung},
    {"geraet_zusammenlegen", true, geraetZusammen},
    {"stream_bitrate_json", true, streamBitrate},
}};

const Art* findeArt(std::string_view name) {
  for (const auto& a : arten)
    if (a.name == name) return &a;
  return nullptr;
}

std::string trim(std::string_view s) { return analyse::trimme(s); }

}  // namespace

std::function<Ergebnis<Untersuchung>(obs::OBS, analyse::RegelnZeiger)> untersuchung =
    analyse::Untersuche;

std::function<bool()> obsLaeuft = obs::ObsLaeuft;
std::function<Ergebnis<bool>()> obsSchliessen = obs::SchliesseOBS;

bool schliesstOBS(std::string_view art) {
  const Art* a = findeArt(art);
  return a ? a->schliesst : true;
}

std::vector<std::string_view> aenderungsArten() {
  std::vector<std::string_view> aus;
  for (const auto& a : arten) aus.push_back(a.name);
  return aus;
}

Json zuJson(const BehebenErgebnis& e) {
  return Json::objekt({{"sicherung", e.Sicherung},
                       {"schritte", Json(e.Schritte)},
                       {"vorher", e.Vorher},
                       {"nachher", e.Nachher},
                       {"behoben", e.Behoben}});
}

BehebenAntwort Behebe(const obs::OBS& obs, analyse::RegelnZeiger regeln, const std::vector<analyse::Wahl>& wahlen,
                      Melder melde) {
  if (!melde) melde = [](const std::string&, const std::string&) {};

  // 1. Examine again: the change orders exist only in this process.
  auto u = untersuchung(obs, regeln);
  if (!u) return {std::nullopt, u.error()};
  auto& befunde = u->first;
  analyse::Kontext& k = u->second;

  // 2.-3. Jobs in request order. Several findings may share an ID (one per
  // device): the ticks are matched against the entries of each of them.
  std::map<std::string, std::vector<const Befund*>> nachId;
  for (const auto& b : befunde) nachId[b.ID].push_back(&b);
  std::vector<Auftrag> jobs;
  for (const auto& w : wahlen) {
    auto it = nachId.find(w.ID);
    if (it == nachId.end()) continue;
    std::vector<Auftrag> kandidaten;
    for (const Befund* b : it->second) {
      if (!b->Behebbar) continue;
      Auftrag a{b, {}};
      for (const auto& id : w.Eintraege)
        if (std::any_of(b->Eintraege.begin(), b->Eintraege.end(), [&](const analyse::Eintrag& e) { return e.ID == id; }))
          a.eintraege.insert(id);
      kandidaten.push_back(std::move(a));
    }
    if (kandidaten.size() > 1) {
      // Of several findings, those the ticks do not reach stay untouched;
      // when the ticks reach none of them, the last one is taken.
      std::vector<Auftrag> erreicht;
      for (auto& a : kandidaten)
        if (a.b->Eintraege.empty() || !a.eintraege.empty()) erreicht.push_back(std::move(a));
      if (erreicht.empty()) erreicht.push_back(std::move(kandidaten.back()));
      kandidaten = std::move(erreicht);
    }
    for (auto& a : kandidaten) jobs.push_back(std::move(a));
  }
  if (jobs.empty()) return {std::nullopt, Fehler{T("Nichts ausgewählt.", "Nothing selected.")}};

  // 5.-6. Close OBS when any change touches its files.
  bool schliessen = false;
  for (const auto& j : jobs)
    for (const auto& a : j.b->Aenderungen) schliessen = schliessen || schliesstOBS(a.Art);
  bool erzwungen = false;
  if (schliessen) {
    if (obsLaeuft()) melde("laeuft", T("OBS wird geschlossen …", "Closing OBS …"));
    auto zu = obsSchliessen();
    if (!zu) {
      melde("fehler", zu.error().text);
      return {std::nullopt, zu.error()};
    }
    erzwungen = *zu;
    if (erzwungen) melde("warn", T("OBS reagierte nicht und wurde beendet", "OBS did not respond and was ended"));
    else melde("ok", T("OBS ist zu", "OBS is closed"));
  }

  // 7. OBS may have written its files while closing: read them again.
  if (!obs.SammlungPfad.empty())
    if (auto s = obs::LeseSammlung(obs.SammlungPfad)) k.Sammlung = std::move(*s);
  k.Profil.reset();
  if (!obs.ProfilPfad.empty())
    if (auto p = obs::LeseIni(obs.ProfilPfad)) k.Profil = std::move(*p);
  k.Global.reset();
  if (auto g = obs::LeseIni(obs.IniPfad)) k.Global = std::move(*g);

  // 8. Back up the whole configuration folder before the first change.
  std::string sicherung;
  if (schliessen) {
    melde("laeuft", T("Sicherung deines kompletten OBS-Ordners wird erstellt …", "Backing up your entire OBS folder …"));
    std::string grund = T("Vor dem Beheben: ", "Before fixing: ");
    for (std::size_t i = 0; i < jobs.size(); ++i) grund += (i ? " · " : "") + jobs[i].b->Titel;
    auto pfad = obs::ErstelleSicherung(obs, grund);
    if (!pfad) {
      melde("fehler", T("Sicherung fehlgeschlagen, es wurde nichts geändert", "Backup failed, nothing was changed"));
      return {std::nullopt, Fehler{T("Sicherung fehlgeschlagen, es wurde nichts geändert: ",
                                     "Backup failed, nothing was changed: ") +
                                   pfad.error().text}};
    }
    sicherung = *pfad;
    std::string text = T("Sicherung erstellt", "Backup created");
    std::error_code f;
    auto groesse = std::filesystem::file_size(zuPfad(sicherung), f);
    if (!f) text += fmt::sprintf(" (%.0f MB)", static_cast<double>(groesse) / 1'000'000.0);
    melde("ok", text);
  }

  // 9. The result, and the scores before and after.
  BehebenErgebnis erg;
  erg.Sicherung = sicherung;
  erg.Vorher = analyse::Punktzahl(befunde);
  std::set<const Befund*> erledigt;
  for (const auto& j : jobs)
    if (j.b->Eintraege.empty() || j.eintraege.size() == j.b->Eintraege.size()) erledigt.insert(j.b);
  std::vector<Befund> danach;
  for (const auto& b : befunde)
    if (!erledigt.contains(&b)) danach.push_back(b);
  erg.Nachher = analyse::Punktzahl(danach);
  erg.Behoben = static_cast<int>(jobs.size());

  // Every result line reaches the progress list exactly once.
  std::size_t cursor = 0;
  auto spiegel = [&] {
    for (; cursor < erg.Schritte.size(); ++cursor) {
      std::string_view z = erg.Schritte[cursor];
      if (z.starts_with("✗")) melde("fehler", trim(z.substr(std::string_view("✗").size())));
      else if (z.starts_with("✓")) melde("ok", trim(z.substr(std::string_view("✓").size())));
      else melde("ok", trim(z));
    }
  };
  auto antwort = [&](std::optional<Fehler> f) {
    spiegel();
    return BehebenAntwort{erg, std::move(f)};
  };

  if (erzwungen)
    erg.Schritte.push_back(T("OBS reagierte nicht auf „Schließen“ und wurde deshalb beendet. Falls OBS beim nächsten Start nach dem abgesicherten Modus fragt: „Normal starten“ wählen.",
                             "OBS did not respond to “Close” and was therefore ended. If OBS asks about safe mode on the next start, choose “Run normally”."));

  // 11. The jobs, each change order by its kind.
  Lauf l{k, erg, jobs};
  for (l.job = 0; l.job < jobs.size(); ++l.job) {
    spiegel();
    melde("laeuft", jobs[l.job].b->Titel + ellipse);
    for (const auto& a : jobs[l.job].b->Aenderungen)
      if (const Art* art = findeArt(a.Art)) art->routine(l, a, jobs[l.job].eintraege);
  }

  // 12. Audio inputs collected from the camera-audio fix.
  for (const auto& t : l.ton) {
    if (!l.s()) break;
    auto z = tonUeberWindows(*l.s(), t.kamera, t.geraet, t.bezeichnung);
    if (!z.ok) {
      jobs[t.job].ok = false;
      continue;
    }
    erg.Schritte.push_back(z.text);
    l.sammlung = true;
  }
  spiegel();

  // 14. All removals at once.
  if (!l.weg.empty() && l.s()) {
    for (auto& z : l.s()->Entferne(l.weg)) erg.Schritte.push_back(std::move(z));
    erg.Schritte.push_back(mehrzahl(static_cast<long long>(l.weg.size()), T("1 Quelle gelöscht", "1 source deleted"),
                                    T("%d Quellen gelöscht", "%d sources deleted")));
    l.sammlung = true;
  } else {
    for (auto j : l.wegVon) jobs[j].ok = false;
  }
  spiegel();

  // 17. Save: collection, then profile, then global settings. The first
  // failure ends the repair; the backup stays ready and nothing is recorded.
  if (l.sammlung || l.profil || l.global) {
    melde("laeuft", T("Änderungen werden gespeichert …", "Saving changes …"));
    if (l.sammlung && l.s())
      if (auto r = l.s()->Speichern(); !r)
        return antwort(Fehler{T("Szenensammlung konnte nicht gespeichert werden (Sicherung liegt bereit): ",
                                "The scene collection could not be saved (a backup is ready): ") +
                              r.error().text});
    if (l.profil && k.Profil)
      if (auto r = k.Profil->Speichern(); !r)
        return antwort(Fehler{T("Profil konnte nicht gespeichert werden (Sicherung liegt bereit): ",
                                "The profile could not be saved (a backup is ready): ") +
                              r.error().text});
    if (l.global && k.Global)
      if (auto r = k.Global->Speichern(); !r)
        return antwort(Fehler{T("OBS-Einstellungen konnten nicht gespeichert werden (Sicherung liegt bereit): ",
                                "The OBS settings could not be saved (a backup is ready): ") +
                              r.error().text});
    spiegel();
    melde("ok", T("Alles gespeichert", "Everything saved"));
  }

  // 18. Only findings whose every step succeeded count as fixed.
  std::vector<std::string> ids;
  for (const auto& j : jobs)
    if (j.ok) ids.push_back(j.b->ID);
  if (!ids.empty()) analyse::MerkeBehoben(ids);
  return antwort(std::nullopt);
}

}  // namespace quorva::reparatur
