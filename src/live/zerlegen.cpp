/*
 * Finds out what a scene costs by switching its parts off one at a time on a running OBS and
 * measuring the mean render time again. SzeneZerlegen refuses while OBS is broadcasting, brings
 * the wanted scene on program, measures the baseline and lets Zerleger walk the items, the filters
 * of costly ones and nested scenes; neustartSuchen then walks the same scene without switching
 * anything. A saving is the baseline minus the time with the part off, so the baseline must be
 * taken before the walk.
 */
#include "live/zerlegen.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "analyse/pruefungen_quellen.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "live/gemeinsam.h"
#include "live/ws.h"

namespace quorva::live {

using namespace std::chrono_literals;

namespace {

constexpr const char* trenner = " › ";

Json punkteJson(const std::vector<Kostenpunkt>& punkte) {
  Json l = Json::liste();
  for (auto& p : punkte) l.anhaengen(Json::objekt({{"pfad", p.Pfad}, {"art", p.Art}, {"ms", p.Ms}}));
  return l;
}

Ergebnis<Json> itemListe(obsWS& c, const std::string& szene, bool gruppe) {
  return c.Anfrage(gruppe ? "GetGroupSceneItemList" : "GetSceneItemList", Json::objekt({{"sceneName", szene}}));
}

bool istVerschachtelt(const Json& item) {
  return item["sourceType"].text() == "OBS_SOURCE_TYPE_SCENE" || item["isGroup"].wahr();
}

// Switches that must be undone on every way out, last first.
struct Rueckstellungen {
  // Holds what is switched off right now: an entry goes in right after switching off and comes out
  // after switching on. As an item is back on before its filters or content are measured, there is
  // at most one entry.
  std::vector<std::function<void()>> offen;
  ~Rueckstellungen() {
    for (auto it = offen.rbegin(); it != offen.rend(); ++it) (*it)();
  }
};

struct Zerleger {
  obsWS& c;
  const ZerlegFortschritt& fortschritt;
  double basis = 0;
  ZerlegungErgebnis& e;
  Rueckstellungen& rueck;

  void melde(const std::string& text) {
    if (fortschritt) fortschritt(text);
  }

  // Savings overlap. With a baseline of 6.0 ms, a nested scene whose absence gives 4.5 is listed
  // with 1.5, and an item inside it whose absence gives 5.0 is listed with 1.0 as well, so the
  // rows do not add up to the baseline.
  void gehe(const std::string& szene, const std::string& praefix, int tiefe, bool gruppe,
            std::set<std::string>& besucht) {
    auto liste = itemListe(c, szene, gruppe);
    if (!liste) return;
    for (const Json& item : (*liste)["sceneItems"].elemente()) {
      if (!item["sceneItemEnabled"].wahr()) continue;  // hidden items cost nothing
      const std::string& name = item["sourceName"].text();
      std::string pfad = praefix + name;
      melde(pfad);
      Json id = item["sceneItemId"];
      auto zeige = [this, szene, id](bool an) {
        (void)c.Anfrage("SetSceneItemEnabled",
                        Json::objekt({{"sceneName", szene}, {"sceneItemId", id}, {"sceneItemEnabled", an}}));
      };
      // Like every switch here, undone on whatever way the breakdown ends.
      zeige(false);
      rueck.offen.push_back([zeige] { zeige(true); });
      double ohne = messeRender(c);
      zeige(true);
      rueck.offen.pop_back();
      bool verschachtelt = istVerschachtelt(item);
      double ersparnis = basis - ohne;
      if (mindestens(ersparnis, 0.15))
        e.Punkte.push_back({pfad, verschachtelt ? "szene" : "quelle", runde2(ersparnis)});
      // Each further measurement takes at least 2.4 s, so filters and content are looked at only
      // above this higher threshold. An item that brings 5.0 ms down to 4.8 is listed with 0.2,
      // but the walk goes no deeper.
      if (!mindestens(ersparnis, 0.3)) continue;

      if (auto filter = c.Anfrage("GetSourceFilterList", Json::objekt({{"sourceName", name}}))) {
        for (const Json& f : (*filter)["filters"].elemente()) {
          if (!f["filterEnabled"].wahr()) continue;
          const std::string& fname = f["filterName"].text();
          melde(pfad + trenner + fname);
          auto schalte = [this, name, fname](bool an) {
            (void)c.Anfrage("SetSourceFilterEnabled",
                            Json::objekt({{"sourceName", name}, {"filterName", fname}, {"filterEnabled", an}}));
          };
          schalte(false);
          rueck.offen.push_back([schalte] { schalte(true); });
          double ohneFilter = messeRender(c);
          schalte(true);
          rueck.offen.pop_back();
          if (double s = basis - ohneFilter; mindestens(s, 0.15))
            e.Punkte.push_back({pfad + trenner + fname, "filter", runde2(s)});
        }
      }
      // Depth 0 is the measured scene, so items down to depth 2 are measured. The name goes in
      // before the descent; a scene or group met again elsewhere is measured itself but not walked
      // a second time.
      if (verschachtelt && tiefe < 2 && !besucht.count(name)) {
        besucht.insert(name);
        gehe(name, pfad + trenner, tiefe + 1, item["isGroup"].wahr(), besucht);
      }
    }
  }
};

}  // namespace

Json zuJson(const ZerlegungErgebnis& e) {
  return Json::objekt({{"szene", e.Szene},
                       {"basisMs", e.BasisMs},
                       {"budgetMs", e.BudgetMs},
                       {"punkte", punkteJson(e.Punkte)},
                       {"neustart", punkteJson(e.Neustart)},
                       {"dauer", e.Dauer}});
}

double messeRender(obsWS& c) {
  // Lets the switch just made settle before sampling. Failed requests leave both sum and count
  // alone, so four answers out of six give the mean of those four.
  uhr::schlafe(900ms);
  double summe = 0;
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    uhr::schlafe(250ms);
    if (auto r = c.Anfrage("GetStats")) {
      summe += (*r)["averageFrameRenderTime"].alsDouble();
      ++n;
    }
  }
  return n ? summe / n : 0;
}

void neustartSuchen(obsWS& c, const std::string& szene, const std::string& praefix, int tiefe, bool gruppe,
                    std::set<std::string>& besucht, std::vector<Kostenpunkt>& ergebnis) {
  auto liste = itemListe(c, szene, gruppe);
  if (!liste) return;
  for (const Json& item : (*liste)["sceneItems"].elemente()) {
    if (!item["sceneItemEnabled"].wahr()) continue;
    const std::string& name = item["sourceName"].text();
    std::string pfad = praefix + name;
    if (istVerschachtelt(item)) {
      // Goes to depth 3, one level deeper than gehe; this walk only reads settings and has no
      // measuring waits.
      if (tiefe < 3 && !besucht.count(name)) {
        besucht.insert(name);
        neustartSuchen(c, name, pfad + trenner, tiefe + 1, item["isGroup"].wahr(), besucht, ergebnis);
      }
      continue;
    }
    auto s = c.Anfrage("GetInputSettings", Json::objekt({{"inputName", name}}));
    if (!s) continue;
    const std::string& art = (*s)["inputKind"].text();
    const Json& einst = (*s)["inputSettings"];
    // The same table the examination's restart check uses.
    for (const analyse::NeustartOption& o : analyse::neustartOptionen)
      if (analyse::optionTrifft(o, art, einst)) ergebnis.push_back({pfad, T(o.TitelDe, o.TitelEn), 0});
  }
}

Ergebnis<ZerlegungErgebnis> SzeneZerlegen(const std::string& obsOrdner, const std::string& szene,
                                          const ZerlegFortschritt& fortschritt) {
  // Declared first so that it is destroyed last: the scene switch back further down still goes
  // through it.
  auto verbindung = verbindeLive(obsOrdner, maskeKeine);
  if (!verbindung) return std::unexpected(verbindung.error());
  obsWS& c = **verbindung;
  if (istLive(c))
    return fehler(T("Du bist gerade live. „Szene zerlegen“ schaltet Quellen kurz aus, das würden deine Zuschauer "
                    "sehen. Bitte nur, wenn du nicht streamst.",
                    "You are live right now. “Break down scene” briefly turns sources off, which your viewers would "
                    "see. Only use it when you are not streaming."));
  auto aktuell = c.Anfrage("GetCurrentProgramScene");
  if (!aktuell) return std::unexpected(aktuell.error());
  std::string vorher = (*aktuell)["currentProgramSceneName"].text();

  // Declared before the filter restores so that it runs after them.
  struct SzeneZurueck {
    obsWS& c;
    std::string szene;
    // Set only after the switch has succeeded, so a scene that was already on program or was not
    // found causes no switch back.
    bool aktiv = false;
    ~SzeneZurueck() {
      if (aktiv) (void)c.Anfrage("SetCurrentProgramScene", Json::objekt({{"sceneName", szene}}));
    }
  } zurueck{c, vorher};

  std::string messen = szene.empty() ? vorher : szene;
  if (!szene.empty() && szene != vorher) {
    if (!c.Anfrage("SetCurrentProgramScene", Json::objekt({{"sceneName", szene}})))
      return fehler(T("Szene nicht gefunden: ", "Scene not found: ") + szene);
    zurueck.aktiv = true;
    uhr::schlafe(1500ms);
  }

  Rueckstellungen rueck;
  ZerlegungErgebnis e{.Szene = messen};
  // The clock starts after the scene switch, so its 1.5 s are not part of Dauer; 37.9 s are
  // reported as 37.
  auto start = uhr::stetig();
  e.BudgetMs = leseBildtakt(c).budgetMs;
  if (fortschritt) fortschritt(T("Grundmessung …", "Baseline measurement …"));
  Zerleger z{c, fortschritt, messeRender(c), e, rueck};
  e.BasisMs = runde2(z.basis);
  std::set<std::string> besucht;
  z.gehe(messen, "", 0, false, besucht);
  // A set of its own: gehe has already filled besucht, and the nested scenes in it would be
  // skipped here.
  std::set<std::string> besuchtNeustart;
  neustartSuchen(c, messen, "", 0, false, besuchtNeustart, e.Neustart);
  // Stable, so rows with equal savings keep the order of the walk, a nested scene before its
  // content.
  std::stable_sort(e.Punkte.begin(), e.Punkte.end(),
                   [](const Kostenpunkt& a, const Kostenpunkt& b) { return a.Ms > b.Ms; });
  e.Dauer = std::chrono::duration_cast<std::chrono::seconds>(uhr::stetig() - start).count();
  return e;
}

}  // namespace quorva::live
