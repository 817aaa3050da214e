// The examination and the read-only views of a handed-in log or backup.
#include <filesystem>

#include <re2/re2.h>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "analyse/punkte.h"
#include "analyse/setup.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/prozess.h"
#include "obs/sicherung.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"
#include "shell/handler.h"
#include "shell/verlauf.h"

namespace quorva::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxDatei = 629145600;  // 600 MiB

// A fresh folder "rirevedud-<random>" in the system's temporary folder,
// removed with all its content when the object goes.
struct TempOrdner {
  // Stays empty until a folder has really been created, so an object whose creation failed removes
  // nothing. The removal takes an error_code because an exception must not leave a destructor.
  std::string pfad;
  ~TempOrdner() {
    if (pfad.empty()) return;
    std::error_code ec;
    fs::remove_all(zuPfad(pfad), ec);
  }
};

Ergebnis<> neuerTempOrdner(TempOrdner& t) {
  for (int versuch = 0; versuch < 10; ++versuch) {
    auto zufall = zufallsHex(8);
    if (!zufall) return std::unexpected(zufall.error());
    std::string p = pfadText(zuPfad(plattform::tempOrdner()) / zuPfad("rirevedud-" + *zufall));
    std::error_code ec;
    // For a directory that exists already, create_directory returns false without an error, so the
    // loop goes on to another random name, as it does for file_exists. Any other error, such as a
    // missing parent folder, would repeat itself and ends the attempt at once.
    if (fs::create_directory(zuPfad(p), ec)) {
      fs::permissions(zuPfad(p), fs::perms::owner_all, fs::perm_options::replace, ec);
      // From here on the caller's object owns the folder and removes it.
      t.pfad = p;
      return {};
    }
    if (ec && ec != std::errc::file_exists) return fehler("mkdir " + p + ": " + ec.message());
  }
  return fehler("mkdir: " + plattform::tempOrdner() + ": no unused name");
}

// The file-name part as a path library would give it: trailing separators
// dropped, "." for nothing.
std::string dateiName(std::string_view pfad) {
  while (!pfad.empty() && (pfad.back() == '/' || pfad.back() == '\\')) pfad.remove_suffix(1);
  // Both kinds of separator count on every platform, since the name may come from the page.
  // "C:\a\b.zip\" loses its last separator and gives "b.zip"; "" and "//" give ".".
  auto p = pfad.find_last_of("/\\");
  if (p != std::string_view::npos) pfad.remove_prefix(p + 1);
  return pfad.empty() ? "." : std::string(pfad);
}

// "HH:MM" (+ " Uhr") of the log's first time-stamped line; "" without one.
std::string logStart(std::string_view log) {
  // Static, so the pattern is built once. (?m) lets ^ match at the start of any line, so lines
  // without a time may come first: "21:07:33.120: " gives "21:07 Uhr" in German and "21:07" in
  // English.
  static const RE2 re(R"((?m)^(\d\d):(\d\d):\d\d\.\d{3}: )");
  std::string h, m;
  if (!RE2::PartialMatch(log, re, &h, &m)) return "";
  return h + ":" + m + T(" Uhr", "");
}

// An absent or null field gives "" and is left to the caller; broken JSON, a body that is no
// object and a field of another type are errors.
Ergebnis<std::string> textFeld(std::string_view koerper, std::string_view schluessel) {
  auto j = leseJson(koerper);
  if (!j) return std::unexpected(j.error());
  if (!j->istObjekt()) return fehler("json: cannot unmarshal into an object");
  const Json* v = j->finde(schluessel);
  if (!v || v->istNull()) return std::string();
  if (!v->istText()) return fehler("json: cannot unmarshal \"" + std::string(schluessel) + "\" into a string");
  return v->text();
}

}  // namespace

Ergebnis<Json> ansehen(obs::OBS record, const std::string& name, analyse::RegelnZeiger regeln) {
  record.Ansicht = true;
  // Both this flag and the collection name are taken before record is moved into the examination;
  // afterwards its content can no longer be relied on.
  bool fremderLog = !record.LogInhalt.empty();
  std::string sammlung = record.Sammlung;
  auto e = analyse::Untersuche(std::move(record), std::move(regeln));
  if (!e) return std::unexpected(e.error());
  auto& [befunde, k] = *e;
  Json setup = analyse::zuJson(k.Setup());
  std::vector<analyse::Befund> behalten;
  for (analyse::Befund& b : befunde) {
    // A view repairs nothing, so no finding may be offered or preselected for repair. With a
    // handed-in log the rest of the record can come from this PC's own OBS, so only findings drawn
    // from the log are kept. Otherwise all are.
    b.Behebbar = b.Vorgewaehlt = false;
    if (!fremderLog || b.AusLog) behalten.push_back(std::move(b));
  }
  return Json::karte({{"befunde", analyse::zuJson(behalten)},
                      {"ansicht", name},
                      {"logStart", logStart(k.Log)},
                      {"sammlung", sammlung},
                      {"setup", std::move(setup)},
                      {"punkte", analyse::Punktzahl(behalten)}});
}

Ergebnis<Json> ansehenZip(const std::string& zip, const std::string& ordner, const std::string& name,
                          analyse::RegelnZeiger regeln) {
  // Unpacked into a subfolder, which keeps the content apart from a "sicherung.zip" that
  // ansehenDatei places in the same folder. The folder belongs to the caller and must exist until
  // this returns, because the examination reads from it.
  std::string ziel = pfadText(zuPfad(ordner) / "obs-studio");
  std::error_code ec;
  fs::create_directories(zuPfad(ziel), ec);
  if (ec) return fehler("mkdir " + ziel + ": " + ec.message());
  if (auto r = obs::Entpacke(zip, ziel); !r) return std::unexpected(r.error());
  auto rec = obs::FindeOBSIn(ziel);
  if (!rec)
    return fehler(T("In dieser Sicherung stecken keine OBS-Einstellungen.",
                    "This backup does not contain any OBS settings."));
  return ansehen(std::move(*rec), name, std::move(regeln));
}

Ergebnis<Json> untersuchen(App& app, const Anfrage&) {
  auto rec = obs::FindeOBS();
  if (!rec) return std::unexpected(rec.error());
  auto e = analyse::Untersuche(std::move(*rec), app.regeln());
  if (!e) return std::unexpected(e.error());
  auto& [befunde, k] = *e;
  Json setup = analyse::zuJson(k.Setup());
  // The ignored findings are split off first: score and history are both computed from the shown
  // ones, so hiding a finding affects both. The hidden ones still go to the page, under
  // "ausgeblendet".
  auto [gezeigt, versteckt] = analyse::TrenneIgnorierte(std::move(befunde));
  int punkte = analyse::Punktzahl(gezeigt);
  Json verlauf = zuJson(MerkeVerlauf(gezeigt));
  return Json::karte({{"befunde", analyse::zuJson(gezeigt)},
                      {"ausgeblendet", analyse::zuJson(versteckt)},
                      {"obsLaeuft", obs::ObsLaeuft()},
                      {"setup", std::move(setup)},
                      {"punkte", punkte},
                      {"verlauf", std::move(verlauf)}});
}

// Only the file name counts, and case does not: "C:\x\Backup.ZIP" is a zip, "backup.zip.txt" is
// not.
bool istZipUpload(std::string_view name) { return klein(dateiName(name)).ends_with(".zip"); }

Ergebnis<Json> ansehenDatei(App& app, const Anfrage& a) {
  std::string name = dateiName(a.parameter("name"));
  const std::string unlesbar = T("Datei konnte nicht gelesen werden.", "The file could not be read.");
  // The body: the streamed upload file, or the bytes in memory.
  std::uintmax_t groesse = a.koerper.size();
  // For a streamed upload koerper is not where the content lies, so the size comes from the file.
  // Zero bytes are refused for both kinds below.
  if (!a.koerperDatei.empty()) {
    std::error_code ec;
    groesse = fs::file_size(zuPfad(a.koerperDatei), ec);
    if (ec) return fehler(unlesbar);
  }
  if (groesse == 0) return fehler(unlesbar);
  // A log above the limit is not refused: it is cut to this length further down and examined as
  // far as it goes.
  groesse = std::min<std::uintmax_t>(groesse, maxDatei);

  if (istZipUpload(name)) {
    // Must live until the return: the answer is complete before the destructor removes the folder
    // with the zip and all that was unpacked, on the error paths too.
    TempOrdner tmp;
    if (auto r = neuerTempOrdner(tmp); !r) return std::unexpected(r.error());
    std::string zip = pfadText(zuPfad(tmp.pfad) / "sicherung.zip");
    if (!a.koerperDatei.empty()) {
      std::error_code ec;
      fs::copy_file(zuPfad(a.koerperDatei), zuPfad(zip), ec);
      if (ec) return fehler("copy " + zip + ": " + ec.message());
    } else {
      auto datei = plattform::NeueDatei::erzeuge(zip);
      if (!datei) return fehler("open " + zip + ": " + datei.error().text);
      if (auto w = datei->schreibe(a.koerper); !w) return fehler("write " + zip + ": " + w.error().text);
      // Closed explicitly, because the zip has to be complete before ansehenZip opens it, and a
      // failure on closing is reported like a failed write.
      if (auto z = datei->schliesse(); !z) return fehler("write " + zip + ": " + z.error().text);
    }
    return ansehenZip(zip, tmp.pfad, name, app.regeln());
  }

  // A log is always received into memory (istZipUpload): the examination works on that buffer.
  std::string text = std::move(a.koerper);
  // koerper was moved from, so later code must not expect the log there. The cut shortens the
  // buffer in place and never lengthens it.
  text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(groesse)));
  if (text.empty()) return fehler(unlesbar);
  // A rough test that catches a wrongly picked file: "OBS " must occur within the first 20000
  // bytes. A later occurrence does not count.
  if (std::string_view(text).substr(0, 20000).find("OBS ") == std::string_view::npos)
    return fehler(T("Das sieht nicht nach einem OBS-Protokoll aus. In OBS: Hilfe → Protokolldateien → "
                    "Protokolldateien anzeigen.",
                    "This does not look like an OBS log file. In OBS: Help → Log Files → Show Log Files."));
  obs::OBS rec;
  // A failure is accepted here: on a PC without OBS the log is examined with an otherwise empty
  // record. LogInhalt has to be set after this assignment, which would overwrite it.
  if (auto r = obs::FindeOBS()) rec = std::move(*r);
  rec.LogInhalt = std::move(text);
  return ansehen(std::move(rec), name, app.regeln());
}

Ergebnis<Json> ansehenSicherung(App& app, const Anfrage& a) {
  auto datei = textFeld(a.koerper, "datei");
  if (!datei) return std::unexpected(datei.error());
  // The name is resolved to a path before a temporary folder is made. The zip is then unpacked
  // from where it lies, without a copy, and the requested name is what the view shows.
  auto pfad = obs::SicherungsPfad(*datei);
  if (!pfad) return std::unexpected(pfad.error());
  TempOrdner tmp;
  if (auto r = neuerTempOrdner(tmp); !r) return std::unexpected(r.error());
  return ansehenZip(pfad->pfad, tmp.pfad, *datei, app.regeln());
}

}  // namespace quorva::shell
