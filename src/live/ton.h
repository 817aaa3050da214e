#pragma once
// OBS's audio, live: a level check over the volume meters, a short test
// recording for the sync test, the audio inputs with their sync offsets, and
// setting one offset. Each opens its own connection and closes it on every way out.
#include <string>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

struct TonQuelle {
  std::string Name;
  double SpitzeDB = 0, MittelDB = 0;
  int Clipping = 0;
  std::string Stufe;  // "rot", "gelb", "gut"
  std::string Text;
};
Json zuJson(const TonQuelle& q);

// The running values of one input during the level check.
struct messung {
  double spitze = 0;  // highest linear peak
  double summe = 0;   // sum of the dB values above -60 dB
  int n = 0;
  int clip = 0;       // values above -0.5 dB
};

// Adds one "InputVolumeMeters" event's "eventData" to the table (at most one
// value per input); an event that cannot be decoded changes nothing.
void pegelAufnehmen(const Json& eventData, std::vector<std::pair<std::string, messung>>& tabelle);
// Rates every input that carried signal, loudest peak first.
std::vector<TonQuelle> pegelBewerten(const std::vector<std::pair<std::string, messung>>& tabelle);

// Listens to the volume meters for `sekunden` seconds and rates every input.
Ergebnis<std::vector<TonQuelle>> TonCheck(const std::string& obsOrdner, int sekunden);
// Records for `sekunden` seconds; the path of the recorded file.
Ergebnis<std::string> SyncAufnahme(const std::string& obsOrdner, int sekunden);
// Audio inputs ({"name", "art", "versatz"}) in OBS's order.
Ergebnis<std::vector<Json>> Tonquellen(const std::string& obsOrdner);
// Sets one input's sync offset in milliseconds.
Ergebnis<> SetzeVersatz(const std::string& obsOrdner, const std::string& quelle, long long ms);

}  // namespace quorva::live
