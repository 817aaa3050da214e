/*
 * Finds running programs that get in the way of OBS and carries out the remedies the user ticked.
 * pruefeStoerer compares the process list with stoererListe and offers entries whose IDs hold what
 * is needed later: "beenden::" plus the program name, or "autostart::" plus Run key and value
 * name. StoererBeheben takes these IDs apart again, so both sides must keep the same form.
 * Processes are ended first; each startup value then goes through entferneAutostart, which
 * reserves a backup file, runs one PowerShell script and turns its exit code into a line for the
 * user.
 */
#include "windows/stoerer.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>

#include "analyse/pruefungen_karten.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "plattform/dateien.h"
#include "plattform/kommandozeile.h"

namespace quorva::windows {

std::function<Ergebnis<>(std::string_view)> stoererBeenden = plattform::beendeMitKindern;
// fuehreAus can also take a time limit, as faktenBytes passes one; the lambda gives it the
// one-argument form this type asks for.
std::function<Ergebnis<plattform::Ausgabe>(const plattform::Befehl&)> stoererLaufe =
    [](const plattform::Befehl& b) { return plattform::fuehreAus(b); };
// Yields the exit code alone, no output, so a failure on this way is explained by codeText only.
std::function<Ergebnis<int>(const plattform::Befehl&)> stoererErhoeht = plattform::fuehreErhoehtAus;

namespace {

// The Run keys: the PowerShell path the facts give, and the same for reg.exe.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> runSchluessel{{
    {"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
     "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
}};

// Compares exactly, case included, and answers with an empty view for any other key.
// istRunSchluessel is built on that empty answer, so a key added to the table is at once accepted
// by the check and by the removal.
std::string_view regPfad(std::string_view ort) {
  for (const auto& [ps, reg] : runSchluessel)
    if (ps == ort) return reg;
  return {};
}

// Fills Stoerer by position: name, processes, reason, tip. The German text comes before the
// English one in both pairs; swapped arguments would still compile.
Stoerer eingebaut(std::string name, std::vector<std::string> prozesse, std::string warumDe, std::string warumEn,
                  std::string tippDe, std::string tippEn) {
  return Stoerer{std::move(name), std::move(prozesse), {{"de", std::move(warumDe)}, {"en", std::move(warumEn)}},
                 {{"de", std::move(tippDe)}, {"en", std::move(tippEn)}}};
}

// The second test works on the lower-case name, so "Foo.EXE" is dropped as well, while a dot
// alone, as in "XSplit.Core", passes it.
bool gueltigerProzess(const std::string& name) {
  return plattform::istProgrammName(name) && klein(name).find(".exe") == std::string::npos;
}

// Keeps a file name within what every file system takes (255 units), cut at
// a character boundary; the value name itself stays whole in the script.
std::string kurz(std::string name, std::size_t max) {
  if (name.size() <= max) return name;
  // UTF-8 continuation bytes have the form 10xxxxxx, and the loop steps back over them to the
  // start of the character. With max 150 and an "ü" in bytes 149 and 150, n goes from 150 to 149
  // and the whole "ü" is dropped instead of half of it.
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  name.resize(n);
  return name;
}

// Local time such as "2025-03-07_14-05-09". It has no colons, which Windows forbids in file names;
// its 19 characters and the final zero fit the buffer.
std::string zeitStempel() {
  std::time_t s = std::chrono::system_clock::to_time_t(uhr::jetzt());
  std::tm t{};
  localtime_r(&s, &t);
  char puffer[32];
  std::strftime(puffer, sizeof puffer, "%Y-%m-%d_%H-%M-%S", &t);
  return puffer;
}

// Codes 3 and 4 are the ones autostartSkript exits with, so both places must change together. Any
// other number, for example 1 from PowerShell itself, is shown as it is.
std::string codeText(int code) {
  if (code == 3)
    return T("Die Sicherung mit reg export schlug fehl, es wurde nichts entfernt",
             "The backup with reg export failed, nothing was removed");
  if (code == 4) return T("Der Eintrag ließ sich nicht entfernen", "The entry could not be removed");
  return fmt::sprintf(T("Rückgabewert %d", "exit code %d"), code);
}

// Text of nothing but white space becomes "", which entferneAutostart takes as "no message to
// add".
std::string trimme(std::string_view s) {
  auto anfang = s.find_first_not_of(" \t\r\n");
  if (anfang == std::string_view::npos) return "";
  auto ende = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(anfang, ende - anfang + 1));
}

// One autostart value: back up the key, then remove the value. The line, or
// nothing for an ID of another form.
std::optional<std::string> entferneAutostart(const std::string& rest, const std::string& sicherungsOrdner) {
  // Splits at the first "::". The Run keys hold only a single colon, after HKCU or HKLM, so a
  // value name may contain "::" itself: "HKCU:\…\Run::Foo::Bar" gives the name "Foo::Bar".
  auto trenn = rest.find("::");
  if (trenn == std::string::npos) return std::nullopt;
  std::string ort = rest.substr(0, trenn), name = rest.substr(trenn + 2);
  // The key is checked again here because it comes out of an ID, not from the facts. Past this
  // line regPfad surely has an answer, which autostartSkript relies on for its export.
  if (name.empty() || !istRunSchluessel(ort)) return std::nullopt;
  auto fehlschlag = [&](const std::string& text) {
    return fmt::sprintf(T("✗ Autostart „%s“: %s", "✗ Startup entry “%s”: %s"), name, text);
  };

  // All file system calls here use the error code form and do not throw. Only a failure to create
  // the folder ends the removal; the result of setting the permissions is not looked at, and a
  // folder that was there before keeps its own.
  std::error_code f;
  std::filesystem::path ordner = zuPfad(sicherungsOrdner);
  if (!std::filesystem::is_directory(ordner, f)) {
    std::filesystem::create_directories(ordner, f);
    if (f) return fehlschlag(f.message());
    std::filesystem::permissions(ordner, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec,
                                 f);
  }
  // Made empty here, so no later run takes the name either (the same value in
  // two Run keys, names that differ only in a character a file name cannot hold).
  auto reserviert = obs::schreibeUnterFreiemNamen(sicherungsOrdner,
                                                  "Autostart-" + zeitStempel() + "-" + kurz(sauberDateiname(name), 150),
                                                  ".reg", "");
  // Without a reserved backup file nothing has run yet, so the startup value is still in place.
  if (!reserviert) return fehlschlag(reserviert.error().text);
  // The name actually taken comes from the result, since a free name may differ from the one asked
  // for. The script gets the full path, the success line only this file name.
  const std::string dateiName = *reserviert;
  const std::string datei = pfadText(zuPfad(sicherungsOrdner) / zuPfad(dateiName));
  // One command serves both branches below; they differ only in the rights it runs with.
  plattform::Befehl b = plattform::psKodiertBefehl(autostartSkript(ort, name, datei));

  int code = -1;
  std::string ausgabe;
  if (ort.starts_with("HKLM")) {
    // The machine's keys need administrator rights: the elevated
    // PowerShell's own exit code tells whether the value is gone.
    auto r = stoererErhoeht(b);
    // A call that failed gives no exit code to judge by, so the reserved file is removed and the
    // call's own error text goes into the line.
    if (!r) {
      std::filesystem::remove(zuPfad(datei), f);
      return fehlschlag(r.error().text);
    }
    code = *r;
  } else {
    auto r = stoererLaufe(b);
    if (!r) {
      std::filesystem::remove(zuPfad(datei), f);
      return fehlschlag(r.error().text);
    }
    code = r->code;
    // Joins both streams because the script writes its reason for exit 4 to the error stream. The
    // newline keeps them apart and trimme removes it when one of them is empty.
    ausgabe = trimme(r->aus + "\n" + r->fehler);
  }
  // After exit 4 the .reg file stays, because the export had already worked by then. The line then
  // reads like "✗ Startup entry “Foo”: The entry could not be removed: …", with PowerShell's
  // message at the end when there was output.
  if (code != 0) {
    // Without an export the reserved file is empty: no backup to keep.
    if (code == 3) std::filesystem::remove(zuPfad(datei), f);
    return fehlschlag(ausgabe.empty() ? codeText(code) : codeText(code) + ": " + ausgabe);
  }
  return fmt::sprintf(T("Autostart „%s“ entfernt (Sicherung: %s)", "Startup entry “%s” removed (backup: %s)"), name,
                      dateiName);
}

}  // namespace

// A language that is present wins even if its text is empty. When the map holds none of the three,
// the result is "".
std::string sprachText(const analyse::Sprachen& texte) {
  for (const std::string& sprache : {aktuelleSprache(), std::string("de"), std::string("en")})
    if (auto it = texte.find(sprache); it != texte.end()) return it->second;
  return "";
}

// Built on the first call and then shared, so the reference stays valid while the program runs.
// Process names stand here without ".exe", and gueltigerProzess is not applied to them. The
// program name is part of the entry ID, so two programs with the same name would be ticked and
// closed together.
const std::vector<Stoerer>& eingebauteStoerer() {
  static const std::vector<Stoerer> liste{
      eingebaut("RivaTuner / MSI Afterburner", {"RTSS", "MSIAfterburner", "RTSSHooksLoader64"},
                "Sein Overlay hängt sich wie OBS in Spiele ein, stört die Spielaufnahme (schwarzes Bild) und kann die "
                "Frametimes verschlechtern.",
                "Its overlay hooks into games just like OBS, disturbs Game Capture (black picture) and can make frame "
                "times worse.",
                "Schalte das In-Game-Overlay aus oder trage OBS in RTSS als Ausnahme mit „Application detection level: "
                "None“ ein.",
                "Switch the in-game overlay off, or add OBS to RTSS as an exception with “Application detection level: "
                "None”."),
      eingebaut("Overwolf", {"Overwolf", "OverwolfBrowser"},
                "Blendet Overlays in Spiele ein und nimmt je nach App im Hintergrund Clips auf; beides kostet Leistung "
                "der Grafikkarte und stört die Spielaufnahme.",
                "Injects overlays into games and, depending on the app, records clips in the background; both cost "
                "graphics power and disturb Game Capture.",
                "Beende es während des Streams oder schalte Overlays und Aufnahme in den Overwolf-Apps aus.",
                "Close it while streaming, or switch overlays and recording off in the Overwolf apps."),
      eingebaut("Medal / Outplayed / Insights Capture", {"Medal", "Outplayed", "Insights Capture"},
                "Clip-Programme nehmen ständig ein zweites Video auf, die Grafikkarte kodiert also doppelt.",
                "Clip programs record a second video all the time, so the graphics card encodes twice.",
                "Beende sie während des Streams oder schalte die Hintergrundaufnahme aus; Clips kann auch OBS mit dem "
                "Replaypuffer machen.",
                "Close them while streaming or switch background recording off; OBS can make clips with its Replay "
                "Buffer."),
      eingebaut("Nahimic / Sonic Studio", {"NahimicSvc64", "NahimicSvc32", "Nahimic3", "SonicStudio3", "SS3Svc64"},
                "Diese Klangverbesserer von Mainboard- und Laptop-Herstellern sind bekannt für Knistern, Tonaussetzer "
                "und OBS-Abstürze bei der Tonaufnahme.",
                "These audio enhancers of mainboard and laptop makers are known for crackling, audio dropouts and OBS "
                "crashes while capturing audio.",
                "Deinstalliere sie oder schalte den Dienst ab; OBS braucht keine fremde Klangverbesserung.",
                "Uninstall them or disable the service; OBS needs no outside sound enhancement."),
      eingebaut("Wallpaper Engine", {"wallpaper64", "wallpaper32"},
                "Animierte Hintergründe werden ständig auf der Grafikkarte berechnet, auch während du streamst.",
                "Animated wallpapers are rendered on the graphics card all the time, also while you stream.",
                "Stell Wallpaper Engine so ein, dass es pausiert, wenn ein anderes Programm im Vollbild läuft, oder "
                "beende es während des Streams.",
                "Set Wallpaper Engine to pause while another application runs full screen, or close it while "
                "streaming."),
      eingebaut("Razer Cortex", {"RazerCortex"},
                "Der Game-Booster beendet oder bremst Hintergrundprozesse, und dazu kann auch OBS gehören.",
                "The game booster stops or throttles background processes, and OBS can be one of them.",
                "Schalte den Booster aus, solange du streamst.", "Switch the booster off while you stream."),
      eingebaut("Streamlabs Desktop / XSplit", {"Streamlabs OBS", "Streamlabs Desktop", "XSplit.Core", "XSplit.Gamecaster"},
                "Ein zweites Streaming-Programm läuft parallel und belegt Kamera, Encoder und Grafikkarte.",
                "A second streaming program runs alongside and occupies camera, encoder and graphics card.",
                "Beende es ganz, solange du mit OBS streamst, auch im Infobereich neben der Uhr.",
                "Quit it completely while you stream with OBS, including in the notification area."),
  };
  return liste;
}

// Returns a fresh copy on each call, so callers may change it. Both pointers may be null, which
// just leaves out that part.
std::vector<Stoerer> stoererListe(const analyse::RemoteRegeln* regeln, const Stoerer* extra) {
  std::vector<Stoerer> liste = eingebauteStoerer();
  if (extra) liste.push_back(*extra);
  if (regeln)
    for (Stoerer s : regeln->Stoerer) {
      // Works on the loop's own copy, so the rules stay untouched. A program that loses all its
      // names remains in the list, but pruefeStoerer does not report it, because any_of over an
      // empty list is false.
      std::erase_if(s.Prozesse, [](const std::string& p) { return !gueltigerProzess(p); });
      liste.push_back(std::move(s));
    }
  return liste;
}

bool istRunSchluessel(std::string_view ort) { return !regPfad(ort).empty(); }

// Looks for the process name anywhere in command and value name, ignoring case: "Overwolf" also
// finds a command ending in "OverwolfLauncher.exe". This is wider than the test for running
// processes, which needs the whole name to match.
std::vector<autostartEintrag> autostartVon(const std::optional<SystemInfo>& fakten, const Stoerer& s) {
  std::vector<autostartEintrag> aus;
  if (!fakten) return aus;
  for (const auto& a : fakten->Autostart) {
    if (!istRunSchluessel(a.Ort)) continue;
    std::string text = klein(a.Befehl + " " + a.Name);
    // An empty process name must be skipped, because find("") succeeds at position 0 and would tie
    // every startup value to this program.
    bool trifft = std::any_of(s.Prozesse.begin(), s.Prozesse.end(), [&](const std::string& p) {
      return !p.empty() && text.find(klein(p)) != std::string::npos;
    });
    if (trifft) aus.push_back(a);
  }
  return aus;
}

// Needs a process list; without one there is no finding rather than an all-clear. Startup values
// are offered only for programs that are running now, since autostartVon is asked after that test.
std::vector<analyse::Befund> pruefeStoerer(const analyse::Kontext& k) {
  if (!k.System || k.System->Prozesse.empty()) return {};
  // Lower-case names in a set: Windows ignores case in process names, and each lookup below stays
  // cheap.
  std::set<std::string> laufend;
  for (const auto& p : k.System->Prozesse) laufend.insert(klein(p));

  analyse::Befund b;
  int anzahl = 0;
  // The camera hub program that StoererBeheben adds is not passed here, so this finding offers it
  // only if the rules name it.
  for (const Stoerer& s : stoererListe(k.Remote.get())) {
    bool laeuft = std::any_of(s.Prozesse.begin(), s.Prozesse.end(),
                              [&](const std::string& p) { return laufend.contains(klein(p)); });
    if (!laeuft) continue;
    // Counts programs, not entries: one program with two startup values gives three entries, but
    // the title still speaks of one program.
    ++anzahl;
    b.Eintraege.push_back({"beenden::" + s.Name, fmt::sprintf(T("%s jetzt beenden", "Close %s now"), s.Name),
                           sprachText(s.Warum) + " " + sprachText(s.Tipp), true});
    for (const auto& a : autostartVon(k.System, s))
      b.Eintraege.push_back({"autostart::" + a.Ort + "::" + a.Name,
                             fmt::sprintf(T("%s nicht mehr mit Windows starten (Autostart „%s“)",
                                            "Stop %s from starting with Windows (startup entry “%s”)"),
                                          s.Name, a.Name),
                             T("Der Eintrag wird vorher als .reg-Datei in den Sicherungen abgelegt. Doppelklick darauf "
                               "stellt ihn wieder her.",
                               "The entry is saved as a .reg file in the backups first. Double-click it to restore."),
                             false});
  }
  // Each running program adds at least its "beenden::" entry, so an empty list means that none was
  // found.
  if (b.Eintraege.empty()) return {};
  b.ID = "stoerer";
  b.Stufe = "gelb";
  b.Bereich = analyse::bBild();
  b.Titel = mehrzahl(anzahl, T("1 Programm kann OBS stören", "1 program may interfere with OBS"),
                     T("%d Programme können OBS stören", "%d programs may interfere with OBS"));
  b.Was = T("Diese Programme laufen gerade und sind bekannt dafür, sich mit OBS in die Quere zu kommen:",
            "These programs are running right now and are known to get in OBS's way:");
  b.Warum = T("Sie hängen sich in Spiele ein, nehmen selbst Video auf oder verändern den Ton. Nicht jedes davon macht "
              "bei jedem Ärger – aber bei Rucklern, schwarzem Bild oder Abstürzen sind sie die üblichen Verdächtigen.",
              "They hook into games, record video themselves or change the audio. Not every one of them causes "
              "trouble for everyone – but with stutter, a black picture or crashes they are the usual suspects.");
  b.Loesung = T("„Jetzt beenden“ schließt das Programm sofort; steht es im Autostart, kommt es beim nächsten "
                "Windows-Start wieder. „Nicht mehr mit Windows starten“ entfernt nur den Autostart-Eintrag, das "
                "Programm bleibt installiert.",
                "“Close now” quits the program at once; if it is in the autostart, it comes back with the next "
                "Windows start. “Stop from starting with Windows” only removes the startup entry, the program stays "
                "installed.");
  b.Behebbar = true;
  b.Vorgewaehlt = true;
  // The change names no program; StoererBeheben learns the choice from the ticked entry IDs.
  b.Aenderungen = {{.Art = "stoerer"}};
  return {b};
}

// Expects one of the three Run keys, as regPfad gives no export path for others. "/y" is needed
// because entferneAutostart has already created the file and reg.exe would otherwise ask before
// overwriting it. "-ErrorAction Stop" turns a failed removal into an error that the catch sees,
// which makes exit 4 possible. The first line sets UTF-8 so that umlauts in messages survive.
std::string autostartSkript(std::string_view ort, std::string_view name, std::string_view regDatei) {
  // No $ErrorActionPreference='Stop': Windows PowerShell turns a native
  // program's redirected error output into a terminating error under it.
  return "[Console]::OutputEncoding=[Text.Encoding]::UTF8\n"
         "$null=& reg.exe export '" + psText(regPfad(ort)) + "' '" + psText(regDatei) + "' /y 2>&1\n"
         "if($LASTEXITCODE -ne 0){exit 3}\n"
         "try{Remove-ItemProperty -LiteralPath '" + psText(ort) + "' -Name '" + psText(name) +
         "' -ErrorAction Stop}catch{[Console]::Error.WriteLine($_.Exception.Message);exit 4}\n"
         "exit 0\n";
}

std::vector<std::string> StoererBeheben(const std::set<std::string>& angehakt, const analyse::RemoteRegeln* regeln,
                                        const std::string& sicherungsOrdner) {
  std::vector<std::string> zeilen;
  // Walks the program list rather than the ticked IDs, so lines come in list order and an ID with
  // an unknown program name has no effect.
  for (const Stoerer& s : stoererListe(regeln, &analyse::cameraHubStoerer)) {
    if (!angehakt.contains("beenden::" + s.Name)) continue;
    bool alle = true;
    // Goes on after a failure, so one process that cannot be ended does not keep the program's
    // others running. A single failure still decides the line.
    for (const std::string& p : s.Prozesse)
      if (!stoererBeenden(p)) alle = false;
    zeilen.push_back(alle ? fmt::sprintf(T("%s beendet", "%s closed"), s.Name)
                          : fmt::sprintf(T("✗ %s ließ sich nicht ganz beenden (läuft vermutlich als Dienst). Bitte im "
                                           "Programm selbst beenden.",
                                           "✗ %s could not be fully closed (probably runs as a service). Please quit "
                                           "it in the program itself."),
                                         s.Name));
  }
  static constexpr std::string_view vorsilbe = "autostart::";
  // The set is sorted, so these lines follow the order of the IDs, not that of the finding.
  // Cutting the 11 characters of the prefix leaves key, "::" and value name for entferneAutostart.
  for (const std::string& id : angehakt) {
    if (!id.starts_with(vorsilbe)) continue;
    if (auto z = entferneAutostart(id.substr(vorsilbe.size()), sicherungsOrdner)) zeilen.push_back(std::move(*z));
  }
  return zeilen;
}

}  // namespace quorva::windows
