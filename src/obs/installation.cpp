/*
 * Finds the OBS installations on the machine, reports their state and stores which one is used.
 * Typed paths, running programs, remembered roots and search hits all go through portableAus,
 * which has portableWurzel reduce the text to a root and then checks the disk. FindeInstallationen
 * merges these sources and writes changes back through ladeMerker and speichereMerker;
 * WaehleInstallation stores a choice the same way. Paths are compared through klein, while the
 * stored text keeps its spelling.
 */
#include "obs/installation.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "obs/installation_merker.h"
#include "obs/obs.h"
#include "plattform/dateien.h"
#include "plattform/oberflaeche.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {


bool gleichOhneFall(std::string_view a, std::string_view b) { return klein(a) == klein(b); }

std::string trimmeLeer(std::string_view s) {
  auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The program file's path below a root, in parts ("bin", "64bit", "obs64.exe"
// on Windows; "bin", "obs" here).
std::vector<std::string> programmTeile() {
  std::vector<std::string> teile;
  for (const auto& t : zuPfad(plattform::obsProgrammPfad("wurzel")).relative_path())
    if (!t.empty()) teile.push_back(pfadText(t));
  if (!teile.empty() && teile.front() == "wurzel") teile.erase(teile.begin());
  return teile;
}

fs::path hoch(fs::path p, std::size_t stufen) {
  for (std::size_t i = 0; i < stufen; ++i) p = p.parent_path();
  return p;
}

std::string konfigVon(const fs::path& wurzel) { return pfadText(wurzel / "config" / "obs-studio"); }

std::string verbinde(const std::vector<std::string>& teile) {
  std::string aus;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? "|" : "") + teile[i];
  return aus;
}

Installation standardInstallation() {
  return Installation{.Art = "normal", .Name = T("Installiertes OBS", "Installed OBS")};
}

}  // namespace

Json installationJson(const Installation& i) {
  return Json::objekt({{"art", i.Art},
                       {"programm", i.Programm},
                       {"ordner", i.Ordner},
                       {"name", i.Name},
                       {"laeuft", i.Laeuft},
                       {"aktiv", i.Aktiv},
                       {"logZeit", i.LogZeit}});
}

std::function<std::vector<std::string>()> laufendeObsPfade = [] {
  std::vector<std::string> pfade;
  auto liste = plattform::prozesseNamens(plattform::obsBildName());
  if (!liste) return pfade;
  for (const auto& p : *liste)
    if (auto t = trimmeLeer(p.pfad); !t.empty()) pfade.push_back(t);
  return pfade;
};

std::function<std::vector<std::string>()> portableSuchorte = [] {
  std::vector<std::string> orte;
  fs::path heim = zuPfad(plattform::heimOrdner());
  if (!heim.empty()) {
    // The home folder must stay last: suchePortable visits a path once, so with home first,
    // Desktop would be searched two levels deep instead of three.
    for (fs::path p : {heim / "Desktop", heim / "Downloads", heim / "Documents", heim / "OneDrive" / "Desktop",
                       heim / "OneDrive" / "Documents", heim})
      orte.push_back(pfadText(p));
  }
  // Drive roots exist only where paths have drive letters.
  if constexpr (fs::path::preferred_separator == '\\') {
    for (char c = 'C'; c <= 'Z'; ++c) {
      std::string wurzel = std::string(1, c) + ":\\";
      if (existiert(wurzel)) orte.push_back(wurzel);
    }
  }
  return orte;
};

// Works on the text alone: brings it to forward slashes, compares its ending with the known places
// inside an installation and climbs by the matching number of levels. With the Windows layout,
// "E:\OBS\bin\64bit\obs64.exe" ends in the three program parts, so three steps up give "E:\OBS". A
// path with no known ending is taken as the root itself.
std::string portableWurzel(std::string_view eingabe) {
  std::string s = trimmeLeer(eingabe);
  std::size_t a = 0, e = s.size();
  while (a < e && s[a] == '"') ++a;
  while (e > a && s[e - 1] == '"') --e;
  s = s.substr(a, e - a);
  // Both slashes separate on every system, so a path pasted from Windows
  // Explorer or typed with forward slashes reads the same.
  std::replace(s.begin(), s.end(), '\\', '/');
  std::string sauber = pfadText(zuPfad(s).lexically_normal());
  // lexically_normal writes the system's own separator, so on Windows the backslashes are back and
  // would defeat the comparisons below.
  std::replace(sauber.begin(), sauber.end(), '\\', '/');
  while (sauber.size() > 1 && sauber.back() == '/') sauber.pop_back();
  // A drive on its own stands for its root: "E:" alone would be the current folder of that drive.
  if (fs::path::preferred_separator == '\\' && sauber.size() == 2 && sauber[1] == ':') sauber += '/';
  if (sauber.empty() || sauber == ".") return "";
  fs::path pfad = zuPfad(sauber).make_preferred();

  auto teile = programmTeile();
  std::string programmEnde, binEnde;
  for (const auto& t : teile) programmEnde += "/" + klein(t);
  for (std::size_t i = 0; i + 1 < teile.size(); ++i) binEnde += "/" + klein(teile[i]);
  // The endings begin with a slash so that they match whole folder names only: "E:/myconfig" does
  // not end in "/config".
  std::string vergleich = klein(sauber);
  fs::path wurzel = pfad;
  if (vergleich.ends_with(programmEnde)) wurzel = hoch(pfad, teile.size());
  else if (!binEnde.empty() && vergleich.ends_with(binEnde)) wurzel = hoch(pfad, teile.size() - 1);
  else if (vergleich.ends_with("/config/obs-studio")) wurzel = hoch(pfad, 2);
  else if (vergleich.ends_with("/config")) wurzel = hoch(pfad, 1);

  return pfadText(wurzel);
}

std::optional<Installation> portableAus(std::string_view eingabe) {
  std::string w = portableWurzel(eingabe);
  fs::path wurzel = zuPfad(w);
  if (w.empty()) return std::nullopt;
  // Both the program file and config/obs-studio must exist, so a program folder without its own
  // configuration is refused.
  if (!existiert(plattform::obsProgrammPfad(w)) || !existiert(konfigVon(wurzel))) return std::nullopt;
  return Installation{.Art = "portable", .Programm = w, .Ordner = konfigVon(wurzel), .Name = "Portable: " + w};
}

// Searches depth first and returns whatever was found when the time runs out. The limit is checked
// on entering a folder, so one slow listing can overrun it.
std::vector<std::string> suchePortable(const std::vector<std::string>& start, std::chrono::milliseconds limit) {
  static const std::set<std::string> auslassen = {"windows",      "$recycle.bin", "system volume information",
                                                  "programdata",  "appdata",      "node_modules",
                                                  ".git",         "program files", "program files (x86)"};
  auto frist = uhr::stetig() + limit;
  // Shared by all start folders, so overlapping ones, such as a drive and the home folder on it,
  // are not walked twice.
  std::set<std::string> besucht;
  std::vector<std::string> wurzeln;
  std::function<void(const fs::path&, int)> besuche = [&](const fs::path& f, int tiefe) {
    if (uhr::stetig() > frist) return;
    if (!besucht.insert(klein(pfadText(f))).second) return;
    // A found installation is not searched further, so another one nested inside it is not
    // reported.
    if (auto inst = portableAus(pfadText(f))) {
      wurzeln.push_back(inst->Programm);
      return;
    }
    // At depth 0 a folder is still tested but not opened: from the start folder "E:\", "E:\a\b\c"
    // can be found and "E:\a\b\c\d" cannot.
    if (tiefe < 1) return;
    std::vector<fs::path> unter;
    auto eintraege = plattform::leseOrdner(pfadText(f));
    for (const auto& e : eintraege ? *eintraege : std::vector<plattform::OrdnerEintrag>{}) {
      // Links are not followed: they could lead in circles or off the disk.
      if (e.art != plattform::OrdnerEintrag::Art::Ordner) continue;
      if (e.name.starts_with(".") || auslassen.contains(klein(e.name))) continue;
      unter.push_back(f / zuPfad(e.name));
    }
    for (const auto& u : unter) besuche(u, tiefe - 1);
  };
  for (const auto& s : start) besuche(zuPfad(s), 3);
  return wurzeln;
}

// Collects the standard folder, running programs, remembered roots and, with tief set, the disk
// search; then it updates the stored record and fills in Laeuft, Aktiv and LogZeit. A call can
// therefore change which installation is chosen.
std::vector<Installation> FindeInstallationen(bool tief) {
  installationsMerker m = ladeMerker();
  std::vector<Installation> liste;
  std::set<std::string> gesehen;

  std::string c = plattform::umgebung("RIREVEDUD_ORDNER");
  if (c.empty()) c = plattform::obsKonfigStandard();
  if (!c.empty() && existiert(c)) {
    Installation s = standardInstallation();
    s.Ordner = c;
    s.Programm = plattform::obsProgrammStandardOrdner();
    liste.push_back(s);
    // Keyed by configuration folder, so a portable installation whose folder is already listed as
    // the standard one does not appear twice.
    gesehen.insert(klein(c));
  }

  const std::size_t stufen = programmTeile().size();
  std::set<std::string> laufend;
  std::vector<std::string> kandidaten;
  for (const auto& p : laufendeObsPfade()) {
    // From the program file back to its root, so that it can be compared with
    // Installation::Programm below.
    laufend.insert(klein(pfadText(hoch(zuPfad(p), stufen))));
    kandidaten.push_back(p);
  }
  if (m.Bekannt)
    for (const auto& b : *m.Bekannt) kandidaten.push_back(b);
  if (tief)
    for (const auto& w : suchePortable(portableSuchorte(), std::chrono::seconds(4))) kandidaten.push_back(w);

  std::vector<std::string> k;
  // Each candidate is checked on disk again; a remembered root that is gone drops out of k and so
  // out of the stored list.
  for (const auto& kand : kandidaten) {
    auto inst = portableAus(kand);
    if (!inst) continue;
    k.push_back(inst->Programm);
    if (gesehen.insert(klein(inst->Ordner)).second) liste.push_back(*inst);
  }
  // Sorting makes the order independent of which source named a root first, so a different order
  // of discovery alone causes no new write.
  std::sort(k.begin(), k.end());
  std::vector<std::string> eindeutig;
  for (const auto& w : k)
    if (eindeutig.empty() || !gleichOhneFall(eindeutig.back(), w)) eindeutig.push_back(w);
  if (verbinde(eindeutig) != verbinde(m.Bekannt.value_or(std::vector<std::string>{}))) {
    installationsMerker neu = m;
    neu.Bekannt = eindeutig;
    speichereMerker(neu);
    // The next step copies m; without this line it would save the old list over the new one.
    m = neu;
  }
  // Only fills a gap: a stored choice stays, and nothing is chosen when the standard folder exists
  // or several portable installations were found.
  if (m.Ordner.empty() && liste.size() == 1 && liste.front().Art == "portable") {
    installationsMerker neu = m;
    neu.Programm = liste.front().Programm;
    neu.Ordner = liste.front().Ordner;
    neu.Art = "portable";
    speichereMerker(neu);
    m = neu;
  }

  // Has to be known before the next loop, since the standard entry comes first in the list and its
  // state depends on the portable ones after it.
  bool portableLaeuft = false;
  for (const auto& i : liste)
    if (i.Art == "portable" && laufend.contains(klein(i.Programm))) portableLaeuft = true;
  for (auto& i : liste) {
    i.Laeuft = laufend.contains(klein(i.Programm));
    // An OBS running from a folder that is not listed counts as the standard one.
    if (i.Art == "normal" && !i.Laeuft && !laufend.empty()) i.Laeuft = !portableLaeuft;
    // Without a stored choice the standard installation is active. If the chosen folder is not in
    // the list, no entry is.
    i.Aktiv = m.Ordner.empty() ? i.Art == "normal" : gleichOhneFall(i.Ordner, m.Ordner);
    std::string log = neuesteDatei(pfadText(zuPfad(i.Ordner) / "logs"), ".txt");
    if (!log.empty())
      if (auto z = aenderungsZeit(log)) i.LogZeit = datumZeit(*z);
  }
  return liste;
}

Ergebnis<Installation> WaehleInstallation(std::string_view pfad) {
  installationsMerker kopie = ladeMerker();
  if (trimmeLeer(pfad).empty()) {
    // Going back to the standard installation clears the choice but keeps the remembered roots.
    kopie.Programm.clear();
    kopie.Ordner.clear();
    kopie.Art.clear();
    speichereMerker(kopie);
    // This result carries neither program nor configuration folder; FindeInstallationen supplies
    // those.
    Installation s = standardInstallation();
    s.Aktiv = true;
    return s;
  }
  auto inst = portableAus(pfad);
  if (!inst)
    return fehler(T("In diesem Ordner liegt kein portables OBS. Gesucht wird der Ordner, in dem die Unterordner „bin“ "
                    "und „config“ liegen.",
                    "There is no portable OBS in this folder. Pick the folder that contains the subfolders “bin” and "
                    "“config”."));
  kopie.Programm = inst->Programm;
  kopie.Ordner = inst->Ordner;
  kopie.Art = "portable";
  std::vector<std::string> bekannt = kopie.Bekannt.value_or(std::vector<std::string>{});
  // Remembering the root lets later calls of FindeInstallationen list it without the disk search.
  if (std::none_of(bekannt.begin(), bekannt.end(), [&](const std::string& b) { return gleichOhneFall(b, inst->Programm); }))
    bekannt.push_back(inst->Programm);
  kopie.Bekannt = bekannt;
  speichereMerker(kopie);
  inst->Aktiv = true;
  return *inst;
}

Ergebnis<std::string> ordnerDialog(std::string_view titel) {
  auto r = plattform::waehleOrdner(titel);
  if (!r) return fehler(T("Das Fenster zur Ordnerwahl ließ sich nicht öffnen.", "The folder picker could not be opened."));
  // Callers must check for "" before passing this on: WaehleInstallation takes an empty path as
  // choosing the standard installation.
  return trimmeLeer(*r);
}

}  // namespace quorva::obs
