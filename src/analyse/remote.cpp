/*
 * Fetches the rules envelope, verifies its signature and decodes the signed bytes into a
 * RemoteRegeln record, then applies that record to findings. Download and cache both pass through
 * pruefeSignatur, so neither yields rules unless the signature and the document's shape hold.
 * LadeRegeln stores the envelope as received, and LadeRegelnCache verifies it again on reading.
 * Decoding is all or nothing: one value of the wrong type discards the document. Ueberschreibe and
 * LogRegeln then work on the finished record without changing it.
 */
#include "analyse/remote.h"

#include <re2/re2.h>

#include <filesystem>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/http.h"
#include "basis/json_leser.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"

namespace quorva::analyse {

namespace {

namespace fs = std::filesystem;

// 2 MiB, handed to the download as its size limit.
constexpr std::size_t maxRegeln = 2 * 1024 * 1024;

// Decoding is strict about types the way a typed decoder is: a known key with
// a value of the wrong type makes the whole document invalid; null and absent
// keys leave the field empty; unknown keys are ignored.
struct Leser : JsonLeser {
  using JsonLeser::objekt;

  // A wrong type only clears ok and returns. Entries copied before that stay in aus, which does no
  // harm because leseRegeln drops the whole record once ok is false.
  void sprachen(const Json& v, Sprachen& aus) {
    if (v.istNull()) return;
    if (!v.istObjekt()) {
      ok = false;
      return;
    }
    for (const auto& [k, w] : v.felder()) {
      if (!w.istText()) {
        ok = false;
        return;
      }
      aus[k] = w.text();
    }
  }
  void sprachen(const Json& o, std::string_view k, Sprachen& aus) {
    if (const Json* v = o.finde(k)) sprachen(*v, aus);
  }
  // Each element of a list of objects through f; a non-object is an error.
  template <class F>
  void objekte(const Json& o, std::string_view k, F&& f) {
    const Json* v = o.finde(k);
    if (!v || v->istNull()) return;
    if (!v->istListe()) {
      ok = false;
      return;
    }
    for (const Json& e : v->elemente()) {
      // A null element still counts as an element: f gets an empty object and adds a record with
      // empty fields, so the list keeps its length.
      if (e.istNull()) {
        f(Json::objekt());
        continue;
      }
      if (!e.istObjekt()) {
        ok = false;
        return;
      }
      f(e);
    }
  }
  // Null passes as well as an object, so a caller that must tell the two apart has to test for
  // null itself, as the "obs" branch does.
  bool objekt(const Json& v) {
    if (v.istNull() || v.istObjekt()) return true;
    ok = false;
    return false;
  }
};

bool istStufe(std::string_view s) { return s == "rot" || s == "gelb" || s == "info"; }

}  // namespace

bool RemoteRegeln::IstAus(std::string_view id) const {
  auto it = Texte.find(std::string(id));
  return it != Texte.end() && it->second.Aus;
}

std::string RemoteRegeln::obsEmpfohlen() const {
  if (Obs && !Obs->Empfohlen.empty()) return Obs->Empfohlen;
  return ObsVersion;
}

// Fills the record field by field while the reader collects type errors in ok, which is looked at
// once at the end. Code in between may therefore run on after an error, but its result is never
// returned.
std::optional<RemoteRegeln> leseRegeln(std::string_view json) {
  auto doc = leseJson(json);
  if (!doc || !doc->istObjekt()) return std::nullopt;
  const Json& d = *doc;
  RemoteRegeln r;
  Leser l;
  l.text(d, "stand", r.Stand);
  if (const Json* t = d.finde("texte"); t && l.objekt(*t)) {
    for (const auto& [id, v] : t->felder()) {
      // The error has already cleared ok, so the remaining entries needn't be read.
      if (!l.objekt(v)) break;
      TextAenderung a;
      l.text(v, "titel", a.Titel);
      l.text(v, "was", a.Was);
      l.text(v, "warum", a.Warum);
      l.text(v, "loesung", a.Loesung);
      l.text(v, "stufe", a.Stufe);
      l.flag(v, "aus", a.Aus);
      l.text(v, "link", a.Link);
      l.text(v, "titelEn", a.TitelEn);
      l.text(v, "wasEn", a.WasEn);
      l.text(v, "warumEn", a.WarumEn);
      l.text(v, "loesungEn", a.LoesungEn);
      r.Texte[id] = std::move(a);
    }
  }
  l.objekte(d, "logRegeln", [&](const Json& v) {
    LogRegel g;
    l.text(v, "id", g.ID);
    l.text(v, "bereich", g.Bereich);
    l.text(v, "stufe", g.Stufe);
    l.text(v, "muster", g.Muster);
    l.text(v, "titel", g.Titel);
    l.text(v, "was", g.Was);
    l.text(v, "warum", g.Warum);
    l.text(v, "loesung", g.Loesung);
    l.texte(v, "anleitung", g.Anleitung);
    l.text(v, "link", g.Link);
    l.text(v, "bereichEn", g.BereichEn);
    l.text(v, "titelEn", g.TitelEn);
    l.text(v, "wasEn", g.WasEn);
    l.text(v, "warumEn", g.WarumEn);
    l.text(v, "loesungEn", g.LoesungEn);
    l.texte(v, "anleitungEn", g.AnleitungEn);
    r.LogRegelnL.push_back(std::move(g));
  });
  l.text(d, "obsVersion", r.ObsVersion);
  // With a null "obs" the optional stays empty, and obsEmpfohlen falls back to obsVersion.
  if (const Json* o = d.finde("obs"); o && !o->istNull() && l.objekt(*o)) {
    ObsRegeln obs;
    l.text(*o, "empfohlen", obs.Empfohlen);
    l.text(*o, "neuste", obs.Neuste);
    l.text(*o, "download", obs.Download);
    l.text(*o, "seite", obs.Seite);
    l.objekte(*o, "warnung", [&](const Json& v) {
      ObsWarnung w;
      l.text(v, "version", w.Version);
      l.text(v, "text", w.Text);
      l.text(v, "textEn", w.TextEn);
      l.texte(v, "links", w.Links);
      obs.Warnung.push_back(std::move(w));
    });
    l.objekte(*o, "plugins", [&](const Json& v) {
      PluginFreigabe p;
      l.text(v, "name", p.Name);
      l.text(v, "obs", p.Obs);
      l.text(v, "ab", p.Ab);
      l.text(v, "text", p.Text);
      l.text(v, "textEn", p.TextEn);
      obs.Plugins.push_back(std::move(p));
    });
    r.Obs = std::move(obs);
  }
  l.objekte(d, "plugins", [&](const Json& v) {
    PluginInfo p;
    l.text(v, "name", p.Name);
    l.text(v, "logMuster", p.LogMuster);
    l.text(v, "version", p.Version);
    l.text(v, "link", p.Link);
    r.Plugins.push_back(std::move(p));
  });
  l.text(d, "hinweis", r.Hinweis);
  l.text(d, "hinweisEn", r.HinweisEn);
  l.objekte(d, "stoerer", [&](const Json& v) {
    Stoerer s;
    l.text(v, "name", s.Name);
    l.texte(v, "prozesse", s.Prozesse);
    l.sprachen(v, "warum", s.Warum);
    l.sprachen(v, "tipp", s.Tipp);
    r.Stoerer.push_back(std::move(s));
  });
  l.objekte(d, "banner", [&](const Json& v) {
    Banner b;
    l.sprachen(v, "titel", b.Titel);
    l.sprachen(v, "text", b.Text);
    l.sprachen(v, "knopf", b.Knopf);
    l.text(v, "link", b.Link);
    l.text(v, "bild", b.Bild);
    l.text(v, "icon", b.Icon);
    l.texte(v, "farbe", b.Farbe);
    l.sprachen(v, "kicker", b.Kicker);
    if (const Json* p = v.finde("punkte"); p && !p->istNull()) {
      if (!p->istListe()) l.ok = false;
      for (const Json& e : p->elemente()) l.sprachen(e, b.Punkte.emplace_back());
    }
    b.roh = v;
    r.Banner.push_back(std::move(b));
  });
  l.text(d, "neuesteApp", r.NeuesteApp);
  l.text(d, "appSha256", r.AppSha256);
  if (!l.ok) return std::nullopt;
  return r;
}

// Returns the decoded bytes the signature was checked over, not the envelope. Callers should parse
// this result, since other fields of the envelope aren't covered by the signature.
std::optional<std::string> signierteDaten(std::string_view bytes) {
  auto doc = leseJson(bytes);
  if (!doc || !doc->istObjekt()) return std::nullopt;
  const Json* daten = doc->finde("daten");
  const Json* signatur = doc->finde("signatur");
  // A missing or null field reads as empty text. For the signature that can't decode to 64 bytes,
  // so the envelope is refused below.
  auto feld = [](const Json* v) { return v && v->istText() ? v->text() : std::string(); };
  if ((daten && !daten->istText() && !daten->istNull()) || (signatur && !signatur->istText() && !signatur->istNull()))
    return std::nullopt;
  auto schluessel = base64Lese(bau().regelnSchluessel);
  // An Ed25519 public key has 32 bytes and a signature 64; both lengths are checked before the
  // verification is called.
  if (!schluessel || schluessel->size() != 32) return std::nullopt;
  auto d = base64Lese(feld(daten));
  auto s = base64Lese(feld(signatur));
  if (!d || !s || s->size() != 64) return std::nullopt;
  if (!ed25519Pruefe(*schluessel, *d, *s)) return std::nullopt;
  return d;
}

// The signature comes first, so the rules decoder sees only bytes that passed it. A correctly
// signed document of the wrong shape still gives nullptr.
RegelnZeiger pruefeSignatur(std::string_view bytes) {
  auto d = signierteDaten(bytes);
  if (!d) return nullptr;
  auto r = leseRegeln(*d);
  if (!r) return nullptr;
  return std::make_shared<const RemoteRegeln>(std::move(*r));
}

std::string cachePfad() { return obs::datenDatei("regeln-cache.json"); }

// The cache holds the complete envelope, so a file that was changed or cut short on disk fails
// here just as a bad download would.
RegelnZeiger LadeRegelnCache() {
  auto bytes = obs::leseDatei(cachePfad());
  if (!bytes) return nullptr;
  return pruefeSignatur(*bytes);
}

// The cache is written only after the reply has passed verification, so an error page or a damaged
// reply can't replace a good copy. Failing to write it doesn't matter to the caller, who gets the
// fresh rules anyway.
RegelnZeiger LadeRegeln() {
  auto antwort = http::hole(http::makerUrl("/uploads/obs-quorva/regeln.json"), std::chrono::seconds(6), maxRegeln);
  if (antwort && antwort->status == 200) {
    if (auto r = pruefeSignatur(antwort->koerper)) {
      std::string pfad = cachePfad();
      std::error_code ec;
      fs::path ordner = zuPfad(pfad).parent_path();
      // create_directories returns true only when it made a new folder, so the permissions of an
      // existing one stay untouched. Errors land in ec and are ignored.
      if (fs::create_directories(ordner, ec))
        fs::permissions(ordner, fs::perms(0755), fs::perm_options::replace, ec);
      if (obs::schreibeSicher(pfad, antwort->koerper))
        fs::permissions(zuPfad(pfad), fs::perms(0644), fs::perm_options::replace, ec);
      return r;
    }
  }
  return LadeRegelnCache();
}

// An empty replacement leaves the finding's own text in place, so an override may change a single
// field. Every language other than "de" takes the En texts, and without one the finding keeps its
// wording rather than getting the German override.
void Ueberschreibe(const RemoteRegeln& regeln, Befund& b) {
  auto it = regeln.Texte.find(b.ID);
  if (it == regeln.Texte.end()) return;
  const TextAenderung& a = it->second;
  bool de = aktuelleSprache() == "de";
  auto setze = [](std::string& feld, const std::string& neu) {
    if (!neu.empty()) feld = neu;
  };
  setze(b.Titel, de ? a.Titel : a.TitelEn);
  setze(b.Was, de ? a.Was : a.WasEn);
  setze(b.Warum, de ? a.Warum : a.WarumEn);
  setze(b.Loesung, de ? a.Loesung : a.LoesungEn);
  setze(b.Link, a.Link);
  // Another value, such as "gut", is ignored and the finding keeps its severity.
  if (istStufe(a.Stufe)) b.Stufe = a.Stufe;
}

std::vector<Befund> LogRegeln(const RemoteRegeln& regeln, std::string_view log) {
  std::vector<Befund> aus;
  bool de = aktuelleSprache() == "de";
  std::vector<std::string_view> muster;
  // One pattern goes in for each rule, even a rule without an ID, because treffer is read below
  // with the same index. The views point into regeln, which outlives them.
  for (const LogRegel& g : regeln.LogRegelnL) muster.push_back(g.Muster);
  RE2::Options o;
  // Keeps RE2 from logging a pattern it can't compile.
  o.set_log_errors(false);
  const std::vector<bool> treffer = trefferIrgendwo(log, muster, o);
  for (std::size_t i = 0; i < regeln.LogRegelnL.size(); ++i) {
    const LogRegel& g = regeln.LogRegelnL[i];
    if (g.ID.empty() || !treffer[i]) continue;
    Befund b;
    b.ID = g.ID;
    b.Bereich = g.Bereich;
    b.Stufe = istStufe(g.Stufe) ? g.Stufe : "info";
    b.Titel = g.Titel;
    b.Was = g.Was;
    b.Warum = g.Warum;
    b.Loesung = g.Loesung;
    b.Anleitung = g.Anleitung;
    b.Link = g.Link;
    b.AusLog = true;
    // The finding already carries the German texts, so a missing translation shows German instead
    // of an empty field.
    if (!de) {
      auto setze = [](std::string& feld, const std::string& neu) {
        if (!neu.empty()) feld = neu;
      };
      setze(b.Bereich, g.BereichEn);
      setze(b.Titel, g.TitelEn);
      setze(b.Was, g.WasEn);
      setze(b.Warum, g.WarumEn);
      setze(b.Loesung, g.LoesungEn);
      if (!g.AnleitungEn.empty()) b.Anleitung = g.AnleitungEn;
    }
    aus.push_back(std::move(b));
  }
  return aus;
}

}  // namespace quorva::analyse
