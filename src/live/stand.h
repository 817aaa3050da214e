#pragma once
// Live status, the render-load test with its verdict, and the cost of every
// scene. Each opens its own connection and closes it on every way out.
#include <functional>
#include <string>
#include <vector>

#include "analyse/befund.h"
#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

struct LiveStatus {
  bool Bereit = false;
  std::string Grund;  // "ws-aus", "obs-zu", "fehler" or ""
  std::string Text;
  bool Streamt = false, Nimmt = false;
  std::string Szene;
  double FPSZiel = 0;
};
Json zuJson(const LiveStatus& s);

struct LeistungErgebnis {
  int Sekunden = 0;
  double FPSZiel = 0, BudgetMs = 0;
  std::vector<double> RenderMs;
  double RenderMax = 0, RenderMittel = 0, FPSMin = 0, RenderVerloren = 0, OutputVerloren = 0, CPU = 0;
  std::vector<analyse::Befund> Befunde;
};
Json zuJson(const LeistungErgebnis& e);

struct SzenenKosten {
  std::string Name;
  double Ms = 0;
  int Quellen = 0, Browser = 0, Filter = 0, Kameras = 0, Ruckler = 0;
};
struct SzenenErgebnis {
  double BudgetMs = 0;
  std::vector<SzenenKosten> Szenen;
  std::string Hinweis;
};
Json zuJson(const SzenenErgebnis& e);

// Never fails: without a connection Bereit is false and Grund/Text say why.
LiveStatus LiveStand(const std::string& obsOrdner);

// Samples OBS's render time once a second for `sekunden` (at least 1) seconds.
Ergebnis<LeistungErgebnis> Leistungstest(const std::string& obsOrdner, int sekunden);
// The render finding ("live_render") and, when the encoder drops frames, "live_encoder".
std::vector<analyse::Befund> leistungBewerten(const LeistungErgebnis& e);

// Switches through the scenes (at most 40, separators and blank names left
// out) and measures each; the program scene is restored on every way out.
using SzenenFortschritt = std::function<void(int index, int anzahl, const std::string& name)>;
Ergebnis<SzenenErgebnis> SzenenMessen(const std::string& obsOrdner, const SzenenFortschritt& fortschritt = {});

}  // namespace quorva::live
