#include "analyse/behoben.h"

#include <fmt/format.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"

namespace quorva::analyse {

namespace {

namespace fs = std::filesystem;

// Both files are changed by reading, changing and writing them whole. Within
// this process these locks keep two such changes from undoing each other.
std::mutex behobenMu;
std::mutex ignoriertMu;

struct Auch {
  std::string_view schluessel;
  std::initializer_list<std::string_view> ids;
};
const Auch auchBehoben[] = {
    {"tonpuffer_begrenzen", {"tonpuffer"}},
    {"kamera_live", {"kamera_4k"}},
    {"kamera_ton_aus", {"tonpuffer", "tonpuffer_begrenzen", "abtastrate"}},
};

// Writes the file directly (not through the safe write) with mode 0644,
// creating the data folder with mode 0755.
Ergebnis<> schreibeDatei(const std::string& pfad, const std::string& inhalt) {
  std::error_code ec;
  fs::path ordner = zuPfad(pfad).parent_path();
  if (!ordner.empty() && !fs::exists(ordner, ec)) {
    fs::create_directories(ordner, ec);
    if (ec) return fehler(ec.message());
    fs::permissions(ordner, fs::perms(0755), fs::perm_options::replace, ec);
  }
  std::ofstream aus(zuPfad(pfad), std::ios::binary | std::ios::trunc);
  if (!aus) return fehler("open " + pfad + ": " + std::strerror(errno));
  aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
  aus.close();
  if (!aus) return fehler("write " + pfad + ": " + std::strerror(errno));
  ::chmod(pfad.c_str(), 0644);
  return {};
}

// The stamps in a "behoben.json" text; a text that is no map of texts is an
// error (a single value that is no time is only left out).
Ergebnis<std::map<std::string, Zeitpunkt>> behobenAus(std::string_view json) {
  std::map<std::string, Zeitpunkt> aus;
  auto doc = leseJson(json);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->istObjekt()) return fehler("no JSON object");
  for (const auto& [k, v] : doc->felder()) {
    if (!v.istText()) return fehler("not a map of texts");
    if (auto t = leseRfc3339(v.text())) aus[k] = *t;
  }
  return aus;
}

std::map<std::string, Zeitpunkt> leseBehobenOhneSperre() {
  auto bytes = obs::leseDatei(behobenPfad());
  if (!bytes) return {};
  return behobenAus(*bytes).value_or(std::map<std::string, Zeitpunkt>{});
}

std::set<std::string> leseIgnoriertOhneSperre() { return leseTextMenge(ignoriertPfad()); }

// Both files count as empty when they do not decode, but what such a file
// holds is still the user's: before one is written anew it is kept aside
// (obs::legeBeiseite). An error: it is there, does not decode and could not
// be moved, so it must not be written over.
template <class Lesen>
Ergebnis<> behalteUnlesbare(const std::string& pfad, Lesen lesen) {
  auto bytes = obs::leseDatei(pfad);
  if (!bytes || lesen(*bytes)) return {};
  if (auto b = obs::legeBeiseite(pfad); !b) return std::unexpected(b.error());
  return {};
}

}  // namespace

std::string behobenPfad() { return obs::datenDatei("behoben.json"); }
std::string ignoriertPfad() { return obs::datenDatei("ignoriert.json"); }

std::map<std::string, Zeitpunkt> leseBehoben() {
  std::lock_guard l(behobenMu);
  return leseBehobenOhneSperre();
}

void MerkeBehoben(const std::vector<std::string>& schluessel) {
  std::lock_guard l(behobenMu);
  if (!behalteUnlesbare(behobenPfad(), behobenAus)) return;
  auto stempel = leseBehobenOhneSperre();
  Zeitpunkt jetzt = uhr::jetzt();
  for (const std::string& k : schluessel) {
    stempel[k] = jetzt;
    for (const Auch& a : auchBehoben)
      if (a.schluessel == k)
        for (std::string_view id : a.ids) stempel[std::string(id)] = jetzt;
  }
  Json aus = Json::karte();
  for (const auto& [k, t] : stempel)
    if (jetzt - t < std::chrono::hours(60 * 24)) aus.setze(k, rfc3339(t));
  (void)schreibeDatei(behobenPfad(), schreibeJson(aus, SchreibArt{.sortiert = true}));
}

std::string behobenSchluessel(const Befund& b) {
  if (b.Eintraege.empty()) return {};
  std::set<std::string> ids;
  for (const auto& e : b.Eintraege) ids.insert(e.ID);
  std::string aus = b.ID;
  for (const auto& id : ids) aus += "::" + id;
  return aus;
}

std::optional<Zeitpunkt> logStartZeit(const std::string& logPfad) {
  static const RE2 re(R"((\d{4})-(\d\d)-(\d\d) (\d\d)-(\d\d)-(\d\d))");
  std::string name = pfadText(zuPfad(logPfad).filename());
  int j, mo, t, h, mi, s;
  if (!RE2::PartialMatch(name, re, &j, &mo, &t, &h, &mi, &s)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = j - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = t;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  std::tm probe = tm;
  std::time_t zeit = std::mktime(&probe);
  // mktime normalises 2025-02-30 to March: such a name is no valid time.
  if (zeit == -1 || probe.tm_year != tm.tm_year || probe.tm_mon != tm.tm_mon || probe.tm_mday != tm.tm_mday ||
      probe.tm_min != tm.tm_min || probe.tm_sec != tm.tm_sec || h > 23)
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(zeit);
}

std::string uhrzeit(Zeitpunkt t) {
  std::time_t z = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&z, &tm);
  return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
}

void markiereWartend(std::vector<Befund>& befunde, const std::string& logPfad) {
  auto start = logStartZeit(logPfad);
  if (!start) return;
  auto stempel = leseBehoben();
  for (Befund& b : befunde) {
    if (!b.AusLog || b.Stufe == "gut") continue;
    // The ID's own stamp, or the stamp of this one finding among several of its ID.
    std::optional<Zeitpunkt> behoben;
    for (const std::string& schluessel : {b.ID, behobenSchluessel(b)})
      if (auto it = stempel.find(schluessel); !schluessel.empty() && it != stempel.end())
        behoben = std::max(behoben.value_or(it->second), it->second);
    if (!behoben || *behoben <= *start) continue;
    std::string wann = uhrzeit(*behoben), beginn = uhrzeit(*start);
    b.Stufe = "info";
    b.Titel = T("Wartet auf OBS-Neustart: ", "Waiting for OBS restart: ") + b.Titel;
    b.Was = T("Schon behoben um " + wann + " Uhr. Das OBS-Protokoll stammt von vorher (Start " + beginn +
                  " Uhr). Nach dem nächsten OBS-Start prüft der Quorva das neu.",
              "Already fixed at " + wann + ". The OBS log is from before (started " + beginn +
                  "). The Quorva checks again after the next OBS start.");
    b.Behebbar = false;
    b.Vorgewaehlt = false;
    b.Eintraege.clear();
    b.Aenderungen.clear();
    b.Loesung.clear();
    b.Anleitung.clear();
  }
}

std::set<std::string> leseIgnoriert() {
  std::lock_guard l(ignoriertMu);
  return leseIgnoriertOhneSperre();
}

Ergebnis<> SetzeIgnoriert(const std::string& id, bool an) {
  std::lock_guard l(ignoriertMu);
  if (auto b = behalteUnlesbare(ignoriertPfad(), textMenge); !b) return b;
  auto menge = leseIgnoriertOhneSperre();
  if (an) menge.insert(id);
  else menge.erase(id);
  Json liste = Json::liste();
  for (const std::string& i : menge) liste.anhaengen(i);
  return schreibeDatei(ignoriertPfad(), schreibeJson(liste, jsonKompakt));
}

std::pair<std::vector<Befund>, std::vector<Ausgeblendet>> TrenneIgnorierte(std::vector<Befund> befunde) {
  auto menge = leseIgnoriert();
  std::vector<Befund> gezeigt;
  std::vector<Ausgeblendet> versteckt;
  for (Befund& b : befunde) {
    if (menge.contains(b.ID) && b.Stufe != "gut") versteckt.push_back({b.ID, b.Titel});
    else gezeigt.push_back(std::move(b));
  }
  return {std::move(gezeigt), std::move(versteckt)};
}

std::set<std::string> leseTextMenge(const std::string& pfad) {
  auto bytes = obs::leseDatei(pfad);
  if (!bytes) return {};
  return textMenge(*bytes).value_or(std::set<std::string>{});
}

Ergebnis<std::set<std::string>> textMenge(std::string_view json) {
  std::set<std::string> aus;
  auto doc = leseJson(json);
  if (!doc) return std::unexpected(doc.error());
  if (doc->istNull()) return aus;
  if (!doc->istListe()) return fehler(T("keine Liste", "not a list"));
  for (const Json& e : doc->elemente()) {
    // Not a list of texts: the whole file counts as invalid.
    if (!e.istText()) return fehler(T("ein Eintrag ist kein Text", "an entry is not a text"));
    aus.insert(e.text());
  }
  return aus;
}

}  // namespace quorva::analyse
