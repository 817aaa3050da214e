/*
 * Examines the browser sources of an OBS scene collection and reports pages loaded several times,
 * exact copies, and single-show overlays that run beside a master overlay; one function also
 * carries out the swap of a show overlay for the master. Addresses go through one parser built on
 * curl, whose result becomes either a page key with a parameter text or a kind of overlay. The
 * three checks read the collection, group or pair its sources, and return one finding or an empty
 * list. An index from item name to scenes supplies them with scene lists and counts. The two
 * checks that offer a change record name pairs with the source to delete first and the kept one
 * second.
 */
#include "analyse/pruefungen_browser.h"

#include <curl/curl.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/sprache.h"

namespace quorva::analyse {

// The words must be in lower case, because verdeckt lowers the key but compares the words as they
// stand here. A match anywhere in the key counts, so "design" is hidden too, through "sig". The
// length is part of the type and is repeated in the header, so a new word changes both places.
const std::array<std::string_view, 14> verdeckteParameter{
    "token", "key", "secret", "obspw", "pw", "password", "auth", "sig", "signature", "session", "sid", "apikey",
    "api_key", "code",
};

namespace {

using obs::einstellungen;
using obs::text;

// The parts of an address the checks read. Host and path as curl parsed
// them (host in lower case, path decoded); the query as key/value pairs in
// their order, each decoded on its own after the raw query was split, so an
// encoded "&" or "=" inside a value stays part of the value.
struct Adresse {
  std::string host;  // without port
  std::string port;  // as written, empty when the address names none
  std::string pfad;
  // Holds just the pieces whose key and value could both be decoded. A key may occur more than
  // once.
  std::vector<std::pair<std::string, std::string>> abfrage;

  // The first value of the key; nullptr when the query lacks it.
  const std::string* erster(std::string_view schluessel) const {
    // The returned pointer refers into abfrage, so it is valid as long as this Adresse lives and
    // its query is not changed. The key is compared exactly, including its case.
    for (const auto& [k, v] : abfrage)
      if (k == schluessel) return &v;
    return nullptr;
  }
};

// Value 0 to 15 of a hex digit in either case, or -1 for another character, which dekodiere takes
// as a broken escape.
int hexWert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding of one query piece: "+" is a blank, "%XX" a byte. A broken
// escape makes the piece unreadable.
std::optional<std::string> dekodiere(std::string_view s) {
  std::string aus;
  aus.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      aus += ' ';
    } else if (s[i] == '%') {
      // Both digits must lie inside the piece. In "%4" the size is 2 and i is 0, so 2 >= 2 rejects
      // it; "%41" has size 3 and passes.
      if (i + 2 >= s.size()) return std::nullopt;
      int h = hexWert(s[i + 1]), l = hexWert(s[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      // The result is one byte, not one character: "%C3%A4" adds two bytes that together form "ä"
      // in UTF-8.
      aus += static_cast<char>(h * 16 + l);
      // Skips the two digits; the loop's own step then moves past the last of them.
      i += 2;
    } else {
      aus += s[i];
    }
  }
  return aus;
}

// Splits an address into its parts, or returns nothing when it has no usable host. The shape is
// tested by hand first, since curl accepts more than is wanted here; curl then parses, and the raw
// query is split and decoded at the end.
std::optional<Adresse> zerlege(std::string_view roh) {
  std::string t = trimme(roh);
  // curl reads a C string: an embedded NUL would cut the address short.
  if (t.empty() || t.find('\0') != std::string::npos) return std::nullopt;
  // A host exists only after "scheme://". curl also reads "C:/x.html" and
  // "https:///x" as hosts; a drive path or an empty authority has none.
  auto schema = t.find("://");
  if (schema == std::string::npos || schema == 0 || t.size() == schema + 3 || t[schema + 3] == '/' ||
      t[schema + 3] == '\\' || !std::isalpha(static_cast<unsigned char>(t[0])) ||
      !std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(schema), [](char c) {
        // The cast is needed because the character functions of the C library are undefined for
        // negative values, which bytes of non-ASCII text can be.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      }))
    return std::nullopt;
  // The smart pointer frees the curl handle on every return path below.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return std::nullopt;
  // Any scheme: overlay tools also hand out addresses of their own kinds.
  // Blanks too: OBS's browser loads "…/my overlay?name=Max Mustermann" as
  // typed, and curl refuses them unless asked.
  if (curl_url_set(u.get(), CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return std::nullopt;
  // Fetches one part as an owned string. A missing part and an error both come back as nullopt,
  // and the caller decides what that means: host and path are required, port and query fall back
  // to an empty text.
  auto teil = [&](CURLUPart p, unsigned flags) -> std::optional<std::string> {
    char* s = nullptr;
    if (curl_url_get(u.get(), p, &s, flags) != CURLUE_OK || !s) return std::nullopt;
    std::string w(s);
    // curl allocates the string, so it has to be released with curl_free, after the copy has been
    // made.
    curl_free(s);
    return w;
  };
  Adresse a;
  auto host = teil(CURLUPART_HOST, 0);
  if (!host || host->empty()) return std::nullopt;
  a.host = klein(*host);
  a.port = teil(CURLUPART_PORT, 0).value_or("");
  auto pfad = teil(CURLUPART_PATH, CURLU_URLDECODE);
  if (!pfad) return std::nullopt;
  a.pfad = std::move(*pfad);
  std::string abfrage = teil(CURLUPART_QUERY, 0).value_or("");
  // The bound is inclusive, so an empty query runs once and its empty piece is skipped. For
  // "a=1&b" (size 5) pos goes 0, 4, 6: the pieces are "a=1" and "b", and then 6 > 5 ends the loop.
  for (std::size_t pos = 0; pos <= abfrage.size();) {
    auto ende = abfrage.find('&', pos);
    if (ende == std::string::npos) ende = abfrage.size();
    std::string_view stueck(abfrage.data() + pos, ende - pos);
    pos = ende + 1;
    if (stueck.empty()) continue;
    auto gleich = stueck.find('=');
    // Without a "=" gleich is npos, and substr(0, npos) takes the whole piece as the key; its
    // value becomes empty. Just the first "=" separates, so "a=b=c" has the value "b=c".
    auto k = dekodiere(stueck.substr(0, gleich));
    auto v = dekodiere(gleich == std::string_view::npos ? std::string_view() : stueck.substr(gleich + 1));
    // A piece that cannot be decoded is dropped on its own. The rest of the address stays usable:
    // "a=%zz&b=1" keeps b.
    if (k && v) a.abfrage.emplace_back(std::move(*k), std::move(*v));
  }
  return a;
}

// Part of the key is enough: "access_token", "apiToken" and "X-Api-Key" hide
// their values as well. Hiding a harmless value costs nothing.
bool verdeckt(std::string_view schluessel) {
  std::string k = klein(schluessel);
  return std::any_of(verdeckteParameter.begin(), verdeckteParameter.end(),
                     [&](std::string_view wort) { return k.find(wort) != std::string::npos; });
}

// Strict on the type: a number or a text such as "true" does not count as true.
bool istWahr(const Json& w) { return w.istBool() && w.wahr(); }

// Item name -> the scenes and groups that hold it, each once, sorted. Built
// once per check: a large collection has hundreds of scenes.
using SzenenIndex = std::unordered_map<std::string, std::vector<std::string>>;

// With alle set, nur is ignored and every named item is indexed; with alle false just the items
// called nur are. An item inside a group is listed under the group's name, not under the scenes
// that show the group.
SzenenIndex szenenIndex(const obs::Sammlung& s, std::string_view nur = {}, bool alle = true) {
  SzenenIndex index;
  for (const Json* q : s.Quellen()) {
    const auto& art = text((*q)["id"]);
    if (art != "scene" && art != "group") continue;
    const auto& szene = text((*q)["name"]);
    for (const auto& e : obs::liste(einstellungen(*q)["items"])) {
      if (!e.istObjekt()) continue;
      const Json& n = e["name"];
      if (!n.istText() || (!alle && n.text() != nur)) continue;
      auto& liste = index[n.text()];
      // A scene's items are visited in one run, so comparing with the last entry is enough to stop
      // repeats from the same scene.
      if (liste.empty() || liste.back() != szene) liste.push_back(szene);
    }
  }
  for (auto& [name, liste] : index) {
    std::sort(liste.begin(), liste.end());
    // Catches what the check above lets through, such as two scenes or groups of the same name
    // that are not visited in a row. unique removes neighbours only, hence the sort before it.
    liste.erase(std::unique(liste.begin(), liste.end()), liste.end());
  }
  return index;
}

// Returns a reference, either into the index, which must outlive it, or to a shared empty list
// when no scene holds the name.
const std::vector<std::string>& szenenAus(const SzenenIndex& index, const std::string& name) {
  static const std::vector<std::string> keine;
  auto it = index.find(name);
  return it == index.end() ? keine : it->second;
}

std::string szenenText(const std::vector<std::string>& szenen) {
  if (szenen.empty()) return T("in keiner Szene", "in no scene");
  std::string aus = "in: ";
  for (std::size_t i = 0; i < szenen.size(); ++i) aus += (i ? ", " : "") + szenen[i];
  return aus;
}

// A size value as the collection writes it; "?" when it is not a number.
std::string groesseText(const Json& w) { return w.istZahl() ? w.zahlText() : "?"; }

// A number read from its text form, as the log values are: a string holding
// a number counts, anything that does not parse (or overflows) is 0.
double zahlAusText(const Json& w) {
  if (w.istZahl()) return zahl(w.zahlText());
  if (w.istText()) return zahl(w.text());
  return 0;
}

bool istBrowser(const Json& q) { return text(q["id"]) == "browser_source"; }

}  // namespace

// The scheme is not part of the key, so http and https count as the same page. Host "h", port
// 8080, path "/a/" and query "show=x&b=2&token=9" give "h:8080/a (show=x)" and "b=2&token=…".
std::pair<std::string, std::string> browserSeite(std::string_view adresse) {
  auto a = zerlege(adresse);
  if (!a) return {};
  std::string seite = a->host + (a->port.empty() ? "" : ":" + a->port) + a->pfad;
  // curl reports the path "/" when the address has none, so an address with and without the final
  // slash gets the same key.
  if (seite.ends_with('/')) seite.pop_back();
  // The show selects the content, so it belongs to the key: two sources with different shows are
  // not grouped as one page.
  if (const std::string* show = a->erster("show"); show && !show->empty()) seite += " (show=" + *show + ")";
  std::vector<std::string> stuecke;
  std::vector<std::string> gesehen;
  for (const auto& [k, v] : a->abfrage) {
    // For a repeated key the first value counts, as in Adresse::erster; later ones are left out of
    // the text.
    if (k == "show" || std::find(gesehen.begin(), gesehen.end(), k) != gesehen.end()) continue;
    gesehen.push_back(k);
    // Addresses that differ just in a hidden value get the same text here. This text is for
    // display and must not be used to decide whether two sources are equal.
    stuecke.push_back(k + "=" + (verdeckt(k) ? std::string("…") : v));
  }
  // Sorting makes the text independent of the order in the address: "b=2&a=1" and "a=1&b=2" both
  // give "a=1&b=2".
  std::sort(stuecke.begin(), stuecke.end());
  std::string parameter;
  for (std::size_t i = 0; i < stuecke.size(); ++i) parameter += (i ? "&" : "") + stuecke[i];
  return {seite, parameter};
}

std::vector<std::string> szenenMit(const obs::Sammlung& s, std::string_view name) {
  // Restricts the index to the one name, so it holds at most one entry.
  auto index = szenenIndex(s, name, false);
  auto it = index.find(std::string(name));
  return it == index.end() ? std::vector<std::string>{} : it->second;
}

// Master is tested before show: an address whose path contains the overlay word is a master even
// if it also carries a show parameter.
std::pair<std::string, std::string> browserArt(std::string_view adresse) {
  auto a = zerlege(adresse);
  if (!a) return {};
  std::string domain = klein(bau().webDomain);
  // The domain itself or a subdomain of it; "evilzelvo.de" is neither.
  if (domain.empty() || (a->host != domain && !a->host.ends_with("." + domain))) return {};
  std::string wort = klein(bau().overlayPfad);
  // Without the test for an empty word, find would succeed at position 0 for each path and turn
  // every page of the domain into a master.
  if (!wort.empty() && klein(a->pfad).find(wort) != std::string::npos) return {"master", ""};
  const std::string* show = a->erster("show");
  const std::string* ansicht = a->erster("view");
  // Both parameters are needed, a non-empty show and a view of exactly "overlay". Other pages of
  // the domain have no kind.
  if (show && !show->empty() && ansicht && *ansicht == "overlay") return {"show", *show};
  return {};
}

// Groups the sources by the page key of browserSeite and lists each page that at least two of them
// load. Different parameters do not separate sources, they are shown in the hint instead.
std::vector<Befund> pruefeBrowserMehrfach(const Kontext& k) {
  if (!k.Sammlung) return {};
  struct Quelle {
    std::string name, zusatz, groesse;
    std::vector<std::string> szenen;
    // True unless the source's "shutdown" setting is literally true, so a missing setting counts
    // as running on.
    bool laeuftWeiter;
  };
  const auto index = szenenIndex(*k.Sammlung);
  // The ordered map lists the entries page by page in the order of their keys.
  std::map<std::string, std::vector<Quelle>> seiten;
  for (const Json* q : k.Sammlung->Quellen()) {
    if (!istBrowser(*q)) continue;
    const Json& e = einstellungen(*q);
    // A source that shows a local file is left out even if its settings still hold a url.
    if (istWahr(e["is_local_file"])) continue;
    auto [seite, zusatz] = browserSeite(text(e["url"]));
    if (seite.empty()) continue;
    const auto& name = text((*q)["name"]);
    seiten[seite].push_back({name, zusatz, groesseText(e["width"]) + "×" + groesseText(e["height"]),
                             szenenAus(index, name), !istWahr(e["shutdown"])});
  }
  std::vector<Eintrag> eintraege;
  // weiter counts just sources on pages that are reported, so it fits the list below the text.
  long long seitenZahl = 0, weiter = 0;
  for (auto& [seite, quellen] : seiten) {
    if (quellen.size() < 2) continue;
    ++seitenZahl;
    std::stable_sort(quellen.begin(), quellen.end(), [](const Quelle& a, const Quelle& b) { return a.name < b.name; });
    for (const auto& q : quellen) {
      std::string hinweis = q.groesse;
      if (!q.zusatz.empty()) hinweis += " · " + q.zusatz;
      if (q.laeuftWeiter) {
        hinweis += " · " + T("läuft im Hintergrund weiter", "keeps running in the background");
        ++weiter;
      }
      eintraege.push_back({q.name, fmt::sprintf("%s: „%s“ (%s)", seite, q.name, szenenText(q.szenen)), hinweis, false});
    }
  }
  if (eintraege.empty()) return {};
  // This finding is for information: unlike the other two checks it attaches no Aenderung and does
  // not set Behebbar.
  Befund f;
  f.ID = "browser_mehrfach";
  f.Bereich = bBild();
  f.Stufe = "info";
  f.Titel = fmt::sprintf(T("%d Seiten werden von mehreren Browserquellen geladen",
                           "%d pages are loaded by several browser sources"),
                         seitenZahl);
  f.Was = fmt::sprintf(T("Diese Quellen öffnen jeweils dieselbe Seite, teils mit anderen Zusätzen. %d davon laufen auch "
                         "dann weiter, wenn ihre Szene nicht zu sehen ist:",
                         "These sources open the same page, partly with different parameters. %d of them keep running "
                         "even when their scene is not visible:"),
                       weiter);
  f.Warum = T("Jede Browserquelle ist ein eigener Browser: Sie lädt die Seite, berechnet jede Animation und holt jedes "
              "Kamerabild selbst. Dieselbe Seite in mehreren Quellen kostet diese Arbeit mehrfach.",
              "Every browser source is a browser of its own: it loads the page, computes every animation and fetches "
              "every camera picture itself. The same page in several sources costs that work several times.");
  f.Loesung = T("Nur zur Übersicht. Quellen, die wirklich gleich eingestellt sind, legt der Befund „Gleiche "
                "Browserquellen“ zusammen. Quellen, die selten zu sehen sind, bekommen in ihren Eigenschaften die "
                "Option „Quelle herunterfahren, wenn nicht sichtbar“.",
                "For the overview only. Sources that are truly identical are merged by the finding “Identical browser "
                "sources”. Sources that are rarely visible get the option “Shutdown source when not visible” in their "
                "properties.");
  f.Eintraege = std::move(eintraege);
  return {f};
}

// Finds sources whose complete settings and filters agree and offers to merge each group into one
// source. The comparison uses the settings text, not the page key, so a different hidden parameter
// keeps two sources apart.
std::vector<Befund> pruefeBrowserGleich(const Kontext& k) {
  if (!k.Sammlung) return {};
  const auto& s = *k.Sammlung;
  // Canonical text: sorted keys, numbers as written; no HTML escaping, the
  // key is never shown.
  static constexpr SchreibArt kanonisch{.einzug = 0, .sortiert = true, .htmlEscape = false, .zeilenende = false};
  struct Gruppe {
    // For display in the hint; the members of a group have equal settings and therefore the same
    // page.
    std::string seite;
    std::vector<std::string> namen;
  };
  std::map<std::string, Gruppe> gruppen;
  for (const Json* q : s.Quellen()) {
    if (!istBrowser(*q)) continue;
    const Json& e = einstellungen(*q);
    auto seite = browserSeite(text(e["url"])).first;
    if (seite.empty()) continue;
    // Filters enter by kind, enabled state and settings. Their names are left out, so copies whose
    // filters are merely named differently still match. Their order is kept, so the same filters
    // in another order do not match.
    Json filter = Json::liste();
    for (const auto& f : obs::liste((*q)["filters"]))
      filter.anhaengen(Json::liste({f["id"], f["enabled"], f["settings"]}));
    std::string schluessel = schreibeJson((*q)["settings"], kanonisch) + "|" + schreibeJson(filter, kanonisch);
    auto& g = gruppen[schluessel];
    g.seite = seite;
    g.namen.push_back(text((*q)["name"]));
  }
  const auto index = szenenIndex(s);
  std::vector<Eintrag> eintraege;
  Aenderung zusammen{.Art = "geraet_zusammenlegen"};
  for (auto& [schluessel, g] : gruppen) {
    if (g.namen.size() < 2) continue;
    // The source to keep comes first: the one in the most scenes, and on a tie the first by name.
    // With "Cam" in one scene and "Cam 2" in three, "Cam 2" is kept, so fewer scene items need
    // changing.
    std::stable_sort(g.namen.begin(), g.namen.end(), [&](const std::string& a, const std::string& b) {
      auto na = szenenAus(index, a).size(), nb = szenenAus(index, b).size();
      return na != nb ? na > nb : a < b;
    });
    const std::string& behalte = g.namen.front();
    for (std::size_t i = 1; i < g.namen.size(); ++i) {
      const std::string& weg = g.namen[i];
      // A copy under the kept source's own name cannot be merged: deleting
      // it by name would delete the kept source too.
      if (weg == behalte) continue;
      // The same id goes to the change and to the entry, which ties the line shown to the pair of
      // names behind it.
      std::string id = weg + "::" + behalte;
      zusammen.merkeNamen(id, {weg, behalte});
      eintraege.push_back({id,
                           fmt::sprintf(T("„%s“ löschen, überall „%s“ verwenden", "Delete “%s”, use “%s” everywhere"),
                                        weg, behalte),
                           g.seite + " · " + szenenText(szenenAus(index, weg)), true});
    }
  }
  if (eintraege.empty()) return {};
  // The groups come in the order of their settings text, which means nothing to a reader. Sorting
  // by hint, which begins with the page, brings entries of one page together; the ID settles ties.
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.Hinweis + a.ID < b.Hinweis + b.ID; });
  Befund f;
  f.ID = "browser_gleich";
  f.Bereich = bBild();
  f.Stufe = "gelb";
  // Counts the copies to delete, not the groups or the kept sources: three equal sources with
  // different names give 2. The size is read here, before the entries are moved into the finding.
  f.Titel = fmt::sprintf(T("%d Browserquellen gibt es doppelt", "%d browser sources exist twice"), eintraege.size());
  f.Was = T("Diese Quellen sind genau gleich eingestellt wie eine andere (gleiche Adresse, gleiche Größe, gleiche "
            "Filter), laufen aber als eigener Browser:",
            "These sources are set up exactly like another one (same address, same size, same filters) but run as a "
            "separate browser:");
  f.Warum = T("Jede Kopie lädt und berechnet die Seite noch einmal. Eine einzige Quelle, die in mehreren Szenen steht, "
              "läuft dagegen nur einmal.",
              "Every copy loads and computes the page again. A single source placed in several scenes runs only once.");
  f.Loesung = T("Setzt die behaltene Quelle in allen Szenen an die Stelle der Kopie (Position und Größe bleiben) und "
                "löscht die Kopie. Das Bild ändert sich nicht, weil beide gleich eingestellt sind. Vorher wird alles "
                "gesichert.",
                "Puts the kept source in place of the copy in all scenes (position and size stay) and deletes the "
                "copy. The picture does not change because both are set up alike. Everything is backed up first.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {std::move(zusammen)};
  return {f};
}

// Sorts the sources with browserArt into masters and single shows, then gives each show a master
// of the same orientation to replace it. Both kinds must be present for a finding.
std::vector<Befund> pruefeBrowserStattMaster(const Kontext& k) {
  if (!k.Sammlung) return {};
  const auto& s = *k.Sammlung;
  struct Quelle {
    std::string name, show;
    // Portrait means strictly higher than wide: 1080×1920 is portrait, a square is not. A source
    // with neither size readable compares 0 with 0 and counts as not portrait.
    bool hochkant;
    // Number of scenes and groups that hold the source, used to choose between several masters.
    std::size_t szenen;
  };
  const auto index = szenenIndex(s);
  std::vector<Quelle> master, shows;
  for (const Json* q : s.Quellen()) {
    if (!istBrowser(*q)) continue;
    const Json& e = einstellungen(*q);
    auto [art, show] = browserArt(text(e["url"]));
    if (art.empty()) continue;
    const auto& name = text((*q)["name"]);
    Quelle neu{name, show, zahlAusText(e["height"]) > zahlAusText(e["width"]), szenenAus(index, name).size()};
    (art == "master" ? master : shows).push_back(std::move(neu));
  }
  if (master.empty() || shows.empty()) return {};
  std::stable_sort(shows.begin(), shows.end(), [](const Quelle& a, const Quelle& b) { return a.name < b.name; });
  std::vector<Eintrag> eintraege;
  Aenderung tausch{.Art = "browser_auf_master"};
  for (const auto& sh : shows) {
    // Takes the matching master that stands in the most scenes. The comparison is strict, so the
    // earlier one in the collection wins a tie: with counts 2, 5 and 5 the second is taken. The
    // pointer refers into master, which must not change during the loop.
    const Quelle* m = nullptr;
    for (const auto& kandidat : master)
      if (kandidat.hochkant == sh.hochkant && (!m || kandidat.szenen > m->szenen)) m = &kandidat;
    // No master of the same orientation, or one of the same name (the swap
    // would delete it with the show).
    if (!m || m->name == sh.name) continue;
    std::string id = sh.name + "::" + m->name;
    tausch.merkeNamen(id, {sh.name, m->name});
    eintraege.push_back({id,
                         fmt::sprintf(T("„%s“ (Show %s) löschen, dort „%s“ verwenden",
                                        "Delete “%s” (show %s), use “%s” there"),
                                      sh.name, sh.show, m->name),
                         szenenText(szenenAus(index, sh.name)), true});
  }
  if (eintraege.empty()) return {};
  Befund f;
  f.ID = "browser_statt_master";
  f.Bereich = bBild();
  f.Stufe = "gelb";
  f.Titel = fmt::sprintf(T("%d Show-Overlays laufen einzeln neben der Master-Quelle",
                           "%d show overlays run separately next to the master source"),
                         eintraege.size());
  f.Was = T("Deine Master-Quelle zeigt immer die Show, die gerade läuft. Diese Quellen laden zusätzlich je eine einzelne "
            "Show:",
            "Your master source always shows the show that is currently running. These sources additionally load one "
            "single show each:");
  f.Warum = T("Jede dieser Quellen ist ein eigener Browser, der seine Show geladen hält, Animationen berechnet und "
              "Kamerabilder holt, auch während eine ganz andere Show läuft.",
              "Each of these sources is a browser of its own that keeps its show loaded, computes animations and "
              "fetches camera pictures, even while a completely different show runs.");
  f.Loesung = T("Setzt die Master-Quelle in jeder Szene an die Stelle des einzelnen Overlays (Position und Größe bleiben) "
                "und löscht das einzelne Overlay. Steht die Master-Quelle schon in der Szene, wird das Overlay dort nur "
                "entfernt. Vorher wird alles gesichert.",
                "Puts the master source in place of the single overlay in every scene (position and size stay) and "
                "deletes the single overlay. Where the master is already in the scene, the overlay is only removed "
                "there. Everything is backed up first.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {std::move(tausch)};
  return {f};
}

// Works in three steps: check that both names exist, point the scene items at the master, then
// remove the show source. The checks come before the first write, so a failure leaves the
// collection as it was.
reparatur::Zeile browserAufMaster(obs::Sammlung& s, const std::string& show, const std::string& master) {
  Json* quelle = nullptr;
  // The loop runs to the end, so if several sources share the name, the last one supplies the
  // uuid.
  for (Json* q : reparatur::quellenVon(s))
    if (text((*q)["name"]) == master) quelle = q;
  if (!quelle || show == master) return {fmt::sprintf(T("✗ „%s“ nicht gefunden", "✗ “%s” not found"), master), false};
  // Renamed or deleted since the examination: with no source and no item of
  // that name there is nothing to swap, and "deleted" would be untrue.
  bool showDa = false;
  for (Json* q : reparatur::quellenVon(s)) {
    if (text((*q)["name"]) == show) showDa = true;
    for (const auto& i : obs::liste(einstellungen(*q)["items"]))
      if (i.istObjekt() && text(i["name"]) == show) showDa = true;
    if (showDa) break;
  }
  if (!showDa) return {fmt::sprintf(T("✗ „%s“ nicht gefunden", "✗ “%s” not found"), show), false};
  Json uuid = (*quelle)["uuid"];  // copied: the removal below moves the objects
  // Counts the scenes and groups in which an item was replaced; those that already held the master
  // are not included in the message.
  int n = 0;
  for (Json* q : reparatur::quellenVon(s)) {
    Json* e = q->finde("settings");
    // Sources without a list of items, such as the browser sources themselves, are passed over
    // here.
    Json* items = e && e->istObjekt() ? e->finde("items") : nullptr;
    if (!items || !items->istListe()) continue;
    Json* erstes = nullptr;
    bool hatMaster = false;
    // The whole list is read before anything is changed, because the master may stand after the
    // show item. With the items show, show and no master, just the first becomes the master and
    // the second is left to the removal below, so the master does not appear twice.
    for (auto& i : items->elemente()) {
      if (!i.istObjekt()) continue;
      const auto& name = text(i["name"]);
      if (name == master) hatMaster = true;
      else if (!erstes && name == show) erstes = &i;
    }
    // Where the master is already present, nothing is replaced; the show item there goes with the
    // removal below.
    if (hatMaster || !erstes) continue;
    erstes->setze("name", master);
    // The item names its source by name and by uuid, so both have to change together. Its other
    // fields are left alone, which keeps position and size.
    erstes->setze("source_uuid", uuid);
    ++n;
  }
  // Must come after the loop: the replaced items no longer carry the show's name by then, so a
  // removal by that name leaves them in place.
  s.Entferne({show});
  // The two languages name the count and the master in a different order, so each has its own call
  // with its own argument order instead of one shared format through T.
  if (aktuelleSprache() == "de") return {fmt::sprintf("„%s“ gelöscht, in %d Szenen steht jetzt „%s“", show, n, master), true};
  return {fmt::sprintf("“%s” deleted, “%s” now in %d scenes", show, master, n), true};
}

}  // namespace quorva::analyse
