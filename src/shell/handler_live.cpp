// "/live-datei": the last sync recording, for the holder of its key only.
#include "basis/krypto.h"
#include "shell/handler.h"

namespace quorva::shell {

namespace {
std::string typNachName(const std::string& pfad) {
  if (pfad.ends_with(".mp4")) return "video/mp4";
  if (pfad.ends_with(".mkv")) return "video/x-matroska";
  if (pfad.ends_with(".mov")) return "video/quicktime";
  if (pfad.ends_with(".flv")) return "video/x-flv";
  if (pfad.ends_with(".ts")) return "video/mp2t";
  return "application/octet-stream";
}
}  // namespace

RohAntwort liveDatei(App& app, const Anfrage& a) {
  std::string schluessel, pfad;
  {
    std::lock_guard l(app.dateiMu);
    schluessel = app.dateiSchluessel;
    pfad = app.dateiPfad;
  }
  if (schluessel.empty() || !gleichKonstant(a.parameter("k"), schluessel))
    return {.status = 403, .koerper = "nein\n"};
  return {.status = 200, .typ = typNachName(pfad), .dateiPfad = pfad};
}

}  // namespace quorva::shell
