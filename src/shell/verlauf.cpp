/*
 * Keeps a short history of examination scores in one JSON file. MerkeVerlauf loads the list
 * through LeseVerlauf, adds the new examination or replaces the last one, trims the front and
 * writes the whole list back through zuJson. Entries run from oldest to newest: the last is the
 * one compared with the clock, the first are the ones dropped.
 */
#include "shell/verlauf.h"

#include <filesystem>

#include "analyse/punkte.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"

namespace quorva::shell {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t maxEintraege = 60;
constexpr auto ersetzFenster = std::chrono::minutes(10);
}  // namespace

std::string verlaufPfad() { return obs::datenDatei("verlauf.json"); }

// The keys written here are the ones LeseVerlauf looks up, so both must change together.
Json zuJson(const std::vector<VerlaufEintrag>& verlauf) {
  Json l = Json::liste();
  for (const VerlaufEintrag& e : verlauf)
    l.anhaengen(Json::objekt(
        {{"zeit", e.Zeit}, {"punkte", e.Punkte}, {"rot", e.Rot}, {"gelb", e.Gelb}, {"info", e.Info}}));
  return l;
}

std::vector<VerlaufEintrag> LeseVerlauf() {
  auto inhalt = obs::leseDatei(verlaufPfad());
  if (!inhalt) return {};
  auto j = leseJson(*inhalt);
  if (!j || !j->istListe()) return {};
  std::vector<VerlaufEintrag> aus;
  for (const Json& e : j->elemente()) {
    if (!e.istObjekt()) return {};  // a foreign file counts as no history
    aus.push_back({.Zeit = e["zeit"].text(),
                   .Punkte = static_cast<int>(e["punkte"].alsInt()),
                   .Rot = static_cast<int>(e["rot"].alsInt()),
                   .Gelb = static_cast<int>(e["gelb"].alsInt()),
                   .Info = static_cast<int>(e["info"].alsInt())});
  }
  return aus;
}

std::vector<VerlaufEintrag> MerkeVerlauf(const std::vector<analyse::Befund>& befunde) {
  std::vector<VerlaufEintrag> verlauf = LeseVerlauf();
  auto jetzt = uhr::jetzt();
  analyse::Zaehlung z = analyse::zaehle(befunde);
  VerlaufEintrag neu{.Zeit = rfc3339(jetzt), .Punkte = analyse::Punktzahl(befunde), .Rot = z.rot, .Gelb = z.gelb,
                     .Info = z.info};
  bool ersetzen = false;
  if (!verlauf.empty()) {
    // The replacing entry brings its own time, so the window slides: runs at 12:00, 12:08 and
    // 12:16 leave only the 12:16 entry. A last time that does not parse leaves ersetzen false, and
    // the new entry is added.
    if (auto letzte = leseRfc3339(verlauf.back().Zeit)) ersetzen = jetzt - *letzte < ersetzFenster;
  }
  if (ersetzen) verlauf.back() = neu;
  else verlauf.push_back(neu);
  // With 61 entries, the end minus 60 is the second one, so only the oldest goes.
  if (verlauf.size() > maxEintraege) verlauf.erase(verlauf.begin(), verlauf.end() - maxEintraege);

  std::error_code ec;
  fs::path pfad = zuPfad(verlaufPfad());
  if (!pfad.parent_path().empty()) fs::create_directories(pfad.parent_path(), ec);
  (void)obs::schreibeSicher(pfadText(pfad), schreibeJson(zuJson(verlauf), jsonKompakt));
  return verlauf;
}

}  // namespace quorva::shell
