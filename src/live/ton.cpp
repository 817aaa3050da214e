/*
 * Grades the loudness of OBS's audio inputs, lists capture inputs with their sync offset, sets
 * that offset and makes a short recording. For loudness, level events reach a callback that
 * gathers peak, sum and clip count per input in a table, which is graded once the waiting time is
 * over. The callback and the waiting function share that table, hence its mutex and shared
 * ownership. The other functions are short request sequences, each on its own connection.
 */
#include "live/ton.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "basis/sprache.h"
#include "basis/uhr.h"
#include "live/gemeinsam.h"
#include "live/ws.h"

namespace quorva::live {

using namespace std::chrono_literals;

Json zuJson(const TonQuelle& q) {
  return Json::objekt({{"name", q.Name},
                       {"spitzeDb", q.SpitzeDB},
                       {"mittelDb", q.MittelDB},
                       {"clipping", q.Clipping},
                       {"stufe", q.Stufe},
                       {"text", q.Text}});
}

namespace {

// The event's shape: inputs, each with a name and channels of numbers.
bool gueltigesEreignis(const Json& d) {
  if (!d["inputs"].istListe()) return false;
  for (const Json& in : d["inputs"].elemente()) {
    if (!in.istObjekt() || !in["inputName"].istText()) return false;
    const Json& kanaele = in["inputLevelsMul"];
    // Missing level data is no error in the event; such an input or channel merely adds no peak.
    if (kanaele.istNull()) continue;
    if (!kanaele.istListe()) return false;
    for (const Json& k : kanaele.elemente()) {
      if (k.istNull()) continue;
      if (!k.istListe()) return false;
      for (const Json& v : k.elemente())
        if (!v.istZahl()) return false;
    }
  }
  return true;
}

}  // namespace

// Does no locking itself; TonCheck calls it with the table's mutex held.
void pegelAufnehmen(const Json& d, std::vector<std::pair<std::string, messung>>& tabelle) {
  // The event is checked as a whole first, so a malformed one changes nothing instead of being
  // half counted.
  if (!gueltigesEreignis(d)) return;
  for (const Json& in : d["inputs"].elemente()) {
    double spitze = 0;
    // In obs-websocket's meters the second number of a channel is its peak. Shorter channels are
    // passed over, and the loudest channel speaks for the input.
    for (const Json& k : in["inputLevelsMul"].elemente())
      if (k.groesse() > 1) spitze = std::max(spitze, k.elemente()[1].alsDouble());
    const std::string& name = in["inputName"].text();
    auto it = std::find_if(tabelle.begin(), tabelle.end(), [&](auto& e) { return e.first == name; });
    // insert returns the place of the new entry, so the iterator is valid even if the vector had
    // to move.
    if (it == tabelle.end()) it = tabelle.insert(tabelle.end(), {name, messung{}});
    messung& m = it->second;
    // Factor to decibels: 1.0 gives 0 dB, 0.5 about -6 and 0.1 gives -20. Silence has no logarithm
    // and is set to -100.
    double db = spitze > 0 ? 20 * std::log10(spitze) : -100;
    m.spitze = std::max(m.spitze, spitze);
    // Quieter events stay out of the mean, so pauses in speech do not pull it down.
    if (db > -60) {
      m.summe += db;
      ++m.n;
    }
    // -0.5 dB is a factor of about 0.944, so an event counts as clipped slightly before full
    // scale.
    if (db > -0.5) ++m.clip;
  }
}

std::vector<TonQuelle> pegelBewerten(const std::vector<std::pair<std::string, messung>>& tabelle) {
  std::vector<TonQuelle> aus;
  for (auto& [name, m] : tabelle) {
    // An input that never rose above -60 dB is left out. This also keeps the division and the
    // logarithm below away from zero.
    if (m.n <= 0) continue;
    TonQuelle q{.Name = name,
                .SpitzeDB = runde1(20 * std::log10(m.spitze)),
                .MittelDB = runde1(m.summe / m.n),
                .Clipping = m.clip};
    // One clipped event is enough, and it outranks the grades by peak.
    if (m.clip >= 1) {
      q.Stufe = "rot";
      q.Text = T("Übersteuert: Der Ton stößt an 0 dB an und verzerrt. Verstärkung (Gain) am Gerät oder in OBS senken, "
                 "oder einen Limiter-Filter bei -1 dB setzen.",
                 "Clipping: the audio hits 0 dB and distorts. Lower the gain on the device or in OBS, or add a Limiter "
                 "filter at -1 dB.");
    } else if (q.SpitzeDB > -3 + 1e-9) {
      // The peak is rounded to one decimal and the tiny margin absorbs floating-point error: -3.0
      // is still fine, -2.9 is yellow.
      q.Stufe = "gelb";
      q.Text = T("Sehr laut, knapp an der Grenze. Einen Limiter-Filter bei -1 dB setzen, damit laute Stellen nicht "
                 "verzerren.",
                 "Very loud, right at the limit. Add a Limiter filter at -1 dB so loud parts don't distort.");
    } else if (q.SpitzeDB < -30 - 1e-9) {
      // Likewise -30.0 is still fine and -30.1 is too quiet.
      q.Stufe = "gelb";
      q.Text = T("Sehr leise. Beim Sprechen sollte die Spitze etwa zwischen -20 und -6 dB liegen: Verstärkung erhöhen "
                 "oder einen Gain-Filter setzen.",
                 "Very quiet. When speaking, peaks should be around -20 to -6 dB: raise the gain or add a Gain filter.");
    } else {
      q.Stufe = "gut";
      q.Text = T("Pegel in Ordnung.", "Level is fine.");
    }
    aus.push_back(std::move(q));
  }
  std::stable_sort(aus.begin(), aus.end(), [](const TonQuelle& a, const TonQuelle& b) { return a.SpitzeDB > b.SpitzeDB; });
  return aus;
}

Ergebnis<std::vector<TonQuelle>> TonCheck(const std::string& obsOrdner, int sekunden) {
  struct Tabelle {
    std::mutex mu;
    std::vector<std::pair<std::string, messung>> werte;
  };
  // The callback holds its own reference, so a late event still finds a valid table.
  auto tabelle = std::make_shared<Tabelle>();
  auto c = verbindeLive(obsOrdner, maskePegel);
  if (!c) return std::unexpected(c.error());
  (*c)->setzePegel([tabelle](const Json& d) {
    std::lock_guard l(tabelle->mu);
    pegelAufnehmen(d, tabelle->werte);
  });
  uhr::schlafe(std::chrono::seconds(sekunden));
  std::vector<TonQuelle> aus;
  {
    // Released before the connection is closed, so a callback waiting for the lock can finish.
    std::lock_guard l(tabelle->mu);
    aus = pegelBewerten(tabelle->werte);
  }
  (*c)->Schliessen();
  return aus;
}

Ergebnis<std::string> SyncAufnahme(const std::string& obsOrdner, int sekunden) {
  auto c = verbindeLive(obsOrdner, maskeKeine);
  if (!c) return std::unexpected(c.error());
  obsWS& w = **c;
  // Asked first, because the StopRecord below must not end a recording the user started.
  if (auto st = w.Anfrage("GetRecordStatus"); st && (*st)["outputActive"].wahr())
    return fehler(T("OBS nimmt gerade schon auf. Bitte die Aufnahme erst beenden.",
                    "OBS is already recording. Please stop that recording first."));
  if (auto r = w.Anfrage("StartRecord"); !r) return std::unexpected(r.error());
  uhr::schlafe(std::chrono::seconds(sekunden));
  auto stopp = w.Anfrage("StopRecord");
  if (!stopp) return std::unexpected(stopp.error());
  std::string pfad = (*stopp)["outputPath"].text();
  uhr::schlafe(1500ms);  // OBS finishes the file
  return pfad;
}

Ergebnis<std::vector<Json>> Tonquellen(const std::string& obsOrdner) {
  auto c = verbindeLive(obsOrdner, maskeKeine);
  if (!c) return std::unexpected(c.error());
  obsWS& w = **c;
  auto liste = w.Anfrage("GetInputList");
  if (!liste) return std::unexpected(liste.error());
  std::vector<Json> aus;
  for (const Json& in : (*liste)["inputs"].elemente()) {
    const std::string& art = in["inputKind"].text();
    // Matching part of the name also accepts kinds with a suffix, such as wasapi_input_capture.
    // dshow_input counts because a video device can carry sound too.
    bool ton = art.find("wasapi_input") != std::string::npos || art.find("coreaudio_input") != std::string::npos ||
               art.find("pulse_input") != std::string::npos || art == "dshow_input";
    if (!ton) continue;
    const std::string& name = in["inputName"].text();
    long long versatz = 0;
    // An offset that cannot be read is shown as 0, and the input stays in the list.
    if (auto v = w.Anfrage("GetInputAudioSyncOffset", Json::objekt({{"inputName", name}})))
      versatz = (*v)["inputAudioSyncOffset"].alsInt();
    aus.push_back(Json::objekt({{"name", name}, {"art", art}, {"versatz", versatz}}));
  }
  return aus;
}

// The allowed range is checked by liveVersatz; here the value goes to OBS as given.
Ergebnis<> SetzeVersatz(const std::string& obsOrdner, const std::string& quelle, long long ms) {
  auto c = verbindeLive(obsOrdner, maskeKeine);
  if (!c) return std::unexpected(c.error());
  auto r = (*c)->Anfrage("SetInputAudioSyncOffset",
                         Json::objekt({{"inputName", quelle}, {"inputAudioSyncOffset", ms}}));
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace quorva::live
