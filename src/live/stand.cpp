/*
 * Reads the live state of a running OBS over its websocket and judges how heavy its rendering is,
 * overall and scene by scene. The two measurements poll OBS's statistics with sleeps in between,
 * so they block for seconds. Skipped frames are running totals, so losses come from the difference
 * between two readings, while render times are averaged over samples. The status query turns
 * connection errors into a reason for the user; the measurements return them as errors. Measuring
 * scenes changes what OBS shows, so it refuses to run during a stream and puts the former scene
 * back.
 */
#include "live/stand.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "analyse/log.h"
#include "live/gemeinsam.h"
#include "live/ws.h"

namespace quorva::live {

using namespace std::chrono_literals;

Json zuJson(const LiveStatus& s) {
  return Json::objekt({{"bereit", s.Bereit},
                       {"grund", s.Grund},
                       {"text", s.Text},
                       {"streamt", s.Streamt},
                       {"nimmt", s.Nimmt},
                       {"szene", s.Szene},
                       {"fpsZiel", s.FPSZiel}});
}

Json zuJson(const LeistungErgebnis& e) {
  // The list holds rounded samples, whereas renderMax is taken from the unrounded ones, so it can
  // differ slightly from the largest entry.
  Json ms = Json::liste();
  for (double v : e.RenderMs) ms.anhaengen(v);
  return Json::objekt({{"sekunden", e.Sekunden},
                       {"fpsZiel", e.FPSZiel},
                       {"budgetMs", e.BudgetMs},
                       {"renderMs", ms},
                       {"renderMax", e.RenderMax},
                       {"renderMittel", e.RenderMittel},
                       {"fpsMin", e.FPSMin},
                       {"renderVerloren", e.RenderVerloren},
                       {"outputVerloren", e.OutputVerloren},
                       {"cpu", e.CPU},
                       {"befunde", analyse::zuJson(e.Befunde)}});
}

Json zuJson(const SzenenErgebnis& e) {
  Json szenen = Json::liste();
  for (auto& s : e.Szenen)
    szenen.anhaengen(Json::objekt({{"name", s.Name},
                                   {"ms", s.Ms},
                                   {"quellen", s.Quellen},
                                   {"browser", s.Browser},
                                   {"filter", s.Filter},
                                   {"kameras", s.Kameras},
                                   {"ruckler", s.Ruckler}}));
  return Json::objekt({{"budgetMs", e.BudgetMs}, {"szenen", szenen}, {"hinweis", e.Hinweis}});
}

LiveStatus LiveStand(const std::string& obsOrdner) {
  LiveStatus s;
  auto c = Verbinde(obsOrdner, maskeKeine);
  if (!c) {
    // Two causes the user can act on get their own code and message; any other error keeps its
    // text under "fehler". Bereit stays false in each case.
    if (istWsAus(c.error())) {
      s.Grund = "ws-aus";
      s.Text = T("Die Fernsteuerung von OBS (obs-websocket) ist aus. Der OBS Quorva kann sie für dich einschalten, "
                 "dafür wird OBS kurz neu gestartet.",
                 "OBS remote control (obs-websocket) is off. OBS Quorva can turn it on for you; OBS restarts briefly "
                 "for that.");
    } else if (istObsZu(c.error())) {
      s.Grund = "obs-zu";
      s.Text = T("OBS läuft nicht. Starte OBS, dann kann der Live-Test messen.",
                 "OBS is not running. Start OBS so the live test can measure.");
    } else {
      s.Grund = "fehler";
      s.Text = c.error().text;
    }
    return s;
  }
  obsWS& w = **c;
  // Each of these queries may fail by itself. Its field then keeps the default and the status
  // still counts as ready, since Bereit only says that the connection stands.
  if (auto r = w.Anfrage("GetStreamStatus")) s.Streamt = (*r)["outputActive"].wahr();
  if (auto r = w.Anfrage("GetRecordStatus")) s.Nimmt = (*r)["outputActive"].wahr();
  if (auto r = w.Anfrage("GetCurrentProgramScene")) s.Szene = (*r)["currentProgramSceneName"].text();
  s.FPSZiel = leseBildtakt(w).fps;
  s.Bereit = true;
  return s;
}

// Takes one baseline reading and then one per second. A single failed reading ends the test with
// its error, so a returned result covers the full duration.
Ergebnis<LeistungErgebnis> Leistungstest(const std::string& obsOrdner, int sekunden) {
  auto c = verbindeLive(obsOrdner, maskeKeine);
  if (!c) return std::unexpected(c.error());
  obsWS& w = **c;
  LeistungErgebnis e;
  // Also the divisor of the averages below, so 0 or a negative duration becomes one sample.
  e.Sekunden = std::max(1, sekunden);
  // Starts far above real frame rates so that the first sample replaces it.
  e.FPSMin = 1e9;
  Bildtakt takt = leseBildtakt(w);
  e.FPSZiel = takt.fps;
  e.BudgetMs = takt.budgetMs;

  auto anfang = w.Anfrage("GetStats");
  if (!anfang) return std::unexpected(anfang.error());
  // start stays fixed as the baseline for the totals, while letzte moves on with each sample and
  // ends as the final reading.
  obsStats start = leseStats(*anfang), letzte = start;
  double renderSumme = 0, cpuSumme = 0;
  for (int i = 0; i < e.Sekunden; ++i) {
    // Sleeping first puts a full second between the baseline and the first sample.
    uhr::schlafe(1s);
    auto r = w.Anfrage("GetStats");
    if (!r) return std::unexpected(r.error());
    letzte = leseStats(*r);
    e.RenderMs.push_back(runde2(letzte.Render));
    e.RenderMax = std::max(e.RenderMax, letzte.Render);
    e.FPSMin = std::min(e.FPSMin, letzte.FPS);
    renderSumme += letzte.Render;
    cpuSumme += letzte.CPU;
  }
  e.RenderMittel = renderSumme / e.Sekunden;
  e.CPU = cpuSumme / e.Sekunden;
  // Share of frames lost during the test, in percent: if the total grows from 3600 to 5400 and the
  // skipped count from 10 to 19, that is 9 / 1800 * 100 = 0.5. Without new frames the loss stays 0
  // and nothing is divided by zero.
  if (double d = letzte.RenderTotal - start.RenderTotal; d > 0)
    e.RenderVerloren = (letzte.RenderSkipped - start.RenderSkipped) / d * 100;
  if (double d = letzte.OutputTotal - start.OutputTotal; d > 0)
    e.OutputVerloren = (letzte.OutputSkipped - start.OutputSkipped) / d * 100;
  // Has to come last, as the verdict reads the averages and losses set above.
  e.Befunde = leistungBewerten(e);
  return e;
}

std::vector<analyse::Befund> leistungBewerten(const LeistungErgebnis& e) {
  // Mean render time as a share of the time one frame has: 12 ms of a 16 ms budget gives 75. A
  // budget of 0 counts as no load, so only lost frames can then lead to red.
  double last = e.BudgetMs > 0 ? e.RenderMittel / e.BudgetMs * 100 : 0;
  std::string mittel = fmt::format("{:.2f}", e.RenderMittel), spitze = fmt::format("{:.2f}", e.RenderMax),
              budget = fmt::format("{:.1f}", e.BudgetMs), auslastung = fmt::format("{:.0f}", last);
  // The whole sentence is chosen by language because the German one passes its decimals through
  // dezimal first. auslastung has no decimals and needs no such step.
  std::string satz =
      aktuelleSprache() == "de"
          ? fmt::format("OBS braucht im Schnitt {} ms pro Bild (Spitze {} ms). Bei {} Bildern pro Sekunde stehen {} ms "
                        "zur Verfügung, also {} % ausgelastet.",
                        dezimal(mittel), dezimal(spitze), analyse::bildrate(e.FPSZiel), dezimal(budget), auslastung)
          : fmt::format("OBS needs {} ms per frame on average (peak {} ms). At {} frames per second there are {} ms "
                        "available, so {}% used.",
                        mittel, spitze, analyse::bildrate(e.FPSZiel), budget, auslastung);

  std::vector<analyse::Befund> aus;
  analyse::Befund r{.ID = "live_render", .Bereich = analyse::bBild()};
  // One sign is enough for red: 30 % load with 1 % of frames lost is still red, because frames are
  // already missing.
  if (mindestens(e.RenderVerloren, 0.5) || mindestens(last, 80)) {
    r.Stufe = "rot";
    r.Titel = T("OBS kommt beim Zeichnen nicht hinterher", "OBS can't keep up rendering");
    // The text is picked by T at run time, so fmt cannot check it while compiling and needs
    // fmt::runtime.
    r.Was = satz + " " +
            fmt::format(fmt::runtime(T("Verloren: {} der Bilder.", "Lost: {} of frames.")),
                        analyse::prozent(e.RenderVerloren));
    r.Warum = T("Jedes Bild, das nicht in seinem Zeitfenster fertig wird, fällt aus. Der Stream ruckelt dann, egal "
                "wie gut das Internet ist.",
                "Every frame that is not finished within its time window is skipped. The stream then stutters, no "
                "matter how good the internet is.");
    r.Loesung = T("Mit „Szenen messen“ die teuerste Szene finden. Typische Ursachen: viele Browserquellen, Weichzeichner- "
                  "oder Chroma-Key-Filter, Kameras in 4K, ein Spiel ohne Bildraten-Begrenzung.",
                  "Use “Measure scenes” to find the costliest scene. Typical causes: many browser sources, blur or "
                  "chroma-key filters, 4K cameras, a game without a frame-rate cap.");
  } else if (mindestens(last, 50)) {
    r.Stufe = "gelb";
    r.Titel = T("OBS ist beim Zeichnen gut ausgelastet", "OBS rendering is fairly busy");
    r.Was = satz;
    r.Warum = T("Es läuft noch, aber es bleibt wenig Luft: Ein anspruchsvolles Spiel oder eine schwere Szene kann es "
                "kippen lassen.",
                "It still works, but little headroom is left: a demanding game or a heavy scene can tip it over.");
  } else {
    r.Stufe = "gut";
    r.Titel = T("OBS zeichnet entspannt", "OBS renders comfortably");
    r.Was = satz;
  }
  // The render finding is added whatever its grade, so the list is never empty and this entry
  // comes first.
  aus.push_back(std::move(r));
  // Judged apart from rendering, so it can follow a good render verdict: drawing may be quick
  // while the encoder lags.
  if (mindestens(e.OutputVerloren, 0.2)) {
    analyse::Befund enc{.ID = "live_encoder", .Bereich = analyse::bAufnahme(), .Stufe = "gelb"};
    enc.Titel = T("Encoder verliert gerade Bilder", "Encoder is dropping frames right now");
    enc.Was = fmt::format(fmt::runtime(T("{} der Bilder wurden beim Kodieren übersprungen.",
                                         "{} of frames were skipped during encoding.")),
                          analyse::prozent(e.OutputVerloren));
    enc.Warum = T("Der Encoder, meist die Grafikkarte, wird mit Stream oder Aufnahme nicht rechtzeitig fertig.",
                  "The encoder, usually the graphics card, does not finish the stream or recording in time.");
    enc.Loesung = T("Ein schnelleres Preset wählen, Multipass ausschalten und keine zweite Aufnahme mit eigenem Encoder "
                    "laufen lassen.",
                    "Choose a faster preset, turn Multipass off and do not run a second recording with its own "
                    "encoder.");
    aus.push_back(std::move(enc));
  }
  return aus;
}

Ergebnis<SzenenErgebnis> SzenenMessen(const std::string& obsOrdner, const SzenenFortschritt& fortschritt) {
  auto c = verbindeLive(obsOrdner, maskeKeine);
  if (!c) return std::unexpected(c.error());
  obsWS& w = **c;
  // Asked before anything is switched, since viewers would otherwise see the scenes pass by.
  if (istLive(w))
    return fehler(T("Du bist gerade live. „Szenen messen“ schaltet durch alle Szenen, das geht nur, wenn du nicht "
                    "streamst.",
                    "You are live right now. “Measure scenes” switches through all scenes, which only works when you "
                    "are not streaming."));
  auto liste = w.Anfrage("GetSceneList");
  if (!liste) return std::unexpected(liste.error());
  // Must be read before the first switch, because it is the scene to return to.
  std::string vorher = (*liste)["currentProgramSceneName"].text();
  SzenenErgebnis e;
  e.BudgetMs = leseBildtakt(w).budgetMs;

  std::vector<std::string> namen;
  const auto& szenen = (*liste)["scenes"].elemente();
  // Walked from the back, because obs-websocket lists the bottom scene of the OBS window first.
  for (auto it = szenen.rbegin(); it != szenen.rend(); ++it) {
    const std::string& n = (*it)["sceneName"].text();
    // Skipped before the cap below, so separators use up none of the 40 places.
    if (n.starts_with("────") || istLeerName(n)) continue;
    namen.push_back(n);
  }
  // Bounds the run: the pauses alone take 3 seconds per scene, so 40 scenes need about two
  // minutes.
  if (namen.size() > 40) {
    namen.resize(40);
    e.Hinweis = T("Gemessen wurden die ersten 40 Szenen.", "The first 40 scenes were measured.");
  }

  // From here on the scene that was current is set again on every way out.
  struct Zurueck {
    // Only references are held. The connection and vorher are declared earlier in the function and
    // so destroyed later, which keeps both usable when the destructor runs.
    obsWS& w;
    const std::string& szene;
    // A destructor has no way to return an error, so the result is dropped.
    ~Zurueck() { (void)w.Anfrage("SetCurrentProgramScene", Json::objekt({{"sceneName", szene}})); }
  } zurueck{w, vorher};

  const int anzahl = static_cast<int>(namen.size());
  for (int k = 0; k < anzahl; ++k) {
    const std::string& name = namen[k];
    if (fortschritt) fortschritt(k, anzahl, name);
    // Read before the switch, so that frames lost through the switching itself count towards
    // Ruckler.
    obsStats start = statsOderNull(w);
    // A scene that cannot be shown is left out of the result and the run goes on with the next.
    if (!w.Anfrage("SetCurrentProgramScene", Json::objekt({{"sceneName", name}}))) continue;
    // Keeps the transition and the start of sources out of the render samples below.
    uhr::schlafe(1500ms);
    obsStats nach = statsOderNull(w);
    SzenenKosten s{.Name = name};
    double ruckler = nach.RenderSkipped - start.RenderSkipped;
    // Totals of 120 before and 127 after give 7; a difference below 1, also a negative one, gives
    // 0.
    s.Ruckler = ruckler >= 1 ? static_cast<int>(ruckler) : 0;
    // Three samples half a second apart soften a single outlier: 4, 5 and 9 ms give 6.
    double summe = 0;
    for (int i = 0; i < 3; ++i) {
      uhr::schlafe(500ms);
      summe += statsOderNull(w).Render;
    }
    s.Ms = runde2(summe / 3);
    // Counts only the items this one list returns; groups and nested scenes are not opened. If the
    // query fails, the counts stay 0 and the measured time is kept.
    if (auto items = w.Anfrage("GetSceneItemList", Json::objekt({{"sceneName", name}}))) {
      for (const Json& item : (*items)["sceneItems"].elemente()) {
        ++s.Quellen;
        const std::string& art = item["inputKind"].text();
        if (art == "browser_source") ++s.Browser;
        // Video capture has a different kind name per platform: DirectShow on Windows,
        // AVFoundation on macOS, V4L2 on Linux.
        if (art == "dshow_input" || art == "av_capture_input" || art == "v4l2_input") ++s.Kameras;
        // One more request per item. A source placed twice in the scene adds its filters twice.
        if (auto f = w.Anfrage("GetSourceFilterList", Json::objekt({{"sourceName", item["sourceName"].text()}})))
          s.Filter += static_cast<int>((*f)["filters"].elemente().size());
      }
    }
    e.Szenen.push_back(std::move(s));
  }
  // Costliest scene first; the stable sort keeps scenes of equal rounded cost in the order they
  // were measured.
  std::stable_sort(e.Szenen.begin(), e.Szenen.end(),
                   [](const SzenenKosten& a, const SzenenKosten& b) { return a.Ms > b.Ms; });
  return e;
}

}  // namespace quorva::live
