/*
 * Turns OBS crash reports into at most one finding that names a likely culprit for each group of
 * crashes. pruefeAbstuerze collects the reports not marked as done, leseBericht reduces each to
 * its date, module, culprit and version, and modulArt sorts module names into the kinds on which
 * both the choice of culprit and the advice depend. Groups whose cause seems gone come pre-ticked
 * and do not raise the level. MarkiereAbstuerzeErledigt extends the done list that later runs
 * filter by.
 */
#include "windows/abstuerze.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "analyse/behoben.h"
#include "analyse/log.h"
#include "basis/json.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/installation_merker.h"
#include "plattform/dateien.h"
#include "windows/system.h"

namespace quorva::windows {

namespace {

namespace fs = std::filesystem;
using analyse::Befund;
using analyse::Zeitpunkt;

// The done list is read, changed and written whole; this keeps two markings
// of this process from undoing each other.
std::mutex erledigtMu;

bool beginntMitEinem(std::string_view s, std::initializer_list<std::string_view> anfaenge) {
  return std::any_of(anfaenge.begin(), anfaenge.end(), [&](std::string_view a) { return s.starts_with(a); });
}
bool istEines(std::string_view s, std::initializer_list<std::string_view> namen) {
  return std::find(namen.begin(), namen.end(), s) != namen.end();
}

// "obs" and "windows" modules are where a crash surfaces, rarely its cause.
bool istObsOderWindows(std::string_view modul) {
  std::string art = modulArt(modul).first;
  return art == "obs" || art == "windows";
}

// The last path element of the faulting module's text, lower-cased.
std::string modulName(std::string text) {
  text = analyse::trimme(text);
  // Backslashes become slashes first, so one search finds the last separator of either kind:
  // "C:\Windows\System32\NTDLL.DLL" ends as "ntdll.dll". Lower case matters because modulArt
  // compares with lower-case names.
  std::replace(text.begin(), text.end(), '\\', '/');
  auto p = text.rfind('/');
  if (p != std::string::npos) text.erase(0, p + 1);
  return klein(text);
}

// Gives nothing for a report that cannot be read, has no date or lies outside the one-month
// window. A missing module, culprit or version does not drop it; those fields just stay empty.
std::optional<absturz> leseBericht(const std::string& ordner, const std::string& name) {
  static const RE2 datumRe(R"((?m)^Date/Time:\s*(\d{4}-\d{2}-\d{2}))", analyse::logMuster());
  static const RE2 nameRe(R"((\d{4}-\d{2}-\d{2}))", analyse::logMuster());
  static const RE2 fehlerRe(R"((?m)^Fault address:\s*[0-9A-Fa-f]+\s*\(([^)]*)\))", analyse::logMuster());
  static const RE2 versionRe(R"((?m)^libobs version:\s*([\d.]+))", analyse::logMuster());
  auto text = plattform::leseDateiAnfang(pfadText(zuPfad(ordner) / zuPfad(name)), berichtGrenze);
  if (!text) return std::nullopt;
  absturz a;
  a.datei = name;
  // The date line in the text wins; the file name is asked only when that line is missing. If
  // neither matches, a.datum stays empty and the report is dropped.
  if (!RE2::PartialMatch(*text, datumRe, &a.datum)) RE2::PartialMatch(name, nameRe, &a.datum);
  if (a.datum.empty()) return std::nullopt;
  // alterMonate gives -1 for no calendar date (month 13): never a recent crash.
  // Its division leaves 729.6 hours a hair above one month; the tolerance
  // (microseconds) keeps that last moment inside the window.
  double alter = alterMonate(a.datum);
  if (alter == -1 || alter > 1 + 1e-12) return std::nullopt;
  std::string modul;
  if (RE2::PartialMatch(*text, fehlerRe, &modul)) a.modul = modulName(modul);
  RE2::PartialMatch(*text, versionRe, &a.version);
  a.schuldig = schuldigImStack(*text);
  // The module at the fault address beats the stack unless it belongs to OBS or Windows. A fault
  // in ntdll.dll with foo.dll in the crashed thread gives modul ntdll.dll and schuldig foo.dll; a
  // fault in foo.dll itself gives foo.dll for both.
  if (!a.modul.empty() && !istObsOderWindows(a.modul)) a.schuldig = a.modul;
  return a;
}

// The newest repair: a fixed finding's stamp or a backup's name. Marking
// crashes as done ("abstuerze") changes nothing, so it is no repair.
std::optional<Zeitpunkt> letzteReparatur() {
  std::optional<Zeitpunkt> neueste;
  auto merke = [&](Zeitpunkt t) {
    if (!neueste || t > *neueste) neueste = t;
  };
  for (const auto& [schluessel, t] : analyse::leseBehoben())
    if (schluessel != "abstuerze") merke(t);
  static const RE2 sicherungRe(R"(^OBS-Sicherung-(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})\.zip$)");
  if (auto eintraege = plattform::leseOrdner(obs::sicherungsOrdner())) {
    for (const auto& e : *eintraege) {
      std::string zeit;
      if (!RE2::FullMatch(e.name, sicherungRe, &zeit)) continue;
      // The pattern fixes the length, so index 10 is the underscore between day and time:
      // "2024-03-05_14-07-09" becomes "2024-03-05 14-07-09".
      zeit[10] = ' ';  // the form of OBS's own file names, which logStartZeit reads as local time
      if (auto t = analyse::logStartZeit(zeit)) merke(*t);
    }
  }
  return neueste;
}

// "05.03. 14:07" in the local zone.
std::string reparaturZeit(Zeitpunkt t) {
  std::time_t z = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&z, &tm);
  return fmt::format("{:02}.{:02}. {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
}

// Picks the advice by the kind of the group's key. modulArt calls every name it does not know a
// plugin, "?" included, so "?" must be caught before the disk is searched for a plugin of that
// name.
std::string hinweis(const obs::OBS& o, const std::string& schluessel) {
  auto [art, hersteller] = modulArt(schluessel);
  if (art == "obs")
    return T("Im Bericht steht nur OBS selbst, kein Plugin. Solche Abstürze behebt meist ein OBS-Update.",
             "The report only shows OBS itself, no plugin. Crashes like this are usually fixed by an OBS update.");
  if (art == "stoerer")
    return T("Fremdprogramm, das sich in OBS einklinkt: beenden oder deinstallieren.",
             "Third-party program hooking into OBS: close or uninstall it.");
  if (art == "treiber")
    return fmt::sprintf(T("Grafikkartentreiber (%s): Treiber aktualisieren bzw. sauber neu installieren.",
                          "Graphics driver (%s): update or cleanly reinstall the driver."),
                        hersteller);
  // Reports that name no module at all ("?") say as little as Windows-only ones.
  if (art == "windows" || schluessel == "?")
    return T("Nur Windows-Dateien im Bericht, kein klarer Verursacher. Häufen sich solche Abstürze: Grafiktreiber "
             "aktualisieren.",
             "Only Windows files in the report, no clear culprit. If these pile up: update the graphics driver.");
  if (pluginNochDa(o, schluessel))
    return T("Ein Plugin: aktualisieren oder testweise entfernen.", "A plugin: update it or remove it for a test.");
  // pruefeAbstuerze looks for this leading "✓" to pre-tick the entry, so the sign is part of the
  // logic in both languages and must stay the first character.
  return T("✓ Dieses Plugin ist inzwischen nicht mehr installiert. Die Abstürze sollten damit erledigt sein.",
           "✓ This plugin is no longer installed. These crashes should be resolved.");
}

Befund unsauber() {
  Befund b;
  b.ID = "unsauber";
  b.Bereich = analyse::bBild();
  b.Stufe = "info";
  b.Titel = T("OBS wurde beim letzten Mal nicht sauber beendet", "OBS did not shut down cleanly last time");
  b.Was = T("OBS meldet beim Start, dass es vorher abgestürzt ist oder hart beendet wurde (z. B. Strom weg, "
            "Task-Manager).",
            "OBS reported on startup that it crashed or was killed last time (e.g. power loss, Task Manager).");
  b.Warum = T("Einmal ist kein Problem. Passiert es öfter, lohnt sich ein Blick auf die Absturzberichte und Plugins.",
              "Once is no problem. If it happens often, check the crash reports and plugins.");
  b.AusLog = true;
  return b;
}

}  // namespace

// Expects a bare lower-case file name, as the comparisons are case-sensitive. The first matching
// group decides; the second value is filled only for drivers, where hinweis puts the maker into
// its text.
std::pair<std::string, std::string> modulArt(std::string_view m) {
  if (beginntMitEinem(m, {"nvwgf", "nvd3d", "nvcuda", "nvencode", "nvoglv"})) return {"treiber", "NVIDIA"};
  if (beginntMitEinem(m, {"atio", "amdxc", "amfrt", "atidx"})) return {"treiber", "AMD"};
  if (beginntMitEinem(m, {"igd", "igc", "intel_gfx"})) return {"treiber", "Intel"};
  // OBS's own files are matched by whole name, not by "obs" at the start: plugins such as
  // obs-browser.dll begin the same way and have to reach the last line.
  if (istEines(m, {"obs.dll", "obs64.exe", "obs-frontend-api.dll", "w32-pthreads.dll", "obs-scripting.dll"}) ||
      beginntMitEinem(m, {"libobs", "qt6"}))
    return {"obs", ""};
  if (beginntMitEinem(m, {"msvcp", "vcruntime"}) ||
      istEines(m, {"user32.dll", "win32u.dll", "gdi32.dll", "combase.dll", "ole32.dll", "d3d11.dll", "dxgi.dll",
                   "d3d12.dll", "d3dcompiler_47.dll", "ws2_32.dll", "rpcrt4.dll", "sechost.dll", "advapi32.dll",
                   "shell32.dll", "shcore.dll"}))
    return {"windows", ""};
  if (beginntMitEinem(m, {"nahimic", "ss3", "rtss", "overwolf"})) return {"stoerer", ""};
  if (istEines(m, {"ntdll.dll", "kernelbase.dll", "ucrtbase.dll", "kernel32.dll"})) return {"windows", ""};
  // Whatever no list knows counts as a plugin and so as a possible culprit; adding a name to the
  // OBS or Windows lists takes it out of the search in schuldigImStack.
  return {"plugin", ""};
}

// Returns the first module after the "(Crashed)" mark that is neither OBS nor Windows, or "" when
// there is no mark or no such module. Frames in ntdll.dll, obs.dll and foo.dll, in that order,
// give foo.dll.
std::string schuldigImStack(std::string_view bericht) {
  auto start = bericht.find("(Crashed)");
  if (start == std::string_view::npos) return "";
  std::string_view abschnitt = bericht.substr(start);
  // The section starts at the mark, so the next line beginning with "Thread " opens another
  // thread. Without this cut a module from a thread that did not crash could be blamed.
  if (auto ende = abschnitt.find("\nThread "); ende != std::string_view::npos) abschnitt = abschnitt.substr(0, ende);
  static const RE2 stackRe(R"((?i)([\w.+\-]+\.(?:dll|exe))!)", analyse::logMuster());
  re2::StringPiece rest(abschnitt.data(), abschnitt.size());
  std::string modul;
  for (int i = 0; i < 40 && RE2::FindAndConsume(&rest, stackRe, &modul); ++i) {
    std::string m = klein(modul);
    if (!istObsOderWindows(m)) return m;
  }
  return "";
}

// Looks in two places: flat in the program folder, or in the extra plugin folder under a directory
// named like the file without its ending, so foo.dll is sought at foo/bin/64bit/foo.dll.
bool pluginNochDa(const obs::OBS& o, const std::string& modul) {
  auto istDatei = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
  };
  fs::path name = zuPfad(modul);
  if (!o.Programm.empty() && istDatei(zuPfad(o.Programm) / "obs-plugins" / "64bit" / name)) return true;
  return istDatei(zuPfad(obs::pluginZusatzOrdner()) / name.stem() / "bin" / "64bit" / name);
}

std::string abstuerzeErledigtPfad() { return obs::datenDatei("abstuerze-erledigt.json"); }

std::set<std::string> leseAbstuerzeErledigt() {
  std::lock_guard l(erledigtMu);
  return analyse::leseTextMenge(abstuerzeErledigtPfad());
}

// Merges namen into the stored list and writes it back whole. The returned text is empty on a
// normal run and a notice for the user when an undecodable list was moved aside; a failed read,
// move or write ends in an error.
Ergebnis<std::string> MarkiereAbstuerzeErledigt(const std::vector<std::string>& namen) {
  // Held from the read to the write. std::mutex does not nest, so the list is read directly here:
  // leseAbstuerzeErledigt would lock the same mutex again.
  std::lock_guard l(erledigtMu);
  std::string pfad = abstuerzeErledigtPfad();
  std::set<std::string> menge;
  std::string hinweis;
  if (obs::existiert(pfad)) {
    // A list that cannot be read is not written over; one that does not
    // decode is kept aside, or its earlier marks would be lost for good.
    auto bytes = obs::leseDatei(pfad);
    if (!bytes) return fehler(pfad + ": " + bytes.error().text);
    if (auto m = analyse::textMenge(*bytes)) {
      menge = std::move(*m);
    } else {
      // Must succeed before the write below, which goes to the same path and would replace the old
      // list.
      auto beiseite = obs::legeBeiseite(pfad);
      if (!beiseite) return std::unexpected(beiseite.error());
      hinweis = fmt::sprintf(T("Die Liste der erledigten Abstürze ließ sich nicht lesen (%s). Sie liegt unverändert "
                               "unter „%s“, die Liste beginnt neu.",
                               "The list of crashes marked as done could not be read (%s). It is kept unchanged as "
                               "“%s”, the list starts anew."),
                             m.error().text, *beiseite);
    }
  }
  menge.insert(namen.begin(), namen.end());
  Json liste = Json::liste();
  for (const std::string& n : menge) liste.anhaengen(n);
  std::error_code ec;
  fs::path ordner = zuPfad(pfad).parent_path();
  if (!ordner.empty() && !fs::exists(ordner, ec)) {
    fs::create_directories(ordner, ec);
    if (ec) return fehler(pfadText(ordner) + ": " + ec.message());
    fs::permissions(ordner, fs::perms(0755), fs::perm_options::replace, ec);
  }
  if (auto w = obs::schreibeSicher(pfad, schreibeJson(liste, jsonKompakt)); !w)
    return fehler(pfad + ": " + w.error().text);
  return hinweis;
}

std::vector<Befund> pruefeAbstuerze(const analyse::Kontext& k) {
  // 1.-3. The recent reports not marked as done, in name order. The crash
  // folder is this PC's: a handed-in log or a viewed backup has none of its
  // own, but its log still tells of an unclean end.
  std::vector<absturz> berichte;
  if (!k.fremderLog && !k.OBS.Ansicht) {
    std::string ordner = pfadText(zuPfad(k.OBS.Ordner) / "crashes");
    std::vector<std::string> namen;
    if (auto eintraege = plattform::leseOrdner(ordner))
      for (const auto& e : *eintraege)
        if (e.art == plattform::OrdnerEintrag::Art::Datei && klein(e.name).ends_with(".txt")) namen.push_back(e.name);
    // This order carries through: it decides the sequence of file names in each entry's ID and
    // which group comes first among groups of equal size.
    std::sort(namen.begin(), namen.end());
    auto erledigt = leseAbstuerzeErledigt();
    for (const auto& n : namen)
      if (!erledigt.contains(n))
        if (auto a = leseBericht(ordner, n)) berichte.push_back(std::move(*a));
  }

  // 4.
  if (berichte.empty()) {
    // Also reached when all reports are marked as done or too old, not just when the folder is
    // empty.
    if (k.Log.find("Crash or unclean shutdown detected") != std::string::npos) return {unsauber()};
    return {};
  }

  // 5.-6.
  auto reparatur = letzteReparatur();
  std::string jetzt;
  // Without a version in the log jetzt stays empty, and then no group can count as crashed with an
  // older OBS.
  if (const auto& v = k.logWerte().version; v.major > 0) jetzt = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);

  // 7. Groups in the order of their first report, the largest first.
  std::vector<gruppe> gruppen;
  std::map<std::string, std::size_t> index;
  for (const auto& a : berichte) {
    // The key falls back from the culprit to the faulting module to "?". Reports with the same
    // culprit but different faulting modules share a group, which keeps the module of its first
    // report.
    std::string s = !a.schuldig.empty() ? a.schuldig : !a.modul.empty() ? a.modul : "?";
    auto [it, neu] = index.try_emplace(s, gruppen.size());
    if (neu) gruppen.push_back({s, a.schuldig, a.modul, {}, {}});
    gruppen[it->second].dateien.push_back(a.datei);
    gruppen[it->second].versionen.push_back(a.version);
  }
  // This moves the groups, so the positions in index no longer hold from here on. A stable sort
  // keeps groups of equal size in the order of their first report.
  std::stable_sort(gruppen.begin(), gruppen.end(),
                   [](const gruppe& a, const gruppe& b) { return a.dateien.size() > b.dateien.size(); });

  // 8.
  Befund b;
  long long gezaehlt = 0;
  for (const auto& g : gruppen) {
    long long n = static_cast<long long>(g.dateien.size());
    analyse::Eintrag e;
    e.ID = "abs::";
    // Two reports a.txt and b.txt give "abs::a.txt|b.txt". Windows allows no "|" in file names, so
    // the parts stay distinct.
    for (std::size_t i = 0; i < g.dateien.size(); ++i) e.ID += (i ? "|" : "") + g.dateien[i];
    // Two names are shown only when the culprit came from the stack; if the faulting module itself
    // is to blame, schuldig equals modul and one name is enough.
    if (!g.schuldig.empty() && g.schuldig != g.modul && !g.modul.empty())
      e.Text = fmt::sprintf(T("%dx: Verursacher vermutlich %s (Fehler sichtbar in %s)",
                              "%dx: probably caused by %s (error surfaced in %s)"),
                            n, g.schuldig, g.modul);
    else
      e.Text = fmt::sprintf(T("%dx in %s", "%dx in %s"), n, g.schluessel);
    e.Hinweis = hinweis(k.OBS, g.schluessel);
    // A report without a libobs version says nothing about the version it crashed with.
    bool aelter = !jetzt.empty() && std::all_of(g.versionen.begin(), g.versionen.end(), [&](const std::string& v) {
      // With 31.0.0 now, reports from 30.1.2 and 30.2.0 make the group older; a single one from
      // 31.0.0 or without a version prevents it.
      return !v.empty() && analyse::versionKleiner(v, jetzt);
    });
    // Compares the time in each report's file name with the latest repair. One name without a
    // readable time, or one crash at or after the repair, makes this false.
    bool vorReparatur = reparatur && std::all_of(g.dateien.begin(), g.dateien.end(), [&](const std::string& d) {
      auto t = analyse::logStartZeit(d);
      return t && *t < *reparatur;
    });
    if (aelter)
      e.Hinweis += " " + fmt::sprintf(T("Passiert mit einer älteren OBS-Version, du hast jetzt %s.",
                                        "Happened with an older OBS version, you now have %s."),
                                      jetzt);
    else if (vorReparatur)
      e.Hinweis += " " + fmt::sprintf(T("Alle vor deiner Reparatur am %s. Stürzt OBS danach nicht mehr so ab, war das "
                                        "die Lösung.",
                                        "All before your repair on %s. If OBS no longer crashes like this, that was "
                                        "the fix."),
                                      reparaturZeit(*reparatur));
    // The sentences above are only appended, so a "✓" from hinweis still stands in front and can
    // be tested here.
    e.Vorgewaehlt = aelter || vorReparatur || e.Hinweis.starts_with("✓");
    if (!e.Vorgewaehlt) gezaehlt += n;
    b.Eintraege.push_back(std::move(e));
  }

  // 9.
  b.ID = "abstuerze";
  // Five crashes with an older OBS and two with an open cause give gezaehlt 2, hence "gelb",
  // though the title counts 7; a third open one makes it "rot".
  b.Stufe = gezaehlt == 0 ? "info" : gezaehlt <= 2 ? "gelb" : "rot";
  b.Bereich = analyse::bBild();
  b.Titel = mehrzahl(static_cast<long long>(berichte.size()),
                     T("OBS ist in den letzten 30 Tagen 1-mal abgestürzt", "OBS crashed once in the last 30 days"),
                     T("OBS ist in den letzten 30 Tagen %d-mal abgestürzt", "OBS crashed %d times in the last 30 days"));
  b.Was = T("Der OBS Quorva hat die Absturzberichte gelesen. Das ist der vermutliche Verursacher je Absturz:",
            "OBS Quorva read the crash reports. This is the likely cause of each crash:");
  b.Warum = T("Jeder Absturzbericht listet, welche Programmdateien beim Absturz liefen. Der OBS Quorva sucht darin die "
              "erste, die weder zu Windows noch zu OBS gehört – meist ein Plugin, der Grafiktreiber oder ein anderes "
              "Programm. Taucht derselbe Verursacher immer wieder auf, ist er so gut wie sicher schuld.",
              "Every crash report lists which program files were running when OBS crashed. OBS Quorva looks for the "
              "first one that belongs neither to Windows nor to OBS – usually a plugin, the graphics driver or "
              "another program. A culprit that keeps coming back is almost certainly to blame.");
  b.Loesung = T("Beheben markiert die angehakten Abstürze als erledigt, damit sie aus der Liste verschwinden; die "
                "Berichte selbst bleiben liegen. Ein neuer Absturz wird wieder gemeldet. Vorausgewählt sind Abstürze, "
                "deren Ursache schon weg ist. OBS bleibt dafür offen.",
                "Fixing marks the ticked crashes as done so that they leave the list; the reports themselves stay. A "
                "new crash is reported again. Pre-selected are crashes whose cause is already gone. OBS stays open "
                "for this.");
  b.Link = "https://obsproject.com/help";
  b.Behebbar = true;
  // True exactly when every entry is pre-ticked: no group is empty, so gezaehlt is 0 only then.
  b.Vorgewaehlt = b.Stufe == "info";
  b.Aenderungen = {{.Art = "abstuerze_erledigt"}};
  return {std::move(b)};
}

}  // namespace quorva::windows
