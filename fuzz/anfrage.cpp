// A handed-in file as the server hands it to the view route: the "name"
// parameter (first piece), then the body, a log examined in memory or a backup
// zip unpacked into a temporary folder of the request. The same body is also
// read as the repair route's choice list.
#include "analyse/befund.h"
#include "fuzz/gemeinsam.h"
#include "shell/anfrage.h"
#include "shell/app.h"
#include "shell/routen.h"

using namespace quorva;
namespace fs = std::filesystem;

namespace {

shell::App& app() {
  static std::unique_ptr<shell::App> a = [] {
    fuzz::wurzel();
    auto neu = shell::NeueApp();
    if (!neu) fuzz::befund("no app: " + neu.error().text);
    return std::move(*neu);
  }();
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  shell::App& a = app();
  fuzz::Eingabe e(d, n);
  shell::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.pfad = "/api/ansehen-datei";
  anfrage.query.emplace("name", std::string(e.stueck()));
  anfrage.kopfzeilen.emplace("x-quorva", a.token);
  anfrage.kopfzeilen.emplace("x-sprache", n & 1 ? "en" : "de");
  anfrage.koerper = std::string(e.rest);
  (void)analyse::leseWahlen(e.rest);

  const shell::Route& r = shell::findeRoute(anfrage.pfad);
  shell::ApiAntwort antwort = shell::api(a, r.api, r.mitMu, anfrage);
  if (antwort.status != 200 && antwort.status != 400) fuzz::befund("status " + std::to_string(antwort.status));
  // Every answer is one JSON object: the result, or {"fehler": text}.
  auto j = leseJson(antwort.koerper);
  if (!j || !j->istObjekt()) fuzz::befund("answer is no JSON object: " + antwort.koerper.substr(0, 200));
  if (antwort.status == 400 && !(*j)["fehler"].istText()) fuzz::befund("error answer without a text");
  // The request's temporary folders are gone.
  std::error_code ec;
  for (const auto& p : fs::directory_iterator(fs::path(fuzz::wurzel()) / "tmp", ec))
    if (p.path().filename().string().starts_with("rirevedud-")) fuzz::befund("left behind: " + p.path().string());
  return 0;
}
