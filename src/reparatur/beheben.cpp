#include "reparatur/beheben.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "analyse/behoben.h"
#include "analyse/kamera_teilen.h"
#include "analyse/kontext.h"
#include "analyse/log.h"
#include "analyse/pruefungen_browser.h"
#include "analyse/pruefungen_quellen.h"
#include "analyse/punkte.h"
#include "analyse/uploadcheck.h"
#include "basis/bau.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "reparatur/kamera_umbau.h"
#include "reparatur/obs_neu.h"
#include "reparatur/plugins.h"
#include "reparatur/reparaturen.h"
#include "windows/abstuerze.h"
#include "windows/aenderungen.h"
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
  bool gewirkt = false;             // a step changed something or queued a change for later
  bool nichts = false;              // the "nothing to change" line was given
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
  // Repositories and plugin names for the one plugin job, each once, in the
  // order first asked, with the jobs that asked for it.
  std::vector<std::pair<std::string, std::set<std::size_t>>> repos, plugins;
  bool sammlung = false, profil = false, global = false;  // changed, to be saved

  Auftrag& aktuell() { return jobs[job]; }
  void zeile(std::string text) { zeileVon(job, std::move(text)); }
  void zeileVon(std::size_t j, std::string text) {
    if (text.starts_with("✗")) jobs[j].ok = false;
    else jobs[j].gewirkt = true;
    erg.Schritte.push_back(std::move(text));
  }
  // Something the user ticked is gone since the examination (renamed, deleted).
  void nichtGefunden(std::size_t j, const std::string& name) {
    zeileVon(j, fmt::sprintf(T("✗ „%s“ nicht gefunden", "✗ “%s” not found"), name));
  }
  // A step that would change nothing: said once per job, and the finding is
  // not recorded as fixed.
  void nichtsZuAendern() {
    if (aktuell().nichts) return;
    aktuell().nichts = true;
    zeile("✗ " + T("Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.",
                   "Nothing to change: the value has changed meanwhile or cannot be read."));
  }
  obs::Sammlung* s() { return k.Sammlung ? &*k.Sammlung : nullptr; }
  // The collection for a kind that edits it; without one, nothing to change.
  obs::Sammlung* sammlungFuer() {
    if (!s()) nichtsZuAendern();
    return s();
  }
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

void ini(Lauf& l, const Aenderung& a, std::optional<obs::Ini>& datei, bool& geaendert, std::string_view de,
         std::string_view en) {
  // The file could not be read again after OBS closed: nothing is set.
  if (!datei) return l.nichtsZuAendern();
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
  auto r = windows::MarkiereAbstuerzeErledigt(namen);
  if (!r) return l.zeile("✗ " + r.error().text);
  if (!r->empty()) l.zeile(std::move(*r));
  l.zeile(mehrzahl(static_cast<long long>(namen.size()), T("1 Absturz als erledigt markiert", "1 crash marked as done"),
                   T("%d Abstürze als erledigt markiert", "%d crashes marked as done")));
  // No report marked: the crashes are as they were, so nothing is fixed.
  if (namen.empty()) l.aktuell().ok = false;
}

// The OBS program itself: the installer link comes from the signed rules.
void obsNeu(Lauf& l, const Aenderung& a, const std::set<std::string>&) { l.zeile(obsInstallieren(a.Wert)); }
void obsAlt(Lauf& l, const Aenderung& a, const std::set<std::string>&) { l.zeile(obsZurueck(a.Wert)); }

// The journalled Windows settings of internal builds, planned from the
// examination's Windows facts: backups first, the journal only after the
// script reported success. OBS stays open.
void winEinstellung(Lauf& l, const Aenderung& a, const std::set<std::string>& eintraege) {
  if (!internAn()) return;
  for (auto& z : windows::WinRepariere(a.Art, eintraege, l.k, obs::sicherungsOrdner())) l.zeile(std::move(z));
}

// The direct PC fixes: no backup, no journal (Windows' own settings switch back).
void systemAendern(Lauf& l, const Aenderung& a, const std::set<std::string>&) {
  auto r = windows::SystemAendern(a.Art);
  if (!r) l.zeile("✗ " + r.error().text);
  else if (!r->empty()) l.zeile(std::move(*r));
}

// Journalled in every build: backups first, the script elevated, the
// journal only after the script reported success. OBS stays open.
void kameraTeilen(Lauf& l, const Aenderung&, const std::set<std::string>&) {
  for (auto& z : analyse::KameraTeilenBeheben(l.k, obs::sicherungsOrdner())) l.zeile(std::move(z));
}

// The rebuilds name their targets by the examination of the collection as it
// is now, after OBS closed; the canvas is the profile's, read again likewise.
void kameraUmbau(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s || eintraege.empty()) return;
  auto [breite, hoehe] = analyse::leinwand(l.k);
  auto r = KameraUmbau(*s, eintraege, analyse::kameraGroessen(l.k), breite, hoehe);
  for (auto& z : r.zeilen) l.zeile(std::move(z));
  if (r.geaendert) l.sammlung = true;
}

// The advanced output mode keeps the stream bitrate in streamEncoder.json
// beside the profile; only "bitrate" changes there.
void streamBitrate(Lauf& l, const Aenderung& a, const std::set<std::string>&) {
  long long wert = 0;
  if (a.Wert.empty() || a.Wert.size() > 9 || !std::all_of(a.Wert.begin(), a.Wert.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return l.nichtsZuAendern();
  wert = std::stoll(a.Wert);
  if (wert < 1000 || wert > 6000 || l.k.OBS.ProfilPfad.empty()) return l.nichtsZuAendern();
  auto r = analyse::setzeStreamBitrateJSON(l.k.OBS.ProfilPfad, wert);
  l.zeile(r ? *r : "✗ " + r.error().text);
}

void dshowTonAus(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.sammlungFuer();
  if (!s) return;
  std::set<std::string> offen;  // ticked video sources not met yet
  for (const auto& e : eintraege) {
    auto t = teile(e, 4);
    if (t[0] != "wasapi" || t.size() < 2) {
      offen.insert(e);
      continue;
    }
    t.resize(4);
    l.ton.push_back({t[1], t[2], t[3], l.job});
    l.aktuell().gewirkt = true;
  }
  for (Json* q : quellenVon(*s)) {
    const auto& name = obs::text((*q)["name"]);
    if (!eintraege.contains(name) || obs::text((*q)["id"]) != "dshow_input") continue;
    Json& einst = einstellungenAnlegen(*q);
    einst.setze("use_custom_audio_device", true);
    einst.setze("audio_device_id", "");
    offen.erase(name);
    l.zeile(fmt::sprintf(T("Ton von „%s“ abgeschaltet (Bild bleibt)", "Audio of “%s” turned off (picture stays)"), name));
    l.sammlung = true;
  }
  for (const auto& name : offen) l.nichtGefunden(l.job, name);
}

// An input address as the network-source check shows it: a query may hold a
// stream key, so it is cut off.
std::string kurzeAdresse(const std::string& eingabe) {
  auto frage = eingabe.find('?');
  return frage != std::string::npos && frage > 0 ? eingabe.substr(0, frage) + "?…" : eingabe;
}

void netzquelle(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.sammlungFuer();
  if (!s) return;
  for (const auto& e : eintraege) {
    auto z = netzquelleAus(*s, e);
    if (!z.ok) {
      l.nichtGefunden(l.job, kurzeAdresse(e));
      continue;
    }
    l.zeile(z.text);
    l.sammlung = true;
  }
}

void einstellungAus(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.sammlungFuer();
  if (!s) return;
  std::set<std::string> offen = eintraege;  // ticked options not met yet
  for (Json* q : quellenVon(*s)) {
    Json* einst = q->finde("settings");
    if (!einst || !einst->istObjekt()) continue;
    const std::string name = obs::text((*q)["name"]);
    for (const auto& o : analyse::neustartOptionen) {
      if (!eintraege.contains(name + "::" + std::string(o.Schluessel))) continue;
      einst->setze(o.Schluessel, false);
      offen.erase(name + "::" + std::string(o.Schluessel));
      l.zeile(fmt::sprintf("„%s“: %s → %s", name, T(o.TitelDe, o.TitelEn), T("aus", "off")));
      l.sammlung = true;
    }
  }
  for (const auto& e : offen) l.nichtGefunden(l.job, teile(e, 2)[0]);
}

void filterErsetzen(Lauf& l, const Aenderung& a, const std::set<std::string>& eintraege) {
  auto* s = l.sammlungFuer();
  if (!s) return;
  std::set<std::string> offen = eintraege;  // ticked sources whose filter was not met yet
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
      offen.erase(name);
      l.zeile(fmt::sprintf(T("„%s“ an „%s“ → Rauschunterdrückung (RNNoise)", "“%s” on “%s” → noise suppression (RNNoise)"),
                           obs::text(f["name"]), name));
      l.sammlung = true;
    }
  }
  for (const auto& name : offen) l.nichtGefunden(l.job, name);
}

// Collected for the one plugin job after all findings.
void sammle(Lauf& l, std::vector<std::pair<std::string, std::set<std::size_t>>>& liste, const std::string& was) {
  auto it = std::find_if(liste.begin(), liste.end(), [&](const auto& p) { return p.first == was; });
  if (it == liste.end()) it = liste.insert(liste.end(), {was, {}});
  it->second.insert(l.job);
  l.aktuell().gewirkt = true;
}

void pluginsAktualisieren(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  for (const auto& link : eintraege) {
    std::string repo = repoAusLink(link);
    if (repo.empty())
      l.zeile(fmt::sprintf(T("✗ „%s“ ist keine GitHub-Seite eines Plugins, es wurde nichts geändert",
                             "✗ “%s” is not a plugin's GitHub page, nothing was changed"),
                           link));
    else sammle(l, l.repos, repo);
  }
}

void pluginsEntfernen(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  for (const auto& name : eintraege) sammle(l, l.plugins, name);
}

void quellenEntfernen(Lauf& l, const Aenderung&, const std::set<std::string>& eintraege) {
  auto* s = l.sammlungFuer();
  if (!s) return;
  std::set<std::string> da;
  for (Json* q : quellenVon(*s)) da.insert(obs::text((*q)["name"]));
  for (const auto& name : eintraege) {
    if (!da.contains(name)) {
      l.nichtGefunden(l.job, name);
      continue;
    }
    l.weg.insert(name);
    l.aktuell().gewirkt = true;
  }
}

// The two source names a ticked entry stands for. A check that recorded the
// names of its entries is taken at its word: an entry it did not record, or
// recorded for two different pairs (a name holding "::"), is a "✗ " line and
// nothing is done for it. Without records the entry is split at its first "::".
bool zweiNamen(Lauf& l, const Aenderung& a, const std::string& e, std::string& erster, std::string& zweiter) {
  if (a.Namen.empty()) {
    auto p = e.find("::");
    if (p == std::string::npos) return false;
    erster = e.substr(0, p);
    zweiter = e.substr(p + 2);
    return true;
  }
  const auto* n = a.namenVon(e);
  if (!n || n->size() != 2) {
    l.zeile(fmt::sprintf(T("✗ „%s“ lässt sich keinen zwei Quellen eindeutig zuordnen, es wurde nichts geändert",
                           "✗ “%s” does not name two sources unambiguously, nothing was changed"),
                         e));
    return false;
  }
  erster = (*n)[0];
  zweiter = (*n)[1];
  return true;
}

void geraetZusammen(Lauf& l, const Aenderung& a, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (const auto& e : eintraege) {
    std::string weg, behalte;
    if (!zweiNamen(l, a, e, weg, behalte)) continue;
    auto z = geraetZusammenlegen(*s, weg, behalte);
    if (z.ok) l.sammlung = true;
    l.zeile(z.text);
  }
}

void browserAufMaster(Lauf& l, const Aenderung& a, const std::set<std::string>& eintraege) {
  auto* s = l.s();
  if (!s) return;
  for (const auto& e : eintraege) {
    std::string show, master;
    if (!zweiNamen(l, a, e, show, master)) continue;
    auto z = analyse::browserAufMaster(*s, show, master);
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
    {"win_hags", false, winEinstellung},
    {"win_usb_plan", false, winEinstellung},
    {"win_spielmodus", false, winEinstellung},
    {"win_energieplan", false, winEinstellung},
    {"win_usb_geraete", false, winEinstellung},
    {"win_schnellstart", false, winEinstellung},
    {"win_kamera_teilen", false, kameraTeilen},
    {"abstuerze_erledigt", false, abstuerzeErledigt},
    {"obs_zurueck", true, obsAlt},
    {"obs_installieren", true, obsNeu},
    {"kamera_umbau", true, kameraUmbau},
    {"dshow_ton_aus", true, dshowTonAus},
    {"netzquelle_aus", true, netzquelle},
    {"einstellung_aus", true, einstellungAus},
    {"filter_ersetzen", true, filterErsetzen},
    {"plugins_aktualisieren", true, pluginsAktualisieren},
    {"plugins_entfernen", true, pluginsEntfernen},
    {"quellen_entfernen", true, quellenEntfernen},
    {"browser_auf_master", true, browserAufMaster},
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
  // A switch of the power plan runs before a change inside the active plan.
  std::vector<const Befund*> jobBefunde;
  for (const auto& j : jobs) jobBefunde.push_back(j.b);
  std::vector<Auftrag> geordnet;
  for (std::size_t i : windows::winReihenfolge(jobBefunde)) geordnet.push_back(std::move(jobs[i]));
  jobs = std::move(geordnet);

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
    // Nothing ticked is there any more, a kind that does nothing, no change
    // orders at all: the job changed nothing and must not count as fixed.
    if (!jobs[l.job].gewirkt && jobs[l.job].ok) l.nichtsZuAendern();
  }

  // 12. Audio inputs collected from the camera-audio fix.
  for (const auto& t : l.ton) {
    if (!l.s()) break;
    auto z = tonUeberWindows(*l.s(), t.kamera, t.geraet, t.bezeichnung);
    if (!z.ok) {
      l.nichtGefunden(t.job, t.kamera);
      continue;
    }
    l.zeileVon(t.job, z.text);
    l.sammlung = true;
  }
  spiegel();

  // 14. All removals at once.
  if (!l.weg.empty() && l.s()) {
    for (auto& z : l.s()->Entferne(l.weg)) erg.Schritte.push_back(std::move(z));
    erg.Schritte.push_back(mehrzahl(static_cast<long long>(l.weg.size()), T("1 Quelle gelöscht", "1 source deleted"),
                                    T("%d Quellen gelöscht", "%d sources deleted")));
    l.sammlung = true;
  }
  spiegel();

  // 15. One plugin job for everything collected. Its lines come one per
  // repository, then one per name, then the backup folder when anything was
  // put there; each is charged to the findings that asked for it.
  if (!l.repos.empty() || !l.plugins.empty()) {
    melde("laeuft", T("Plugins werden geladen und installiert (Windows fragt nach Adminrechten) …",
                      "Downloading and installing plugins (Windows asks for admin rights) …"));
    std::vector<std::string> repos, namen;
    std::vector<const std::set<std::size_t>*> fuer;
    for (const auto& [r, js] : l.repos) repos.push_back(r), fuer.push_back(&js);
    for (const auto& [n, js] : l.plugins) namen.push_back(n), fuer.push_back(&js);
    auto r = AktualisierePlugins(obs, repos, namen);
    if (!r) {
      std::set<std::size_t> alle;
      for (const auto* js : fuer) alle.insert(js->begin(), js->end());
      for (std::size_t j : alle) jobs[j].ok = false;
      erg.Schritte.push_back("✗ Plugins: " + r.error().text);
    } else {
      for (std::size_t i = 0; i < r->size(); ++i) {
        std::string& z = (*r)[i];
        if (i < fuer.size()) {
          for (std::size_t j : *fuer[i])
            if (z.starts_with("✗")) jobs[j].ok = false;
        }
        erg.Schritte.push_back(std::move(z));
      }
      // A result with fewer lines than asked for leaves those unanswered.
      for (std::size_t i = r->size(); i < fuer.size(); ++i)
        for (std::size_t j : *fuer[i]) jobs[j].ok = false;
    }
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

  // 18. Only findings whose every step succeeded count as fixed. Several
  // findings may share an ID (one per device): the ID is stamped only when
  // all of them were fixed, else each fixed one by its own key, so that the
  // others do not wait for an OBS restart they do not need.
  std::map<const Befund*, bool> gelungen;
  for (const auto& j : jobs) {
    auto [it, neu] = gelungen.try_emplace(j.b, j.ok);
    if (!neu) it->second = it->second && j.ok;
  }
  std::vector<std::string> ids;
  std::set<std::string> gestempelt;
  for (const auto& j : jobs) {
    if (!gelungen[j.b]) continue;
    bool alle = true;
    for (const Befund* b : nachId[j.b->ID])
      if (b->Stufe != "gut" && !(gelungen.contains(b) && gelungen[b])) alle = false;
    std::string schluessel = alle ? j.b->ID : analyse::behobenSchluessel(*j.b);
    if (!schluessel.empty() && gestempelt.insert(schluessel).second) ids.push_back(std::move(schluessel));
  }
  if (!ids.empty()) analyse::MerkeBehoben(ids);
  return antwort(std::nullopt);
}

}  // namespace quorva::reparatur
