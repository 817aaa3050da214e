// Messages from obs-websocket as the client reads them: one text frame per
// piece ("\n--\n" between them). Hello feeds the login answer, answers (op 7)
// the request result, volume-meter events (op 5) the sound check's table.
#include "fuzz/gemeinsam.h"
#include "live/ton.h"
#include "live/ws.h"

using namespace quorva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  fuzz::sprache(n);
  fuzz::Eingabe e(d, n);
  std::vector<std::pair<std::string, live::messung>> tabelle;
  while (!e.rest.empty()) {
    auto m = live::leseNachricht(e.stueck());
    if (!m) continue;
    if (m->Op == 0) {
      const Json& auth = m->D["authentication"];
      if (auth.istObjekt()) (void)live::authAntwort("pw", auth["salt"].text(), auth["challenge"].text());
    } else if (m->Op == 7) {
      (void)live::antwortDaten(m->D["requestType"].text(), m->D);
    } else if (m->Op == 5 && m->D["eventType"].text() == "InputVolumeMeters") {
      live::pegelAufnehmen(m->D["eventData"], tabelle);
    }
  }
  for (const auto& q : live::pegelBewerten(tabelle)) (void)q;
  return 0;
}
