/*
 * Keeps the chosen installation and the remembered roots in installation.json, with one copy in
 * memory. The first ladeMerker reads the file and later calls return the copy; speichereMerker
 * replaces the copy and then the file, and vergissMerker drops the copy so that the next call
 * reads the file again.
 */
#include "obs/installation_merker.h"

#include <filesystem>
#include <mutex>

#include "basis/json.h"
#include "basis/pfad.h"
#include "obs/daten.h"
#include "plattform/ordner.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {
// Guards zwischen and is not recursive, so ladeMerker must not be called while it is held.
std::mutex mu;
std::optional<installationsMerker> zwischen;

installationsMerker ausJson(const Json& j) {
  installationsMerker m;
  // A key of the wrong type stays empty; the others are still read.
  if (j["programm"].istText()) m.Programm = j["programm"].text();
  if (j["ordner"].istText()) m.Ordner = j["ordner"].text();
  if (j["art"].istText()) m.Art = j["art"].text();
  if (j["bekannt"].istListe()) {
    std::vector<std::string> b;
    // One entry that is not text drops the whole list: ["a", 5] leaves Bekannt unset.
    bool ok = true;
    for (const Json& e : j["bekannt"].elemente()) {
      if (!e.istText()) ok = false;
      else b.push_back(e.text());
    }
    if (ok) m.Bekannt = std::move(b);
  }
  return m;
}
}  // namespace

std::string installationsDatei() { return datenDatei("installation.json"); }

installationsMerker ladeMerker() {
  std::lock_guard l(mu);
  if (zwischen) return *zwischen;
  installationsMerker m;
  if (auto inhalt = leseDatei(installationsDatei())) {
    if (auto j = leseJson(*inhalt); j && j->istObjekt()) m = ausJson(*j);
  }
  // A chosen folder that is gone, say on an unplugged drive, is cleared in memory only; the file
  // keeps it until the next save.
  if (!m.Ordner.empty() && !existiert(m.Ordner)) {
    m.Programm.clear();
    m.Ordner.clear();
    m.Art.clear();
  }
  zwischen = m;
  return m;
}

std::string merkerJson(const installationsMerker& m) {
  Json j = Json::objekt();
  j.setze("programm", m.Programm);
  j.setze("ordner", m.Ordner);
  j.setze("art", m.Art);
  j.setze("bekannt", m.Bekannt ? Json(*m.Bekannt) : Json());
  return schreibeJson(j, jsonDatei);
}

// A failed write is not reported; the choice then holds only as long as the copy in memory.
void speichereMerker(const installationsMerker& wahl) {
  {
    std::lock_guard l(mu);
    zwischen = wahl;
  }
  std::string pfad = installationsDatei();
  std::error_code ec;
  fs::path ordner = zuPfad(pfad).parent_path();
  // schreibeSicher creates no folders, so the data folder has to be made first.
  if (!ordner.empty()) fs::create_directories(ordner, ec);
  (void)schreibeSicher(pfad, merkerJson(wahl));
}

installationsMerker gewaehlteInstallation() { return ladeMerker(); }

bool istPortabel() { return ladeMerker().Art == "portable"; }

std::string programData() { return plattform::programmDaten(); }

std::string pluginZusatzOrdner() {
  installationsMerker m = ladeMerker();
  if (m.Art == "portable" && !m.Ordner.empty()) return pfadText(zuPfad(m.Ordner) / "plugins");
  return pfadText(zuPfad(programData()) / "obs-studio" / "plugins");
}

void vergissMerker() {
  std::lock_guard l(mu);
  zwischen.reset();
}

}  // namespace quorva::obs
