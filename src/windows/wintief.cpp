/*
 * Turns the JSON of the deep-scan script into a WinTief, or into nothing at all. LeseWinTief
 * fetches the bytes and hands them to leseWinTiefJson, which walks the document with a single
 * Leser. Errors do not stop that walk: they clear the reader's ok flag, which the nested lists
 * share and which is looked at once, at the end. A new field therefore needs no error handling of
 * its own, as long as it is read through the same reader before that test.
 */
#include "windows/wintief.h"

#include <cmath>

#include "basis/bau.h"
#include "basis/json.h"
#include "basis/json_leser.h"
#include "basis/sprache.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"
#include "windows/skripte.h"
#include "windows/system.h"

namespace quorva::windows {

namespace {

// The mark is itself valid UTF-8, so istUtf8 would let it pass; it needs its own test.
constexpr std::string_view bom = "\xEF\xBB\xBF";

// JsonLeser with the shapes of the deep facts: lists of objects, and numbers
// with a fraction that must still be finite (1e999 would be infinity, which
// no check can reason about).
struct Leser : JsonLeser {
  // Turns on the second half of the key rule in the header: without an exact match, letter case is
  // ignored.
  Leser() { ohneFall = true; }
  template <class F>
  void objekte(const Json& o, std::string_view k, F&& f) {
    // An element that is no object, such as the 5 in [{}, 5], clears ok and is not passed on, so f
    // can rely on getting an object. The cast to void gives both branches of the conditional the
    // same type.
    liste(o, k, [&](const Json& e) { e.istObjekt() ? f(e) : void(ok = false); });
  }
  void endlich(const Json& o, std::string_view k, double& aus) {
    kommazahl(o, k, aus);
    if (!std::isfinite(aus)) ok = false;
  }
  // A plain whole number: absent stays 0.
  void zahl(const Json& o, std::string_view k, long long& aus) {
    // Goes through ganz so that plain numbers obey the same rule as optional ones: 3200.5 is
    // refused, not cut to 3200.
    std::optional<long long> w;
    ganz(o, k, w);
    if (w) aus = *w;
  }
  // flag alone could not tell a missing key from false. Testing for the key first keeps three
  // states: without "dnsOk" the result stays unset, with false it is set to false.
  void schalter(const Json& o, std::string_view k, std::optional<bool>& aus) {
    bool w = false;
    if (feld(o, k)) {
      flag(o, k, w);
      aus = w;
    }
  }
};

}  // namespace

std::optional<WinTief> leseWinTiefJson(std::string_view json) {
  // The mark is no JSON: a file that begins with it is refused as a decoder
  // would. Invalid UTF-8 is refused too rather than read with U+FFFD in it.
  if (json.starts_with(bom) || !istUtf8(json)) return std::nullopt;
  auto doc = leseJson(json);
  // An empty object passes and gives a WinTief of defaults, while a list at the top level is
  // refused.
  if (!doc || !doc->istObjekt()) return std::nullopt;
  const Json& d = *doc;
  WinTief t;
  Leser l;
  l.flag(d, "smartLesbar", t.SmartLesbar);
  l.objekte(d, "datentraeger", [&](const Json& e) {
    WinTief::Platte p;
    l.text(e, "Name", p.Name);
    l.text(e, "Art", p.Art);
    l.text(e, "Bus", p.Bus);
    l.text(e, "Gesundheit", p.Gesundheit);
    l.text(e, "Status", p.Status);
    l.endlich(e, "GroesseGB", p.GroesseGB);
    // These counters stay unset when the disk gives none, so that a real 0 can be told from "not
    // measured".
    l.ganz(e, "Temp", p.Temp);
    l.ganz(e, "Verschleiss", p.Verschleiss);
    l.ganz(e, "LeseFehler", p.LeseFehler);
    l.ganz(e, "SchreibFehler", p.SchreibFehler);
    l.ganz(e, "Stunden", p.Stunden);
    t.Datentraeger.push_back(std::move(p));
  });
  l.objekte(d, "laufwerke", [&](const Json& e) {
    WinTief::Laufwerk w;
    l.text(e, "Buchstabe", w.Buchstabe);
    l.endlich(e, "FreiGB", w.FreiGB);
    l.endlich(e, "GroesseGB", w.GroesseGB);
    l.text(e, "Dateisystem", w.Dateisystem);
    t.Laufwerke.push_back(std::move(w));
  });
  l.text(d, "trimRoh", t.TrimRoh);
  l.objekte(d, "ramModule", [&](const Json& e) {
    WinTief::RAMModul m;
    l.text(e, "Platz", m.Platz);
    l.endlich(e, "GB", m.GB);
    // Here a missing clock does become 0, so whoever reads it must take 0 as unknown.
    l.zahl(e, "Takt", m.Takt);
    l.zahl(e, "TaktAktiv", m.TaktAktiv);
    l.zahl(e, "Typ", m.Typ);
    l.text(e, "Hersteller", m.Hersteller);
    l.text(e, "Teil", m.Teil);
    t.RAMModule.push_back(std::move(m));
  });
  l.zahl(d, "ramPlaetze", t.RAMPlaetze);
  l.flag(d, "tempLesbar", t.TempLesbar);
  l.objekte(d, "temperaturen", [&](const Json& e) {
    WinTief::Zone z;
    l.text(e, "Name", z.Name);
    l.endlich(e, "C", z.C);
    t.Temperaturen.push_back(std::move(z));
  });
  l.objekte(d, "treiber", [&](const Json& e) {
    WinTief::Geraetetreiber r;
    l.text(e, "Klasse", r.Klasse);
    l.text(e, "Name", r.Name);
    l.text(e, "Hersteller", r.Hersteller);
    l.text(e, "Version", r.Version);
    l.text(e, "Datum", r.Datum);
    t.Treiber.push_back(std::move(r));
  });
  l.text(d, "letztesUpdate", t.LetztesUpdate);
  l.text(d, "letztesUpdateKB", t.LetztesUpdateKB);
  l.flag(d, "ereignisseLesbar", t.EreignisseLesbar);
  l.objekte(d, "ereignisse", [&](const Json& e) {
    WinTief::Ereignis r;
    l.text(e, "Art", r.Art);
    l.zahl(e, "Anzahl", r.Anzahl);
    l.text(e, "Letztes", r.Letztes);
    l.text(e, "Ids", r.Ids);
    // The inner list fills r through the reference before r is moved into t, so the push must stay
    // behind it. A bad group discards the whole document, not just its event.
    l.objekte(e, "Details", [&](const Json& g) {
      WinTief::Gruppe x;
      l.zahl(g, "Id", x.Id);
      l.text(g, "Text", x.Text);
      l.zahl(g, "Anzahl", x.Anzahl);
      l.text(g, "Letztes", x.Letztes);
      r.Details.push_back(std::move(x));
    });
    t.Ereignisse.push_back(std::move(r));
  });
  l.texte(d, "dns", t.DNS);
  l.schalter(d, "dnsOk", t.DNSOk);
  l.ganz(d, "dnsMs", t.DNSMs);
  l.objekte(d, "pings", [&](const Json& e) {
    WinTief::Ping p;
    l.text(e, "Ziel", p.Ziel);
    l.text(e, "Art", p.Art);
    l.zahl(e, "Gesendet", p.Gesendet);
    l.zahl(e, "Angekommen", p.Angekommen);
    l.endlich(e, "MittelMs", p.MittelMs);
    l.zahl(e, "MaxMs", p.MaxMs);
    t.Pings.push_back(std::move(p));
  });
  l.objekte(d, "dienste", [&](const Json& e) {
    WinTief::Dienst s;
    l.text(e, "Name", s.Name);
    l.text(e, "Anzeige", s.Anzeige);
    l.text(e, "Pfad", s.Pfad);
    t.Dienste.push_back(std::move(s));
  });
  l.objekte(d, "aufgaben", [&](const Json& e) {
    WinTief::Aufgabe a;
    l.text(e, "Name", a.Name);
    l.text(e, "Pfad", a.Pfad);
    l.text(e, "Ausloser", a.Ausloser);
    t.Aufgaben.push_back(std::move(a));
  });
  l.flag(d, "defenderLesbar", t.DefenderLesbar);
  l.schalter(d, "echtzeit", t.Echtzeit);
  l.ganz(d, "scanTag", t.ScanTag);
  l.ganz(d, "scanMinute", t.ScanMinute);
  l.texte(d, "virenscanner", t.Virenscanner);
  l.text(d, "dxEinstellung", t.DXEinstellung);
  l.text(d, "bcdRoh", t.BCDRoh);
  if (!l.ok) return std::nullopt;
  return t;
}

std::optional<WinTief> LeseWinTief(std::chrono::milliseconds zeitlimit) {
  // Has to come before faktenBytes, which may start the script.
  if (!internAn()) return std::nullopt;
  std::string bytes = faktenBytes("RIREVEDUD_WINTIEF_JSON", "wintief.ps1", zeitlimit);
  if (bytes.empty()) return std::nullopt;
  return leseWinTiefJson(bytes);
}

bool gesund(std::string_view gesundheit) {
  constexpr std::string_view leer = " \t\r\n\v\f";
  std::size_t a = gesundheit.find_first_not_of(leer);
  // A disk without a health text counts as healthy, so missing facts raise no alarm. The early
  // return also keeps npos out of substr, which would throw.
  if (a == std::string_view::npos) return true;
  // For " Healthy " a is 1 and the last other character is at 7, so 7 - 1 + 1 = 7 characters are
  // kept and "healthy" is compared.
  std::string g = klein(gesundheit.substr(a, gesundheit.find_last_not_of(leer) - a + 1));
  return g == "healthy" || g == "0";
}

}  // namespace quorva::windows
