/*
 * Reads and edits the JSON tree of a scene collection in place, and decides from log and PC facts
 * which device or recording input an edit should use. The edits share one route: quellenVon lists
 * the source objects, a source is picked by name or input, and then the item lists of those same
 * objects are searched for entries carrying its name. They hold raw pointers into the tree, so
 * values are copied and pointers fetched again around steps that add or remove sources. Each edit
 * reports its outcome as a Zeile.
 */
#include "reparatur/reparaturen.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "analyse/log.h"
#include "basis/krypto.h"
#include "basis/sprache.h"

namespace quorva::reparatur {

using obs::einstellungen;
using obs::liste;
using obs::text;

// The pointers lead into the tree itself, so writing through them changes the collection, and they
// last only until one of the two lists grows or shrinks. A missing list, or one of another type,
// is skipped, as are entries that are not objects.
std::vector<Json*> quellenVon(obs::Sammlung& s) {
  std::vector<Json*> aus;
  for (const char* schluessel : {"sources", "groups"}) {
    Json* l = s.Daten.finde(schluessel);
    if (!l || !l->istListe()) continue;
    for (auto& q : l->elemente())
      if (q.istObjekt()) aus.push_back(&q);
  }
  return aus;
}

namespace {

// The "items" list of a source's settings, or nullptr when it has none.
Json* items(Json& quelle) {
  Json* e = quelle.finde("settings");
  if (!e || !e->istObjekt()) return nullptr;
  Json* l = e->finde("items");
  return l && l->istListe() ? l : nullptr;
}

// The settings object of a source, created (or replacing another type) when needed.
Json& einstellungenAnlegen(Json& quelle) {
  Json* e = quelle.finde("settings");
  if (!e || !e->istObjekt()) e = &quelle.setze("settings", Json::objekt());
  return *e;
}

// The loop runs on after a hit, so among sources with the same name the last wins, and a group
// beats an entry in "sources". Returns nullptr when no name matches.
Json* letzteMitNamen(obs::Sammlung& s, const std::string& name) {
  Json* treffer = nullptr;
  for (Json* q : quellenVon(s))
    if (text((*q)["name"]) == name) treffer = q;
  return treffer;
}

}  // namespace

std::string neueUUID() {
  auto b = zufallsBytes(16);
  std::string r = b ? *b : std::string(16, '\0');
  if (!b) {
    // Without the random source there is still a well-formed, distinct id.
    static unsigned long long n = 0;
    for (std::size_t i = 0; i < 8; ++i) r[i] = static_cast<char>((++n >> (8 * i)) & 0xff);
  }
  // Bytes 6 and 8 carry the version and variant bits, and the rest stays as drawn: 0xab in byte 6
  // becomes 0x4b, 0xff in byte 8 becomes 0xbf.
  r[6] = static_cast<char>((static_cast<unsigned char>(r[6]) & 0x0f) | 0x40);
  r[8] = static_cast<char>((static_cast<unsigned char>(r[8]) & 0x3f) | 0x80);
  std::string h = hex(r);
  // The 16 bytes give 32 hex digits, so the version digit at position 12 opens the third group.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

Json tiefeKopie(const Json& objekt) {
  // Encoding and reading again is the copy the collection's own writer and
  // reader agree on; numbers travel as their written text.
  auto kopie = leseJson(schreibeJson(objekt, jsonKompakt));
  // If the written text cannot be read back, the plain copy of the object is returned instead.
  return kopie ? std::move(*kopie) : objekt;
}

std::string behalteGeraet(const analyse::Kontext& k, const std::vector<std::string>& namen,
                          const std::map<std::string, std::string>& fps) {
  static const RE2 re(R"((?m)^\S+\s+fps:\s+(\d+)/(\d+))");
  std::string zaehler, nenner, rate;
  if (RE2::PartialMatch(k.Log, re, &zaehler, &nenner)) {
    double n = analyse::zahl(nenner);
    // Rounded to whole frames, so 60000/1001 gives "60", just like 60/1. Without a match, or with
    // a denominator of 0, the rate stays empty.
    if (n > 0) rate = fmt::sprintf("%.0f", analyse::zahl(zaehler) / n);
  }
  for (const auto& name : namen) {
    auto it = fps.find(name);
    // A name without an entry in fps counts as an empty rate, so it is chosen when the log gave no
    // rate either.
    if ((it == fps.end() ? std::string() : it->second) == rate) return name;
  }
  return namen.empty() ? std::string() : namen.front();
}

std::pair<std::string, std::string> passendesAudiogeraet(const analyse::Kontext& k, std::string_view videoGeraet) {
  if (!k.System || videoGeraet.empty()) return {};
  std::string name = klein(videoGeraet);
  for (const auto& g : k.System->Aufnahmegeraete) {
    if (!g.Aktiv) continue;
    std::string geraet = klein(g.Geraet);
    // Compared in lower case and in both directions, since either name may be the longer one. The
    // check for an empty device name is needed because an empty string is found in every name.
    bool passt = geraet.find(name) != std::string::npos || klein(g.Name).find(name) != std::string::npos ||
                 (!g.Geraet.empty() && name.find(geraet) != std::string::npos);
    if (passt) return {g.ID, analyse::trimme(g.Name + " (" + g.Geraet + ")")};
  }
  return {};
}

bool istKameraName(std::string_view t) {
  RE2 re("(?i)kamera|camera|cam link|webcam|sony|canon|zv.?e|facecam");
  return RE2::PartialMatch(t, re);
}

Zeile geraetZusammenlegen(obs::Sammlung& s, const std::string& weg, const std::string& behalte) {
  // Deleting `weg` by name would delete the source to keep as well.
  if (weg == behalte)
    return {fmt::sprintf(T("✗ „%s“ lässt sich nicht mit sich selbst zusammenlegen, es wurde nichts geändert",
                           "✗ “%s” cannot be merged into itself, nothing was changed"),
                         behalte),
            false};
  Json* halten = letzteMitNamen(s, behalte);
  if (!halten) return {fmt::sprintf(T("✗ „%s“ nicht gefunden", "✗ “%s” not found"), behalte), false};
  Json uuid = (*halten)["uuid"];  // copied: the edits below may move the objects
  int n = 0;
  for (Json* q : quellenVon(s)) {
    Json* l = items(*q);
    if (!l) continue;
    for (auto& e : l->elemente()) {
      if (!e.istObjekt() || text(e["name"]) != weg) continue;
      e.setze("name", behalte);
      e.setze("source_uuid", uuid);
      // Counts changed items, which lets the check after the loop tell a leftover reference from
      // nothing at all.
      ++n;
    }
  }
  // Renamed or deleted since the examination: there is nothing to merge.
  if (n == 0 && !letzteMitNamen(s, weg)) return {fmt::sprintf(T("✗ „%s“ nicht gefunden", "✗ “%s” not found"), weg), false};
  // By now no item carries the old name. A source that no item showed gets here too and is deleted
  // with a count of 0.
  s.Entferne({weg});
  // The two languages put the count and the kept name in a different order, so each needs its own
  // format call.
  if (aktuelleSprache() == "de") return {fmt::sprintf("„%s“ gelöscht, in %d Szenen jetzt „%s“", weg, n, behalte), true};
  return {fmt::sprintf("“%s” deleted, now “%s” in %d scenes", weg, behalte, n), true};
}

Zeile netzquelleAus(obs::Sammlung& s, const std::string& eingabe) {
  Json* quelle = nullptr;
  for (Json* q : quellenVon(s)) {
    if (text((*q)["id"]) != "ffmpeg_source") continue;
    const Json& e = (*q)["settings"];
    if (e.istObjekt() && text(e["input"]) == eingabe) {
      quelle = q;
      break;
    }
  }
  if (!quelle) return {};
  // The settings object surely exists here, because the search above accepted only a source that
  // has one.
  quelle->finde("settings")->setze("close_when_inactive", true);
  std::string name = text((*quelle)["name"]);
  int n = 0;
  for (Json* q : quellenVon(s)) {
    Json* l = items(*q);
    if (!l) continue;
    for (auto& e : l->elemente()) {
      if (!e.istObjekt() || text(e["name"]) != name) continue;
      const Json& sichtbar = e["visible"];
      // An item without a "visible" flag counts as shown. Items already hidden are left out of the
      // count, so a second run reports 0 and still succeeds.
      if (sichtbar.istBool() && !sichtbar.wahr()) continue;
      e.setze("visible", false);
      ++n;
    }
  }
  return {fmt::sprintf(T("„%s“ in %d Szenen ausgeblendet, verbindet sich nur noch, wenn sie zu sehen ist",
                         "“%s” hidden in %d scenes, only connects while visible"),
                       name, n),
          true};
}

Zeile tonUeberWindows(obs::Sammlung& s, const std::string& video, const std::string& geraetId,
                      const std::string& bezeichnung) {
  // Names are gathered from sources and groups before anything is added, so the new name can avoid
  // both.
  std::set<std::string> namen;
  for (Json* q : quellenVon(s)) namen.insert(text((*q)["name"]));
  Json* v = letzteMitNamen(s, video);
  if (!v) return {};

  Json& ve = einstellungenAnlegen(*v);
  ve.setze("use_custom_audio_device", true);
  ve.setze("audio_device_id", "");

  std::string neu = video + " Ton";
  // With "Cam Ton" taken, the next tries are "Cam Ton 2" and "Cam Ton 3".
  for (int i = 2; namen.contains(neu); ++i) neu = fmt::sprintf("%s Ton %d", video, i);
  std::string uuid = neueUUID();

  // The new input takes over the video source's mixers when it has them. This and "prev_ver" must
  // be read before the append below.
  const Json* mixer = v->finde("mixers");
  Json quelle = Json::objekt({
      {"prev_ver", (*v)["prev_ver"]},
      {"name", neu},
      {"uuid", uuid},
      {"id", "wasapi_input_capture"},
      {"versioned_id", "wasapi_input_capture"},
      {"settings", Json::objekt({{"device_id", geraetId}, {"use_device_timing", false}})},
      {"mixers", mixer ? *mixer : Json(255)},
      {"sync", 0},
      {"flags", 0},
      {"volume", Json::zahl("1.0")},
      {"balance", Json::zahl("0.5")},
      {"enabled", true},
      {"muted", false},
      {"push-to-mute", false},
      {"push-to-mute-delay", 0},
      {"push-to-talk", false},
      {"push-to-talk-delay", 0},
      {"hotkeys", Json::objekt()},
      {"deinterlace_mode", 0},
      {"deinterlace_field_order", 0},
      {"monitoring_type", 0},
      {"private_settings", Json::objekt()},
  });
  // From here on v may dangle: appending can move the source objects.
  Json* l = s.Daten.finde("sources");
  if (!l || !l->istListe()) s.Daten.setze("sources", Json::liste({std::move(quelle)}));
  else l->anhaengen(std::move(quelle));

  int n = 0;
  // Listed afresh because the append may have moved the objects.
  for (Json* q : quellenVon(s)) {
    Json* il = items(*q);
    if (!il) continue;
    const Json* vorbild = nullptr;
    double groesste = 0;
    bool hatZahl = false;
    for (const auto& e : il->elemente()) {
      if (!e.istObjekt()) continue;
      // Only the first item showing the video serves as template, so a scene showing it twice
      // still gets one audio item.
      if (!vorbild && text(e["name"]) == video) vorbild = &e;
      const Json& id = e["id"];
      if (id.istZahl()) {
        double w = analyse::zahlWert(id);
        if (!hatZahl || w > groesste) groesste = w;
        hatZahl = true;
      }
    }
    if (!vorbild) continue;
    // One above the highest id in this scene: 3 and 7 give 8, while no numeric id or only negative
    // ones give 1.
    auto neueId = static_cast<long long>(std::floor(std::max(groesste, 0.0))) + 1;
    // Copied before the append, which may move the item that vorbild points to. Fields not
    // overwritten below stay as in the video's item.
    Json kopie = tiefeKopie(*vorbild);
    kopie.setze("name", neu);
    kopie.setze("source_uuid", uuid);
    kopie.setze("id", neueId);
    il->anhaengen(std::move(kopie));
    // OBS hands out new item ids from the scene's counter; left below the new
    // id, the next item the user adds would get the same id again.
    Json& e = *q->finde("settings");
    // The counter is only ever raised: with a new id of 8, a counter of 5 becomes 8 and one of 12
    // stays.
    if (analyse::zahlWert(e["id_counter"]) < static_cast<double>(neueId)) e.setze("id_counter", neueId);
    ++n;
  }
  return {fmt::sprintf(T("Ton von „%s“ läuft jetzt über „%s“ (%s, in %d Szenen)",
                         "Audio of “%s” now runs through “%s” (%s, in %d scenes)"),
                       video, neu, bezeichnung, n),
          true};
}

}  // namespace quorva::reparatur
