/*
 * Reports sources of the OBS scene collection that show nothing or are used nowhere, and offers to
 * delete them. Each check gathers one Eintrag per affected source, stops with an empty result when
 * it finds none, and otherwise fills a Befund and attaches the shared removal change. The
 * unused-source check differs: given a collection, it answers with a "gut" finding when nothing is
 * wrong. The monitor check reads the log alone, the source-kind check matches log against
 * collection, the file check also looks at the disk, and the unused-source check relies on the
 * collection's use counts. The checks do not need each other's results, so they can run in any
 * order.
 */
#include "analyse/pruefungen_aufraeumen.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::analyse {

namespace {

struct TypZeile {
  std::string_view art, de, en;
};

// typName compares art exactly and scans from the front, so the order of rows is free as long as
// each art appears once. The array size has to grow with the rows, because an extra initialiser
// does not compile.
constexpr std::array<TypZeile, 17> typNamen{{
    {"image_source", "Bild", "Image"},
    {"ffmpeg_source", "Video/Medien", "Media Source"},
    {"browser_source", "Browser", "Browser"},
    {"text_gdiplus", "Text", "Text"},
    {"text_gdiplus_v2", "Text", "Text"},
    {"text_gdiplus_v3", "Text", "Text"},
    {"color_source", "Farbe", "Color Source"},
    {"color_source_v3", "Farbe", "Color Source"},
    {"dshow_input", "Kamera/Capture", "Camera/Capture"},
    {"wasapi_input_capture", "Mikrofon", "Microphone"},
    {"wasapi_output_capture", "Desktop-Ton", "Desktop audio"},
    {"wasapi_process_output_capture", "Programm-Ton", "Application audio"},
    {"monitor_capture", "Bildschirm", "Display Capture"},
    {"window_capture", "Fenster", "Window Capture"},
    {"game_capture", "Spiel", "Game Capture"},
    {"slideshow", "Diashow", "Slideshow"},
    {"vlc_source", "VLC-Wiedergabeliste", "VLC playlist"},
}};

// Kinds the unused-source check never lists besides scenes and groups.
const std::set<std::string, std::less<>> nieTot{"draw_source"};

// The change carries its kind but no source names. What gets deleted follows from the ticked
// entries, which is why the checks put the source name first in each Eintrag.
Aenderung entfernen() { return {.Art = "quellen_entfernen"}; }

// Ignores case, so "bild" and "Bild" end up next to each other; being stable, the sort leaves such
// equal texts in collection order.
void sortiereKlein(std::vector<Eintrag>& e) {
  std::stable_sort(e.begin(), e.end(), [](const Eintrag& a, const Eintrag& b) { return klein(a.Text) < klein(b.Text); });
}

// The last element of a path written with "/" or "\".
std::string dateiName(std::string_view pfad) {
  // Accepts both separators mixed: "C:\Bilder/logo.png" gives "logo.png". A path without a
  // separator comes back whole.
  auto p = pfad.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? pfad : pfad.substr(p + 1));
}

// A Windows volume at the start of a path: "D:" or "\\server\share"; "" otherwise.
std::string laufwerk(std::string_view pfad) {
  // Returns the two characters without a trailing separator, "D:\a.png" becoming "D:", so a caller
  // that wants the root has to append it.
  if (pfad.size() >= 2 && pfad[1] == ':' && ((pfad[0] >= 'A' && pfad[0] <= 'Z') || (pfad[0] >= 'a' && pfad[0] <= 'z')))
    return std::string(pfad.substr(0, 2));
  // For "\\nas\bilder\logo.png" the search from index 2 finds the separator after the server at 5
  // and the one after the share at 12, so the first 12 characters, "\\nas\bilder", are returned.
  if (pfad.size() > 2 && (pfad.starts_with("\\\\") || pfad.starts_with("//"))) {
    auto server = pfad.find_first_of("/\\", 2);
    // A server name alone is no volume, and a third separator directly after the first two means
    // the server name is empty; both give "".
    if (server == std::string_view::npos || server == 2) return {};
    auto freigabe = pfad.find_first_of("/\\", server + 1);
    if (freigabe == server + 1) return {};
    return std::string(pfad.substr(0, freigabe == std::string_view::npos ? pfad.size() : freigabe));
  }
  return {};
}

bool gibtEs(const std::string& pfad) {
  // The error_code overload reports file system errors through f instead of throwing. An error
  // counts as not there, and a directory counts as there just like a file.
  std::error_code f;
  (void)std::filesystem::status(zuPfad(pfad), f);
  return !f;
}


// The collection counts name uses lazily on first request; the context owns it
// as a non-const object, so counting through the const view is sound.
long long verwendungen(const Kontext& k, std::string_view name) {
  // Sammlung is dereferenced unchecked, so a caller has to rule out null first, as
  // pruefeToteQuellen does.
  return const_cast<obs::Sammlung&>(*k.Sammlung).Verwendungen(name);
}

}  // namespace

std::string typName(std::string_view art) {
  // Versioned kinds need a row of their own: "color_source_v3" is translated, while
  // "color_source_v2" would come back unchanged.
  for (const auto& z : typNamen)
    if (z.art == art) return T(z.de, z.en);
  return std::string(art);
}

// Needs no scene collection: the names come from the log blocks, so this check also works when
// k.Sammlung is null.
std::vector<Befund> pruefeFehlendeMonitore(const Kontext& k) {
  auto it = k.LogBloecke.find("duplicator-monitor-capture");
  if (it == k.LogBloecke.end()) return {};
  std::vector<Eintrag> eintraege;
  for (const auto& b : letzteBloecke(it->second)) {
    auto d = b.Zeilen.find("display");
    // A size of zero at the end of the display line marks the lost monitor. A line ending in
    // "(1920x1080)" is passed over, as is a block with no display line.
    if (d == b.Zeilen.end() || !trimme(d->second).ends_with("(0x0)")) continue;
    // Entries start unticked because choosing the monitor again in OBS also repairs the source,
    // and deleting it would lose its place in the scenes.
    eintraege.push_back({b.Name,
                         fmt::sprintf(T("„%s“ zeigt auf einen Bildschirm, den es nicht mehr gibt",
                                        "“%s” points to a display that no longer exists"),
                                      b.Name),
                         "", false});
  }
  if (eintraege.empty()) return {};
  Befund f;
  f.ID = "monitor_fehlt";
  f.Bereich = bAufraeumen();
  f.Stufe = "gelb";
  f.AusLog = true;
  f.Titel = T("Bildschirmaufnahmen bleiben schwarz", "Display captures stay black");
  f.Was = T("Diese Bildschirmaufnahmen finden ihren Monitor nicht mehr (Windows hat ihn neu erkannt oder er ist abgesteckt):",
            "These display captures can no longer find their monitor (Windows re-detected it or it was unplugged):");
  f.Warum = T("Sie zeigen nur Schwarz. Wo sie benutzt werden, fehlt dein Bildschirm.",
              "They only show black. Wherever they are used, your screen is missing.");
  f.Loesung = T("Entweder in den Eigenschaften der Quelle den Monitor neu wählen, oder sie hier anhaken und aus allen "
                "Szenen löschen.",
                "Either choose the monitor again in the source's properties, or tick them here and delete them from all "
                "scenes.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = true;
  f.Aenderungen = {entfernen()};
  return {f};
}

std::vector<Befund> pruefeFehlendeQuelltypen(const Kontext& k) {
  if (!k.Sammlung) return {};
  // The log supplies the kinds and the collection supplies the sources of those kinds. With no
  // kind reported, the collection is not walked at all.
  const std::set<std::string>& arten = k.logWerte().fehlendeQuelltypen;
  if (arten.empty()) return {};
  std::vector<Eintrag> eintraege;
  for (const Json* q : k.Sammlung->Quellen()) {
    const auto& id = obs::text((*q)["id"]);
    if (!arten.contains(id)) continue;
    const auto& name = obs::text((*q)["name"]);
    eintraege.push_back({name, fmt::sprintf(T("„%s“ (Typ %s)", "“%s” (type %s)"), name, id), "", true});
  }
  if (eintraege.empty()) return {};
  Befund f;
  f.ID = "quelltyp_fehlt";
  f.Bereich = bAufraeumen();
  f.Stufe = "gelb";
  f.AusLog = true;
  f.Titel = T("Quellen von Plugins, die es nicht mehr gibt", "Sources from plugins that no longer exist");
  f.Was = T("Diese Quellen gehören zu einem Plugin, das nicht mehr installiert ist (z. B. StreamElements SE.Live):",
            "These sources belong to a plugin that is no longer installed (e.g. StreamElements SE.Live):");
  f.Warum = T("Sie können nichts mehr anzeigen, aber OBS schleppt sie bei jedem Start mit und meldet Fehler.",
              "They cannot show anything any more, but OBS drags them along at every start and reports errors.");
  f.Loesung = T("Löscht sie aus allen Szenen.", "Deletes them from all scenes.");
  f.Eintraege = std::move(eintraege);
  // Preselected, unlike the monitor check, since the solution offered here is deletion alone.
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {entfernen()};
  return {f};
}

std::vector<Befund> pruefeFehlendeDateien(const Kontext& k) {
  if (!k.Sammlung) return {};
  std::vector<Eintrag> eintraege;
  for (const Json* q : k.Sammlung->Quellen()) {
    const auto& id = obs::text((*q)["id"]);
    const Json& e = obs::einstellungen(*q);
    // Stays empty for kinds other than the two below, and the emptiness test after the branches
    // then skips them.
    std::string pfad;
    if (id == "image_source") {
      pfad = obs::text(e["file"]);
    } else if (id == "ffmpeg_source") {
      // Only an explicit false means the source plays something other than a local file. A missing
      // or non-boolean value is treated as local, so the path is still checked.
      const Json& lokal = e["is_local_file"];
      if (lokal.istBool() && !lokal.wahr()) continue;
      pfad = obs::text(e["local_file"]);
    }
    // A source for which no file was ever chosen has an empty path and is not reported as missing.
    if (pfad.empty() || gibtEs(pfad)) continue;
    const auto& name = obs::text((*q)["name"]);
    Eintrag ein{name, fmt::sprintf(T("„%s“: %s fehlt", "“%s”: %s is missing"), name, dateiName(pfad)), "", true};
    std::string lw = laufwerk(pfad);
    // The separator is appended because a bare "D:" means the current directory of that drive on
    // Windows, not its root.
    if (!lw.empty() && !gibtEs(lw + "\\")) {
      ein.Hinweis = fmt::sprintf(T("Laufwerk %s ist gerade nicht da (externe Platte abgesteckt?)",
                                   "Drive %s is not available right now (external disk unplugged?)"),
                                 lw);
      // A file on an absent volume may come back with it. If "E:\clips\intro.mp4" is missing and
      // "E:\" is too, the entry is listed with a hint but unticked; if "E:\" exists, it stays
      // ticked.
      ein.Vorgewaehlt = false;
    }
    eintraege.push_back(std::move(ein));
  }
  if (eintraege.empty()) return {};
  Befund f;
  f.ID = "datei_fehlt";
  f.Bereich = bAufraeumen();
  f.Stufe = "gelb";
  f.Titel = mehrzahl(static_cast<long long>(eintraege.size()), T("1 Bild oder Video gibt es nicht mehr", "1 image or video no longer exists"),
                     T("%d Bilder oder Videos gibt es nicht mehr", "%d images or videos no longer exist"));
  f.Was = T("Diese Quellen zeigen auf Dateien, die verschoben oder gelöscht wurden:",
            "These sources point to files that were moved or deleted:");
  f.Warum = T("Sie bleiben leer und bremsen den Start von OBS, weil OBS jede Datei sucht.",
              "They stay empty and slow down the OBS start because OBS looks for every file.");
  f.Loesung = T("Löscht die angehakten Quellen aus allen Szenen. Eine Quelle, die du noch brauchst, abhaken und in OBS "
                "ihre Datei neu wählen.",
                "Deletes the ticked sources from all scenes. If you still need a source, untick it and choose its file "
                "again in OBS.");
  f.Eintraege = std::move(eintraege);
  f.Behebbar = f.Vorgewaehlt = true;
  f.Aenderungen = {entfernen()};
  return {f};
}

std::vector<Befund> pruefeToteQuellen(const Kontext& k) {
  if (!k.Sammlung) return {};
  const auto& s = *k.Sammlung;
  std::set<std::string> geraete;
  // Global audio devices sit in top-level fields of the collection rather than in a scene. Their
  // names are collected so that the loop below does not list them as unused.
  for (const auto& [schluessel, wert] : s.Daten.felder())
    if (schluessel.starts_with("DesktopAudioDevice") || schluessel.starts_with("AuxAudioDevice"))
      geraete.insert(obs::text(obs::objekt(wert)["name"]));
  std::vector<Eintrag> eintraege;
  for (const Json* q : s.Quellen()) {
    const auto& id = obs::text((*q)["id"]);
    if (id == "scene" || id == "group" || nieTot.contains(id)) continue;
    const auto& name = obs::text((*q)["name"]);
    // The count has to exceed one for a source to pass as used; with a count of exactly 1 it is
    // listed.
    if (verwendungen(k, name) > 1 || geraete.contains(name)) continue;
    eintraege.push_back({name, fmt::sprintf(T("„%s“ (%s)", "“%s” (%s)"), name, typName(id)), "", true});
  }
  // ID and area are set before the empty test because the "gut" finding shares them, so a loaded
  // collection yields exactly one finding under this ID.
  Befund f;
  f.ID = "tote_quellen";
  f.Bereich = bAufraeumen();
  if (eintraege.empty()) {
    f.Stufe = "gut";
    f.Titel = T("Keine unbenutzten Quellen", "No unused sources");
    f.Was = T("Jede Quelle steckt in mindestens einer Szene.", "Every source is used in at least one scene.");
    return {f};
  }
  sortiereKlein(eintraege);
  // From 20 sources on, the finding turns "gelb" and is preselected: 19 give "info" without
  // preselection, 20 give "gelb" with it.
  f.Stufe = eintraege.size() >= 20 ? "gelb" : "info";
  f.Vorgewaehlt = f.Stufe == "gelb";
  f.Titel = mehrzahl(static_cast<long long>(eintraege.size()), T("1 Quelle steckt in keiner Szene", "1 source is not used in any scene"),
                     T("%d Quellen stecken in keiner Szene", "%d sources are not used in any scene"));
  f.Was = T("Diese Quellen sind in OBS angelegt, werden aber nirgends benutzt:",
            "These sources exist in OBS but are not used anywhere:");
  f.Warum = T("OBS lädt sie trotzdem bei jedem Start. Bilder belegen Grafikspeicher, Browser-Quellen Arbeitsspeicher, und "
              "je mehr es sind, desto langsamer startet OBS.",
              "OBS loads them at every start anyway. Images take video memory, browser sources working memory, and the "
              "more there are, the slower OBS starts.");
  f.Loesung = T("Löscht die angehakten Quellen. Vorher wird alles gesichert.", "Deletes the ticked sources. Everything is backed up first.");
  // The move has to come after stage and title, which still read the number of entries.
  f.Eintraege = std::move(eintraege);
  f.Behebbar = true;
  f.Aenderungen = {entfernen()};
  return {f};
}

}  // namespace quorva::analyse
