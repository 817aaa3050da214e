/*
 * Works out whether the cameras used in OBS can be shared between programs, and plans, carries out
 * and undoes the Windows policy change that allows it. The check turns the facts in Kontext into
 * at most one finding: a plain notice on a Windows that is too old, or a fixable one when sharing
 * is off. The fix does not take that finding as input; it plans the step anew from the Kontext it
 * is given and hands it to windows::winFuehreAus. Check and plan use the same build limit and the
 * same teilenAus, so a change that is offered can also be planned. A planned step records an old
 * value of none or 0, and the undo accepts exactly these two.
 */
#include "analyse/kamera_teilen.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>

#include <set>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/sprache.h"

namespace quorva::analyse {

namespace {

// Compiled on the first call and kept for later ones. The pattern is unanchored and ignores case,
// so a hit anywhere in a device id counts: "OBS Virtual Camera:..." matches through "virtual".
const RE2& virtuelleKamera() {
  static const RE2 re(
      "(?i)virtual|virtuell|nvidia broadcast|snap camera|xsplit vcam|droidcam|camo|iriun|mmhmm|splitcam|manycam|ndi "
      "webcam");
  return re;
}

// The build number as a whole number; 0 when it is not a positive number
// (then nothing is known about the Windows version).
long long buildNummer(const windows::SystemInfo& fakten) {
  // The comparison is negated so that NaN also ends up as 0; a plain b < 1 would let it through.
  double b = zahl(fakten.OS.Build);
  if (!(b >= 1)) return 0;
  // The cap comes before the cast because converting a double that does not fit into long long is
  // undefined. A fraction is cut off: 26100.7 becomes 26100.
  return b >= 1e15 ? 1'000'000'000'000'000LL : static_cast<long long>(b);
}

// Joins the names with quotation marks already around each: A and B become „A“, „B“. An empty list
// would give an empty pair of quotes, so pruefeKameraTeilen returns before calling this without
// cameras.
std::string namenText(const std::vector<std::string>& namen) {
  std::string t = "„";
  for (std::size_t i = 0; i < namen.size(); ++i) t += (i ? "“, „" : "") + namen[i];
  return t + "“";
}

std::string warumZweitesProgramm() {
  return T("Solange OBS die Kamera geöffnet hat, bekommt ein zweites Programm (zum Beispiel die Web-Show im Browser, "
           "Discord oder Zoom) kein Bild oder die Meldung, dass die Kamera schon benutzt wird.",
           "While OBS has the camera open, a second program (for example the web show in the browser, Discord or "
           "Zoom) gets no picture or the message that the camera is already in use.");
}

// Needs k.System to be set, which pruefeKameraTeilen has checked. The finding carries no change,
// as there is nothing to switch on below kameraTeilenAbBuild.
Befund zuAlt(const Kontext& k, long long build, const std::string& namen) {
  Befund b;
  b.ID = "kamera_teilen_alt";
  b.Bereich = bBild();
  b.Stufe = "info";
  b.Titel = T("Deine Kamera kann nur von einem Programm genutzt werden", "Your camera can only be used by one program");
  // Both languages are filled from one argument list, so their placeholders must keep the same
  // order: Windows name, build, cameras.
  b.Was = fmt::sprintf(T("Windows kann eine Kamera erst ab Windows 11 24H2 an mehrere Programme gleichzeitig geben. "
                         "Auf deinem PC läuft %s (Build %d), da geht das leider noch nicht. Betroffen: %s.",
                         "Windows can only share a camera with several programs at once from Windows 11 24H2. Your "
                         "PC runs %s (build %d), so this is not possible yet. Affected: %s."),
                       trimme(k.System->OS.Name), build, namen);
  b.Warum = warumZweitesProgramm();
  const std::string bisDahin =
      T(" Bis dahin: Nutze die Kamera nur in OBS und gib sie über die virtuelle Kamera von OBS an den Browser weiter.",
        " Until then: use the camera in OBS only and pass it on to the browser through OBS's virtual camera.");
  // Windows 11 begins at build 22000. Build 22631 is therefore told to update to 24H2, while 19045
  // gets the Windows 10 text, which has its own wording for the time until the move.
  if (build >= 22000)
    b.Loesung = T("Hole dir Version 24H2 oder neuer über Windows Update (Einstellungen → Windows Update). Danach "
                  "schalten wir die gemeinsame Nutzung mit einem Klick ein.",
                  "Get version 24H2 or newer through Windows Update (Settings → Windows Update). After that we switch "
                  "sharing on with one click.") +
                bisDahin;
  else
    b.Loesung = T("Windows 10 kann das nicht; erst Windows 11 (ab 24H2) gibt eine Kamera an mehrere Programme.",
                  "Windows 10 cannot do this; only Windows 11 (from 24H2) shares a camera with several programs.") +
                T(" Bis zum Umstieg auf Windows 11: Nutze die Kamera nur in OBS und gib sie über die virtuelle Kamera "
                  "von OBS an den Browser weiter.",
                  " Until you move to Windows 11: use the camera in OBS only and pass it on to the browser through "
                  "OBS's virtual camera.");
  return b;
}

// Build and policy are already checked by the caller; k.System must be set because the edition is
// read from it further down.
Befund zuTeilen(const Kontext& k, const std::string& namen) {
  Befund b;
  b.ID = "kamera_teilen";
  b.Bereich = bBild();
  b.Stufe = "info";
  b.Titel = T("Deine Kamera kann nur von einem Programm genutzt werden. Sollen wir das ändern?",
              "Your camera can only be used by one program. Shall we change that?");
  b.Was = fmt::sprintf(T("Dein Windows kann eine Kamera an mehrere Programme gleichzeitig geben, das ist aber noch "
                         "aus. Betroffen: %s.",
                         "Your Windows can share a camera with several programs at once, but this is still off. "
                         "Affected: %s."),
                       namen);
  // The text ends in a colon because the steps in Anleitung are meant to follow it.
  b.Warum = warumZweitesProgramm() +
            T(" Mit der Freigabe bekommen beide Programme dasselbe Bild, die virtuelle Kamera von OBS brauchst du dafür "
              "nicht mehr. Hast du den Schalter in den Kamera-Einstellungen von Windows schon von Hand eingeschaltet, "
              "können wir das nicht sehen: Dann diesen Hinweis einfach „Ignorieren“. Von Hand geht es so:",
              " With sharing, both programs get the same picture, and you no longer need OBS's virtual camera for it. "
              "If you already switched it on by hand in Windows' camera settings, we cannot see that: then simply "
              "“Ignore” this finding. By hand it works like this:");
  b.Anleitung = {
      T("Windows-Taste + I drücken, dann „Bluetooth und Geräte“ und dort „Kameras“ öffnen.",
        "Press Windows key + I, then open “Bluetooth & devices” and there “Cameras”."),
      T("Die Kamera anklicken.", "Click the camera."),
      T("Bei „Erweiterte Kameraoptionen“ auf „Bearbeiten“ klicken.", "At “Advanced camera options” click “Edit”."),
      T("„Gleichzeitige Verwendung der Kamera durch mehrere Apps zulassen“ einschalten und mit „Übernehmen“ bestätigen.",
        "Switch on “Allow multiple apps to use camera at the same time” and confirm with “Apply”."),
      T("Bei mehreren Kameras für jede wiederholen.", "With several cameras, repeat this for each."),
  };
  b.Loesung =
      T("Ein Klick schaltet die gemeinsame Nutzung für alle Kameras des PCs ein (Windows-Richtlinie "
        "„Kameraoptionen konfigurieren“ auf „AutoShare“); das wirkt nach einem Windows-Neustart. Der alte Stand wird "
        "vorher in den Sicherungen abgelegt (Dokumente → OBS Quorva → Sicherungen), ein Doppelklick auf die Datei, die "
        "auf „Kamera-teilen-Rückgängig.reg“ endet, stellt ihn wieder her.",
        "One click switches on sharing for all cameras of this PC (the Windows policy “Configure camera options” set "
        "to “AutoShare”); it takes effect after a Windows restart. The old state is first stored in the backups "
        "(Documents → OBS Quorva → Sicherungen), and double-clicking the file ending in "
        "“Kamera-teilen-Rückgängig.reg” restores it.");
  // The way back through “Windows changes” is mentioned only when internAn() holds; the .reg file
  // named above is mentioned in every case.
  if (internAn()) b.Loesung += T(" Oder unter „Windows-Änderungen“ mit „Rückgängig“.", " Or via “Undo” under “Windows changes”.");
  b.Loesung += T(" Windows fragt dafür nach Administratorrechten.", " Windows asks for administrator rights for this.");
  // The edition changes the advice, not the offer: on Home the finding stays fixable and gains a
  // hint at the manual steps in Anleitung.
  if (istWindowsHome(*k.System))
    b.Loesung += T(" Windows 11 Home bietet diese Richtlinie offiziell nicht an: Klappt es nach dem Neustart weiter "
                   "nur in einem Programm, schalte es einmal von Hand ein (Schritte unter „Erklärung“).",
                   " Windows 11 Home does not officially offer this policy: if after the restart it still works in "
                   "one program only, switch it on by hand once (steps under “Explanation”).");
  b.Behebbar = true;
  b.Vorgewaehlt = false;
  // Names just the kind of change; the key and the value come from the constants and
  // kameraTeilenSchritt. The kind must stay equal to the Art set there.
  b.Aenderungen.push_back(Aenderung{.Art = "win_kamera_teilen", .Abschnitt = "", .Schluessel = "", .Wert = "", .FilterTyp = ""});
  return b;
}

// Sharing is off: the policy is not set or 0. Any other value (1, 2 or
// something Windows does not know) is a decision this program leaves alone.
bool teilenAus(const windows::SystemInfo& fakten) { return !fakten.KameraTeilen || *fakten.KameraTeilen == 0; }

}  // namespace

std::vector<std::string> kamerasFuerTeilen(const std::optional<obs::Sammlung>& sammlung) {
  std::vector<std::string> namen;
  if (!sammlung) return namen;
  std::set<std::string> gesehen;
  for (const Json* q : sammlung->Quellen()) {
    // Other source kinds are skipped; dshow_input is the Windows video capture source, whose
    // device id is read below.
    if (obs::text((*q)["id"]) != "dshow_input") continue;
    std::string geraet = obs::text(obs::einstellungen(*q)["video_device_id"]);
    // Tested before the id is cut, so the pattern sees the whole id and not just the name in front
    // of the colon.
    if (geraet.empty() || RE2::PartialMatch(geraet, virtuelleKamera())) continue;
    // "Name:\\?\usb#..." : the text before the first colon names the device.
    if (auto p = geraet.find(':'); p != std::string::npos && p > 0) geraet.resize(p);
    // The lower-case form serves the comparison alone; the list keeps the spelling met first. Two
    // devices with the same name but different paths therefore appear once.
    if (gesehen.insert(klein(geraet)).second) namen.push_back(geraet);
  }
  return namen;
}

// Looks for the words anywhere in the lower-cased name, so "Microsoft Windows 11 Home" matches.
// The German "einzelsprache" is there because Windows names its editions in the system language.
bool istWindowsHome(const windows::SystemInfo& fakten) {
  std::string name = klein(fakten.OS.Name);
  for (std::string_view w : {"home", "einzelsprache", "single language"})
    if (name.find(w) != std::string::npos) return true;
  return false;
}

std::vector<Befund> pruefeKameraTeilen(const Kontext& k) {
  if (!k.System || k.System->OS.Build.empty()) return {};
  long long build = buildNummer(*k.System);
  // An unknown build must leave here: as 0 it would fall below the limit and be reported as a
  // Windows that is too old.
  if (build == 0) return {};
  auto kameras = kamerasFuerTeilen(k.Sammlung);
  if (kameras.empty()) return {};
  const std::string namen = namenText(kameras);
  // The build is judged before the policy, so an old Windows gets its notice whatever the policy
  // holds. Build 22631 gives zuAlt; 26100 gives zuTeilen with the policy unset or 0, and nothing
  // with 1.
  if (build < kameraTeilenAbBuild) return {zuAlt(k, build, namen)};
  if (!teilenAus(*k.System)) return {};
  return {zuTeilen(k, namen)};
}

std::string psKameraTeilen(long long wert) {
  const std::string s = psText(kameraSchluesselPs), w = psText(kameraWert);
  // The key has to exist before a value can be written into it. Test-Path guards New-Item because
  // -Force on an existing registry key would replace it and lose the values it holds; for a
  // missing key it also creates missing parents.
  std::string aus = fmt::sprintf("if(-not (Test-Path -LiteralPath '%s')){ New-Item -Path '%s' -Force | Out-Null }\n", s, s);
  aus += windows::psDWord(kameraSchluesselPs, kameraWert, wert);
  // Reads the value back and throws if it differs, so a write that did not take ends the script
  // with an error.
  aus += fmt::sprintf("if((Get-ItemProperty -LiteralPath '%s' -Name '%s').%s -ne %d){ throw '%s' }\n", s, w, w, wert,
                      psText(T("Der Wert ließ sich nicht setzen", "The value could not be set")));
  return aus;
}

// Builds the text with CRLF line ends under the REGEDIT4 header. An old value of 0 gives
// "ConfigureCameraOptions"=dword:00000000; without an old value the line ends in =-, which makes
// the registry editor delete the value.
std::string kameraTeilenRueckReg(std::optional<long long> alt) {
  std::string aus = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Camera]\r\n\"";
  aus += kameraWert;
  aus += "\"=";
  // A registry DWORD has 32 bits, so the mask keeps the result at eight hex digits even for a
  // negative number: -1 becomes ffffffff.
  aus += alt ? fmt::sprintf("dword:%08x", static_cast<unsigned long long>(*alt) & 0xFFFFFFFFULL) : std::string("-");
  aus += "\r\n\r\n";
  return aus;
}

// An unknown build counts as 0 here and falls below the limit, so it needs no test of its own.
// Unlike the check, the plan does not ask whether the scene collection has a camera.
std::optional<windows::WinSchritt> kameraTeilenSchritt(const Kontext& k) {
  if (!k.System || buildNummer(*k.System) < kameraTeilenAbBuild || !teilenAus(*k.System)) return std::nullopt;
  // This one value feeds the step's Alt, the text backup and the .reg file, so all three describe
  // the same old state. After the test above it is either absent or 0.
  const auto alt = k.System->KameraTeilen;
  windows::WinSchritt s;
  s.Art = "win_kamera_teilen";
  s.Titel = T("Kamera darf von mehreren Programmen gleichzeitig genutzt werden",
              "Camera may be used by several programs at once");
  s.Admin = true;
  s.Neustart = true;
  s.Skript = psKameraTeilen(1);
  s.Alt.Zahl = alt;
  const std::string z = "\r\n";
  std::string text = T("Gleichzeitige Verwendung der Kamera durch mehrere Apps", "Allow multiple apps to use the camera") + z;
  text += fmt::sprintf(T("Richtlinie: %s, Wert %s", "Policy: %s, value %s"), kameraSchluessel, kameraWert) + z;
  text += fmt::sprintf(T("Alter Wert: %s", "Old value: %s"),
                       alt ? std::to_string(*alt)
                           : T("nicht gesetzt (Windows-Standard: jede Kamera nur in einem Programm)",
                               "not set (Windows default: each camera in one program only)")) +
          z;
  text += T("Neuer Wert: 1 (AutoShare)", "New value: 1 (AutoShare)") + z;
  text += z;
  text += T("Zurück: Doppelklick auf die Datei mit gleichem Zeitstempel, die auf „Kamera-teilen-Rückgängig.reg“ endet, "
            "danach Windows neu starten.",
            "Undo: double-click the file with the same time stamp ending in “Kamera-teilen-Rückgängig.reg”, then "
            "restart Windows.") +
          z;
  // The texts shown to the user name the .reg file by its ending, so the name and extension of the
  // second backup must change together with them. The text is moved into the first entry and must
  // not be used afterwards.
  s.Sicherung.push_back({"Kamera-teilen", std::move(text), ""});
  s.Sicherung.push_back({"Kamera-teilen-Rückgängig", kameraTeilenRueckReg(alt), ".reg"});
  return s;
}

std::vector<std::string> KameraTeilenBeheben(const Kontext& k, const std::string& sicherungsOrdner) {
  auto s = kameraTeilenSchritt(k);
  // No step means no script is run; the message names the two usual reasons, but missing system
  // facts lead here too.
  if (!s)
    return {"✗ " + T("Nichts zu ändern: Die Kamera ist schon für mehrere Programme freigegeben oder dein Windows ist "
                     "dafür zu alt.",
                     "Nothing to change: the camera is already shared or your Windows is too old for this.")};
  windows::WinAenderung e;
  // A failure is returned as the one result line, with the step's title in front of the error
  // text.
  if (auto r = windows::winFuehreAus(sicherungsOrdner, *s, e); !r) return {"✗ " + s->Titel + ": " + r.error().text};
  std::string dateien;
  for (const auto& d : e.Dateien) dateien += (dateien.empty() ? "" : ", ") + d;
  return {fmt::sprintf(T("%s (Sicherung: %s) Wirkt nach einem Windows-Neustart.",
                         "%s (backup: %s) Takes effect after restarting Windows."),
                       s->Titel, dateien)};
}

Ergebnis<std::string> kameraTeilenRueck(const windows::WinAenderung& e) {
  // Another old value cannot come from kameraTeilenSchritt, so an entry holding 2, for example, is
  // refused instead of being written to the registry. An absent value passes and is handed on as
  // absent.
  if (e.Alt.Zahl && *e.Alt.Zahl != 0)
    return fehler(T("Der gespeicherte alte Wert ist ungültig, Rückgängig ist nicht möglich. Die Sicherungsdatei liegt "
                    "im Sicherungsordner.",
                    "The stored old value is invalid, undo is not possible. The backup file is in the backup "
                    "folder."));
  return windows::psDWordOderWeg(kameraSchluesselPs, kameraWert, e.Alt.Zahl);
}

}  // namespace quorva::analyse
