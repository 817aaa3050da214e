/*
 * Finds sources and plugins that cause trouble during a stream by combining the scene collection
 * with values already gathered from the OBS log. Each check takes the context read-only and
 * returns a list of findings, which is empty when its input is missing or nothing applies. A
 * finding holds the text, the entries the user can tick and a change that names the kind of
 * repair; nothing is altered here. The restart check and the network check look at the same media
 * sources from opposite sides: one wants to keep a working connection open, the other wants to
 * stop a useless one, and their visibility and failure conditions keep them apart.
 */
#include "analyse/pruefungen_quellen.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <set>

#include "basis/sprache.h"
#include "reparatur/reparaturen.h"

namespace quorva::analyse {

// The table drives pruefeNeuStart: a row names a source kind and the option that has to be true in
// its settings. All text is held as string_view, so rows must point at literals or other storage
// that lives as long as the program. The array size is part of the declared type, so adding a row
// means changing the 4 in the header as well.
const std::array<NeustartOption, 4> neustartOptionen{{
    {"browser_source", "shutdown", false, "Browser: „Quelle herunterfahren, wenn nicht sichtbar“",
     "Browser: “Shutdown source when not visible”", false,
     "Danach läuft die Webseite im Hintergrund weiter und ist beim Umschalten sofort da. An lassen, wenn sie nur selten gebraucht wird.",
     "Afterwards the page keeps running in the background and is there instantly. Leave it on if the source is rarely used."},
    {"browser_source", "restart_when_active", false, "Browser: „Browser aktualisieren, wenn Szene aktiv wird“",
     "Browser: “Refresh browser when scene becomes active”", false,
     "Danach wird die Seite beim Umschalten nicht mehr neu geladen. An lassen, wenn das Widget bei jedem Einblenden von vorne starten soll (z. B. Intro).",
     "Afterwards the page is no longer reloaded on switch. Leave it on if the widget should restart every time it appears (e.g. an intro)."},
    {"ffmpeg_source", "close_when_inactive", true,
     "Netzwerk-Video: „Datei schließen, wenn inaktiv“ (baut die Verbindung jedes Mal neu auf)",
     "Network video: “Close file when inactive” (reconnects every time)", true,
     "Danach bleibt die Verbindung offen und das Bild ist beim Umschalten sofort da. Nur sinnvoll, wenn dieser Stream (z. B. vom Handy) während des Streams dauerhaft läuft. Sonst versucht OBS jede Sekunde neu, sich zu verbinden.",
     "Afterwards the connection stays open and the picture is there instantly. Only useful if this stream (e.g. from a phone) runs the whole time. Otherwise OBS retries connecting every second."},
    {"dshow_input", "deactivate_when_not_showing", false,
     "Kamera: „Deaktivieren, wenn nicht angezeigt“ (Kamera startet jedes Mal neu)",
     "Camera: “Deactivate when not showing” (camera restarts every time)", true,
     "Danach bleibt die Kamera an und ist beim Umschalten sofort da.",
     "Afterwards the camera stays on and is there instantly when switching."},
}};

namespace {

// These two are not opposites. A value that is not a boolean is neither true nor false, so
// !istFalsch means "true or not stated", while istFalsch demands an explicit false.
bool istWahr(const Json& w) { return w.istBool() && w.wahr(); }
bool istFalsch(const Json& w) { return w.istBool() && !w.wahr(); }

// Counts matches that do not overlap, because each search resumes behind the previous match: "aa"
// occurs twice in "aaaa", not three times.
std::size_t vorkommen(std::string_view text, std::string_view teil) {
  // Without this exit the loop would never end, since an empty part is found at every position and
  // p would not advance.
  if (teil.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t p = text.find(teil); p != std::string_view::npos; p = text.find(teil, p + teil.size())) ++n;
  return n;
}

// Number of "MP: Failed to open media: '<input>'" in the log: read from the
// one pass over the log; an input that is empty or holds a quote cannot be
// told apart there and is counted in the log itself.
long long fehlschlaege(const Kontext& k, const std::string& eingabe) {
  if (eingabe.empty() || eingabe.find('\'') != std::string::npos)
    return static_cast<long long>(vorkommen(k.Log, "MP: Failed to open media: '" + eingabe + "'"));
  // The map is keyed by the input string, and an input that is not in it has no recorded failure.
  const auto& n = k.logWerte().fehlversuche;
  auto it = n.find(eingabe);
  return it == n.end() ? 0 : it->second;
}

// The collection counts name uses lazily on first request; the context owns it
// as a non-const object, so counting through the const view is sound.
long long verwendungen(const Kontext& k, std::string_view name) {
  // The collection pointer is dereferenced without a test, so callers have to check k.Sammlung
  // first, as both callers here do.
  return const_cast<obs::Sammlung&>(*k.Sammlung).Verwendungen(name);
}

}  // namespace

// The art is compared first, so options of the same name on another kind of source do not count.
// For a network-only row, a media source whose settings lack "is_local_file" does not match,
// because istFalsch needs an explicit false.
bool optionTrifft(const NeustartOption& o, std::string_view art, const Json& einstellungen) {
  if (art != o.Art || !istWahr(einstellungen[o.Schluessel])) return false;
  return !o.NurNetz || istFalsch(einstellungen["is_local_file"]);
}

// Walks the "items" of every source's settings and stops at the first visible match. An item
// without a "visible" value counts as shown, so only an explicit false hides it. The visibility of
// a group is not followed further: an item shown inside a hidden group still counts.
bool irgendwoSichtbar(const obs::Sammlung& s, std::string_view name) {
  for (const Json* q : s.Quellen())
    for (const auto& e : obs::liste(obs::einstellungen(*q)["items"]))
      if (e.istObjekt() && obs::text(e["name"]) == name && !istFalsch(e["visible"])) return true;
  return false;
}

// Tests each source that is used more than once against the whole option table. One source can
// yield several entries, for example a browser source with both "shutdown" and
// "restart_when_active" set, so that the user can decide on each option separately.
std::vector<Befund> pruefeNeuStart(const Kontext& k) {
  if (!k.Sammlung) return {};
  const auto& s = *k.Sammlung;
  std::vector<Eintrag> eintraege;
  for (const Json* q : s.Quellen()) {
    const auto& name = obs::text((*q)["name"]);
    const auto& art = obs::text((*q)["id"]);
    const Json& e = obs::einstellungen(*q);
    // The count goes by source name. A source used once or not at all is dropped here, before its
    // options are looked at.
    if (verwendungen(k, name) <= 1) continue;
    for (const auto& o : neustartOptionen) {
      if (!optionTrifft(o, art, e)) continue;
      // Keeping a connection open only pays if the stream is really there. A source hidden
      // everywhere, or one with more than 4 failed attempts in the log, would only retry in the
      // background after the change. With 4 failures it is still offered, with 5 it is not.
      if (o.NurNetz) {
        if (!irgendwoSichtbar(s, name)) continue;
        if (fehlschlaege(k, obs::text(e["input"])) > 4) continue;
      }
      // The ID joins source name and option key, for example "Chat::shutdown". The change further
      // down states only its kind, so the entry is what tells which option of which source is
      // meant.
      eintraege.push_back({name + "::" + std::string(o.Schluessel),
                           fmt::sprintf("„%s“ · %s", name, T(o.TitelDe, o.TitelEn)), T(o.HinweisDe, o.HinweisEn),
                           o.Vorgewaehlt});
    }
  }
  if (eintraege.empty()) return {};
  // Entries whose texts compare equal after klein keep the order of the collection, so the list
  // stays the same from run to run.
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return klein(a.Text) < klein(b.Text); });
  Befund f;
  f.ID = "neustart_beim_wechsel";
  f.Bereich = bBild();
  // Seven entries stay at info, eight raise the finding to gelb.
  f.Stufe = eintraege.size() >= 8 ? "gelb" : "info";
  f.Titel = mehrzahl(static_cast<long long>(eintraege.size()),
                     T("1 Quelle startet bei jedem Szenenwechsel neu", "1 source restarts on every scene switch"),
                     T("%d Quellen starten bei jedem Szenenwechsel neu", "%d sources restart on every scene switch"));
  f.Was = T("Bei diesen Quellen ist eingestellt, dass sie beim Umschalten neu geladen werden:",
            "These sources are set to reload when you switch scenes:");
  f.Warum = T("Genau im Moment des Umschaltens muss OBS dann eine Webseite neu laden, eine Verbindung neu aufbauen oder "
              "eine Kamera neu starten. Das ist das kurze Hängen oder Aufblitzen beim Szenenwechsel. Manchmal ist das "
              "gewollt, etwa bei einem Widget, das bei jedem Einblenden von vorne starten soll.",
              "Right at the moment of the switch OBS then has to reload a web page, rebuild a connection or restart a "
              "camera. That is the short hang or flash on a scene switch. Sometimes this is wanted, for example for a "
              "widget that should start from the beginning whenever it is shown.");
  f.Loesung = T("Schaltet bei jeder angehakten Quelle genau die genannte OBS-Option ab, sonst nichts. Die Quelle läuft "
                "dann im Hintergrund weiter und ist beim Umschalten sofort da (das braucht etwas mehr Speicher). Vorher "
                "schließt das Programm OBS und sichert alles; „Wiederherstellen“ holt alles zurück. Vorausgewählt sind "
                "nur Netzwerk-Videos und Kameras, weil sie fast immer die Hänger machen.",
                "Switches off exactly the named OBS option for each ticked source, nothing else. The source then keeps "
                "running in the background and is there at once when switching (using a little more memory). The "
                "program first closes OBS and backs everything up; “Restore” brings it all back. Only network videos "
                "and cameras are pre-selected because they almost always cause the hitches.");
  f.Behebbar = true;
  // This has to run before the entries are moved into the finding on the next line, because the
  // local list can no longer be relied on afterwards. The finding is preselected as soon as one of
  // its entries is; with browser entries alone it stays unticked.
  f.Vorgewaehlt = std::any_of(eintraege.begin(), eintraege.end(), [](const Eintrag& e) { return e.Vorgewaehlt; });
  f.Eintraege = std::move(eintraege);
  f.Aenderungen = {{.Art = "einstellung_aus"}};
  return {f};
}

// Turns the module paths from the log into plugin names and offers each name once. The scene
// collection is not needed, so the check also works from a log alone.
std::vector<Befund> pruefeNichtGeladen(const Kontext& k) {
  std::vector<Eintrag> eintraege;
  std::set<std::string> gesehen;
  for (std::string pfad : k.logWerte().nichtGeladen) {
    // The loop variable is a copy, so the paths held in the log values keep their original
    // separators.
    std::replace(pfad.begin(), pfad.end(), '\\', '/');
    // Takes what follows the last slash, or the whole text if there is none:
    // "plugins/64bit/foo.dll" becomes "foo.dll" here and "foo" once the ending is cut off.
    std::string name = pfad.substr(pfad.find_last_of('/') == std::string::npos ? 0 : pfad.find_last_of('/') + 1);
    if (name.ends_with(".dll")) name.resize(name.size() - 4);
    // A path ending in a slash leaves an empty name and is skipped. The same plugin logged under
    // two folders, or twice in one, gives a single entry because the set refuses the second
    // insert.
    if (name.empty() || !gesehen.insert(name).second) continue;
    eintraege.push_back({name, name,
                         T("OBS lädt dieses Plugin nicht mehr, meist weil es nicht zu deiner OBS-Version passt. Es tut nichts, liegt aber noch im Ordner.",
                           "OBS no longer loads this plugin, usually because it does not match your OBS version. It does nothing but is still in the folder."),
                         true});
  }
  if (eintraege.empty()) return {};
  Befund f;
  f.ID = "plugin_nicht_geladen";
  f.Bereich = bPlugins();
  f.Stufe = "info";
  f.AusLog = true;
  f.Titel = mehrzahl(static_cast<long long>(eintraege.size()),
                     T("1 Plugin wird von OBS nicht mehr geladen", "1 plugin is no longer loaded by OBS"),
                     T("%d Plugins werden von OBS nicht mehr geladen", "%d plugins are no longer loaded by OBS"));
  f.Was = T("Diese Plugins liegen im OBS-Ordner, OBS lehnt sie beim Start aber ab:",
            "These plugins are in the OBS folder, but OBS rejects them at startup:");
  f.Warum = T("Sie funktionieren nicht mehr und können nach einem OBS-Update Warnungen oder Probleme machen. Deine Szenen "
              "brauchen sie nicht, sonst würde dort schon etwas fehlen.",
              "They no longer work and can cause warnings or problems after an OBS update. Your scenes do not need them, "
              "or something would be missing there already.");
  f.Loesung = T("Die Dateien der angehakten Plugins werden in die Plugin-Sicherung verschoben, nichts wird gelöscht. "
                "Windows fragt einmal nach Adminrechten.",
                "The files of the ticked plugins are moved to the plugin backup; nothing is deleted. Windows asks once "
                "for administrator rights.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {{.Art = "plugins_entfernen"}};
  return {f};
}

// Groups the DShow blocks of the log by device path and reports each path that two or more blocks
// share. The path decides and not the displayed device name, so two cameras of the same model are
// kept apart as long as their paths differ.
std::vector<Befund> pruefeGeraetDoppelt(const Kontext& k) {
  auto it = k.LogBloecke.find("DShow Device");
  if (it == k.LogBloecke.end()) return {};
  std::map<std::string, std::vector<std::string>> namenVon;
  std::map<std::string, std::string> fps, anzeige;
  auto wert = [](const logBlock& b, const char* schluessel) {
    auto w = b.Zeilen.find(schluessel);
    return w == b.Zeilen.end() ? std::string() : w->second;
  };
  for (const auto& b : letzteBloecke(it->second)) {
    std::string pfad = wert(b, "video path");
    // Without a path a block cannot be assigned to a device. If it were kept, all such blocks
    // would fall into one group and look like a shared device.
    if (pfad.empty()) continue;
    namenVon[pfad].push_back(b.Name);
    std::string rate = wert(b, "fps");
    auto anfang = rate.find_first_not_of(" \t");
    // Keeps only the first word of the value: " 60.00 (x)" becomes "60.00" and then "60", while
    // "59.94" stays as it is. If no blank follows, the computed length is far too large, which
    // substr cuts at the end of the string.
    rate = anfang == std::string::npos ? "" : rate.substr(anfang, rate.find_first_of(" \t", anfang) - anfang);
    if (rate.ends_with(".00")) rate.resize(rate.size() - 3);
    // The rate is stored per source name and the display name per device path; a later block with
    // the same key replaces the earlier value.
    fps[b.Name] = rate;
    anzeige[pfad] = wert(b, "video device");
  }
  std::vector<Befund> aus;
  for (auto& [pfad, namen] : namenVon) {
    if (namen.size() < 2) continue;
    // Sorting makes the list handed to behalteGeraet and the order of the entries independent of
    // the order in the log.
    std::sort(namen.begin(), namen.end());
    std::string behalte = reparatur::behalteGeraet(k, namen, fps);
    Befund f;
    f.ID = "geraet_doppelt";
    f.Bereich = bBild();
    f.Stufe = "gelb";
    f.AusLog = true;
    Aenderung zusammen{.Art = "geraet_zusammenlegen"};
    // Each source except the kept one gets its own entry. With A, B and C on one device and B
    // kept, the IDs are "A::B" and "C::B". The same ID is registered with the change together with
    // the pair of names, so a ticked entry can be matched to its pair without splitting the
    // string.
    for (const auto& n : namen) {
      if (n == behalte) continue;
      zusammen.merkeNamen(n + "::" + behalte, {n, behalte});
      f.Eintraege.push_back(
          {n + "::" + behalte,
           fmt::sprintf(T("„%s“ (%s Bilder/s) löschen, überall „%s“ (%s Bilder/s) verwenden",
                          "Delete “%s” (%s fps), use “%s” (%s fps) everywhere"),
                        n, fps[n], behalte, fps[behalte]),
           T("Position und Größe in den Szenen bleiben. Filter, die nur an der gelöschten Quelle hingen, fallen weg.",
             "Position and size in the scenes stay. Filters that were only on the deleted source are removed."),
           true});
    }
    f.Titel = fmt::sprintf(T("%d Quellen teilen sich „%s“", "%d sources share “%s”"), namen.size(), anzeige[pfad]);
    f.Was = T("Diese Quellen öffnen dieselbe Capture-Karte bzw. Kamera:", "These sources open the same capture card or camera:");
    f.Warum = T("Ein Gerät kann nur ein Bild gleichzeitig liefern. Wollen zwei Quellen es mit verschiedenen Einstellungen, "
                "startet das Gerät bei jedem Umschalten neu: Ruckeln, schwarze Bilder und Tonaussetzer, die allen Ton "
                "verzögern.",
                "A device can deliver only one picture at a time. When two sources want it with different settings, the "
                "device restarts on every switch: stutter, black pictures and audio dropouts that delay all the audio.");
    f.Loesung = T("Behält die Quelle, deren Bildrate zu OBS passt, setzt sie in allen Szenen an die Stelle der anderen und "
                  "löscht die andere. Vorher wird alles gesichert.",
                  "Keeps the source whose frame rate matches OBS, puts it in place of the other one in all scenes and "
                  "deletes the other. Everything is backed up first.");
    f.Behebbar = f.Vorgewaehlt = true;
    f.Aenderungen = {std::move(zusammen)};
    aus.push_back(std::move(f));
  }
  return aus;
}

// Collects entries in two passes. The first goes through the collection for media sources that are
// hidden everywhere yet stay connected; the second goes through the log for inputs with 20 or more
// failures. Without a collection the first pass is left out and the second falls back to showing
// the input itself.
std::vector<Befund> pruefeNetzQuelleOhneSignal(const Kontext& k) {
  const auto& fehler = k.logWerte().fehlversuche;
  std::vector<Eintrag> eintraege;
  std::map<std::string, std::string> quelleVon;  // input -> last media source name with it
  if (k.Sammlung) {
    const auto& s = *k.Sammlung;
    for (const Json* q : s.Quellen()) {
      const auto& name = obs::text((*q)["name"]);
      const Json& e = obs::einstellungen(*q);
      const auto& eingabe = obs::text(e["input"]);
      if (obs::text((*q)["id"]) != "ffmpeg_source") continue;
      // Filled before the filters below, so that the second pass can also name sources which the
      // first pass drops. If several sources share an input, the last one gives the name.
      quelleVon[eingabe] = name;
      // Local files do not connect to anything, and a source that already closes when inactive
      // does not keep its connection while hidden. A source without an explicit "is_local_file" of
      // false is left out too.
      if (!istFalsch(e["is_local_file"]) || eingabe.empty() || istWahr(e["close_when_inactive"])) continue;
      auto f = fehler.find(eingabe);
      // From 20 failures on, the second pass reports the input. Stopping at 19 here prevents a
      // second entry with the same ID for it.
      if ((f == fehler.end() ? 0 : f->second) > 19) continue;
      if (verwendungen(k, name) <= 1 || irgendwoSichtbar(s, name)) continue;
      eintraege.push_back({eingabe,
                           fmt::sprintf(T("„%s“ ist ausgeblendet, verbindet sich aber im Hintergrund weiter",
                                          "“%s” is hidden but keeps connecting in the background"),
                                        name),
                           "", true});
    }
  }
  for (const auto& [eingabe, n] : fehler) {
    if (n < 20) continue;
    auto frage = eingabe.find('?');
    // Shortens the displayed text at the first question mark, so "abc?x=1" is shown as "abc?…". An
    // input that begins with a question mark is shown whole, as nothing would be left before the
    // cut.
    std::string kurz = frage != std::string::npos && frage > 0 ? eingabe.substr(0, frage) + "?…" : eingabe;
    auto q = quelleVon.find(eingabe);
    std::string label = q != quelleVon.end() ? "„" + q->second + "“" : kurz;
    // The ID carries the full input, not the shortened one, so two inputs that differ only behind
    // the question mark remain separate entries.
    eintraege.push_back({eingabe, fmt::sprintf(T("%s: %d Fehlversuche", "%s: %d failed attempts"), label, n), kurz, true});
  }
  if (eintraege.empty()) return {};
  std::stable_sort(eintraege.begin(), eintraege.end(), [](const Eintrag& a, const Eintrag& b) { return a.Text < b.Text; });
  Befund f;
  f.ID = "netzquelle_ohne_signal";
  f.Bereich = bBild();
  f.Stufe = "gelb";
  f.AusLog = true;
  f.Titel = T("Eine Netzwerk-Quelle versucht dauernd, sich zu verbinden", "A network source keeps trying to connect");
  f.Was = T("Diese Quellen (SRT/RTMP) bekommen kein Signal und verbinden sich immer wieder neu:",
            "These sources (SRT/RTMP) get no signal and reconnect over and over:");
  f.Warum = T("Läuft der Stream vom Handy oder von der zweiten Kamera gerade nicht, versucht OBS es jede Sekunde neu. Das "
              "ist unnötige Arbeit und kann OBS kurz aufhalten.",
              "When the stream from the phone or a second camera is not running, OBS retries every second. That is "
              "needless work and can hold OBS up briefly.");
  f.Loesung = T("Blendet die Quelle in allen Szenen aus und hakt „Datei schließen, wenn inaktiv“ an. Sie verbindet sich "
                "dann nur, wenn du sie wieder einblendest. Gelöscht wird nichts.",
                "Hides the source in all scenes and ticks “Close file when inactive”, so that it only connects when you "
                "show it again. Nothing is deleted.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {{.Art = "netzquelle_aus"}};
  return {f};
}

}  // namespace quorva::analyse
