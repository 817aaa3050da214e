/*
 * Examines the PC facts of the context and turns each hit into a Befund with a severity, an
 * explanation and advice. The checks are independent of one another and return nothing when a fact
 * they need is missing. Two of them attach a change kind, "system_energieplan" and
 * "system_gamedvr"; SystemAendern maps that kind to a command line, runs it through systemLaeufer
 * and turns the outcome into a result line or an error. The kind string is the only link between a
 * finding and its fix, so it has to be spelled alike in both places.
 */
#include "windows/pruefungen_pc.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <cmath>

#include "analyse/log.h"
#include "basis/sprache.h"
#include "windows/system.h"

namespace quorva::windows {

using analyse::Befund;
using analyse::Kontext;

namespace {

constexpr std::string_view linkNvidia = "https://www.nvidia.com/Download/index.aspx";
constexpr std::string_view linkAmd = "https://www.amd.com/en/support/download/drivers.html";
constexpr std::string_view linkIntel = "https://www.intel.com/content/www/us/en/support/detect.html";

constexpr std::string_view gameDvrSchluessel = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
constexpr std::string_view spielKonfigSchluessel = "HKCU:\\System\\GameConfigStore";

// Case-sensitive, so the callers lower-case the text first and search for lower-case parts.
bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

// One Set-ItemProperty step that writes a DWORD 0 and stops the command when
// it fails, so that a failed first step cannot end in exit code 0.
std::string setzeNull(std::string_view pfad, std::string_view name) {
  // Set-ItemProperty creates the value when it is missing, but the key itself has to exist;
  // otherwise the step fails.
  return "Set-ItemProperty -Path '" + psText(pfad) + "' -Name '" + psText(name) +
         "' -Value 0 -Type DWord -ErrorAction Stop";
}

}  // namespace

// Gives one finding for each card with an old driver, so a PC with two graphics chips can get two
// findings with the same ID.
std::vector<Befund> pruefeTreiber(const Kontext& k) {
  if (!k.System) return {};
  std::vector<Befund> aus;
  for (const auto& g : k.System->GPUs) {
    std::string name = klein(g.Name);
    bool amd = enthaelt(name, "amd") || enthaelt(name, "radeon");
    bool intel = enthaelt(name, "intel");
    // Adapters of other makers are skipped, as there is no advice for them. The last else below
    // relies on this: a card that is neither AMD nor Intel has to be NVIDIA by then.
    if (!amd && !intel && !enthaelt(name, "nvidia")) continue;
    double alter = alterMonate(g.Datum);
    if (alter < 6) continue;  // also -1: a date that does not parse
    Befund b;
    b.ID = "treiber_alt";
    // From 6 months the finding is only a hint, from 12 on a warning: a driver 8 months old gives
    // "info", one 14 months old gives "gelb".
    b.Stufe = alter >= 12 ? "gelb" : "info";
    b.Bereich = analyse::bBild();
    b.Titel = fmt::sprintf(T("Grafikkartentreiber ist %.0f Monate alt", "Graphics driver is %.0f months old"), alter);
    b.Was = fmt::sprintf(T("%s, Treiber %s vom %s.", "%s, driver %s from %s."), g.Name, g.Version, g.Datum);
    b.Warum = T("Neue Treiber beheben regelmäßig Fehler beim Kodieren (NVENC/AMF), bei der Aufnahme und in Spielen. "
                "Ein sehr alter Treiber ist eine häufige Ursache für Abstürze und Ruckler in OBS.",
                "New drivers regularly fix bugs in encoding (NVENC/AMF), recording and games. A very old driver is a "
                "common cause of crashes and stutter in OBS.");
    if (amd) {
      b.Loesung = T("AMD Software: Adrenalin Edition öffnen → Treiber und Software → Nach Updates suchen.",
                    "Open AMD Software: Adrenalin Edition → Drivers & Software → Check for updates.");
      b.Link = linkAmd;
    } else if (intel) {
      b.Loesung = T("Intel Driver & Support Assistant starten und die Grafik aktualisieren.",
                    "Run the Intel Driver & Support Assistant and update your graphics.");
      b.Link = linkIntel;
    } else {
      b.Loesung = T("NVIDIA App öffnen → Treiber → Nach Updates suchen, oder den Game-Ready-Treiber von der "
                    "NVIDIA-Website laden.",
                    "Open the NVIDIA App → Drivers → Check for updates, or download the Game Ready driver from the "
                    "NVIDIA website.");
      b.Link = linkNvidia;
    }
    aus.push_back(std::move(b));
  }
  return aus;
}

std::vector<Befund> pruefeBIOS(const Kontext& k) {
  if (!k.System || k.System->BIOS.Datum.empty()) return {};
  const auto& s = *k.System;
  double alter = alterMonate(s.BIOS.Datum);
  // Four years in months. A date that does not parse gives -1 here as well and ends the check.
  if (alter < 48) return {};
  // Trimmed because the joining space would be left over when the maker or the product is empty.
  std::string brett = analyse::trimme(s.Board.Hersteller + " " + s.Board.Produkt);
  Befund b;
  b.ID = "bios_alt";
  b.Stufe = "info";
  b.Bereich = analyse::bBild();
  // The cast cuts off instead of rounding, so the title never claims too many years: 59 months are
  // 4.9 years and are shown as 4.
  b.Titel = fmt::sprintf(T("BIOS ist über %d Jahre alt", "BIOS is over %d years old"), static_cast<int>(alter / 12));
  b.Was = fmt::sprintf(T("Mainboard %s, BIOS %s vom %s.", "Motherboard %s, BIOS %s from %s."), brett, s.BIOS.Version,
                       s.BIOS.Datum);
  b.Warum = T("Ein BIOS-Update bringt manchmal mehr Stabilität und Unterstützung für neue Prozessoren oder "
              "Arbeitsspeicher. Für OBS ist es selten der entscheidende Punkt, und es birgt ein kleines Risiko.",
              "A BIOS update sometimes brings more stability and support for new processors or memory. For OBS it is "
              "rarely the key point, and it carries a small risk.");
  b.Loesung = T("Nur wenn du Abstürze oder Hardware-Probleme hast: auf der Support-Seite deines Mainboard-Herstellers "
                "nach „" + brett + "“ suchen und die Anleitung dort genau befolgen. Der OBS Quorva ändert am BIOS nie etwas.",
                "Only if you have crashes or hardware problems: search for “" + brett +
                    "” on your motherboard maker's support page and follow their instructions exactly. OBS Quorva never "
                    "touches the BIOS.");
  return {std::move(b)};
}

std::vector<Befund> pruefeEnergieplan(const Kontext& k) {
  if (!k.System || k.System->Energieplan.empty()) return {};
  const std::string& text = k.System->Energieplan;
  std::string kl = klein(text);
  // Looks for the plan's GUID and not for its name, since Windows translates the names of its
  // plans. The two performance plans need no advice.
  if (enthaelt(kl, planHoechstleistung) || enthaelt(kl, planUltimativ)) return {};
  static const RE2 klammer("\\(([^)]+)\\)", analyse::logMuster());
  std::string plan;
  // The plan's name is taken from the first pair of round brackets, so a text ending in
  // "(Ausbalanciert)" shows just that word. Without brackets the whole text is shown, lower-cased.
  if (!RE2::PartialMatch(text, klammer, &plan)) plan = kl;
  Befund b;
  b.ID = "energieplan";
  // Only the power saver plan is a warning. Every other plan that gets here, such as Balanced or
  // one the user made, is a hint.
  b.Stufe = enthaelt(kl, planEnergiesparen) ? "gelb" : "info";
  b.Bereich = analyse::bBild();
  b.Titel = T("Windows spart Energie statt Leistung zu geben", "Windows is saving power instead of giving full performance");
  b.Was = fmt::sprintf(T("Aktiver Energiesparplan: „%s“.", "Active power plan: “%s”."), plan);
  b.Warum = T("Im Energiesparplan „Ausbalanciert“ oder „Energiesparmodus“ taktet Windows Prozessor und Grafikkarte "
              "herunter, sobald es ruhiger wird. Wird plötzlich wieder Leistung gebraucht, gibt das kurze Ruckler im "
              "Stream.",
              "In Balanced or Power saver, Windows clocks the processor and graphics card down when things calm down. "
              "When power is suddenly needed again, that causes short stutters in the stream.");
  b.Loesung = T("Stellt den Energiesparplan auf „Höchstleistung“. Zurück geht es jederzeit in den Windows-Energieoptionen.",
                "Switches the power plan to “High performance”. You can switch back any time in Windows power options.");
  b.Behebbar = true;
  // Offered but not ticked in advance, unlike the Game Bar fix: the user has to choose the new
  // power plan.
  b.Vorgewaehlt = false;
  b.Aenderungen = {{.Art = "system_energieplan"}};
  return {std::move(b)};
}

std::vector<Befund> pruefeGameDVR(const Kontext& k) {
  // Only the value 1 counts as recording; any other value ends the check without a finding.
  if (!k.System || k.System->GameDVR != 1) return {};
  Befund b;
  b.ID = "gamedvr";
  b.Stufe = "gelb";
  b.Bereich = analyse::bBild();
  b.Titel = T("Xbox Game Bar zeichnet im Hintergrund dauernd auf", "Xbox Game Bar is recording in the background");
  b.Was = T("Die Hintergrundaufnahme der Xbox Game Bar ist eingeschaltet.",
            "Xbox Game Bar background recording is turned on.");
  b.Warum = T("Windows kodiert dann beim Spielen dauernd ein zweites Video auf der Grafikkarte, zusätzlich zu OBS. "
              "Das kostet Leistung, die der Stream braucht.",
              "Windows then keeps encoding a second video on the graphics card while you play, on top of OBS. That "
              "costs performance the stream needs.");
  b.Loesung = T("Schaltet die Hintergrundaufnahme aus (Einstellungen → Spielen → Aufnahmen). Die Game Bar selbst bleibt.",
                "Turns background recording off (Settings → Gaming → Captures). The Game Bar itself stays.");
  b.Behebbar = true;
  b.Vorgewaehlt = true;
  // Leads to gameDvrBefehl, which sets two registry values to 0 although the finding rests on this
  // one fact.
  b.Aenderungen = {{.Art = "system_gamedvr"}};
  return {std::move(b)};
}

std::vector<Befund> pruefeWindows(const Kontext& k) {
  if (!k.System || k.System->OS.Build.empty()) return {};
  // Windows 11 still reports itself as version 10.0, so the build number has to tell the two
  // apart: 19045 gets the finding, 22631 does not.
  if (analyse::zahl(k.System->OS.Build) >= 22000) return {};  // a build that is no number reads as 0
  Befund b;
  b.ID = "windows10";
  b.Stufe = "gelb";
  b.Bereich = analyse::bBild();
  b.Titel = T("Windows 10 bekommt keine Updates mehr", "Windows 10 no longer gets updates");
  b.Was = k.System->OS.Name;
  b.Warum = T("Seit Oktober 2025 bekommt Windows 10 keine regulären Sicherheits- und Treiberupdates mehr. Neue "
              "Grafiktreiber und OBS-Funktionen setzen zunehmend Windows 11 voraus.",
              "Since October 2025 Windows 10 gets no regular security and driver updates. New graphics drivers and OBS "
              "features increasingly need Windows 11.");
  b.Loesung = T("Auf Windows 11 wechseln, wenn dein PC es unterstützt (Einstellungen → Update und Sicherheit).",
                "Upgrade to Windows 11 if your PC supports it (Settings → Update & Security).");
  return {std::move(b)};
}

std::vector<Befund> pruefeSpeicherplatz(const Kontext& k) {
  if (!k.System || !k.Profil) return {};
  // OBS keeps the recording folder in a different section for each output mode. Any mode other
  // than "Advanced", also one that is not set, is read as simple output.
  std::string pfad = k.Profil->Wert("Output", "Mode") == "Advanced" ? k.Profil->Wert("AdvOut", "RecFilePath")
                                                                     : k.Profil->Wert("SimpleOutput", "FilePath");
  // Only a path with a drive letter can be matched to a drive; an empty path or a network share
  // such as \\server\share gives no finding. The length is tested first because the second
  // character is read right after it.
  if (pfad.size() < 2 || pfad[1] != ':') return {};
  std::string buchstabe = gross(pfad.substr(0, 1));
  const SystemInfo::Laufwerk* lw = nullptr;
  for (const auto& w : k.System->Laufwerke) {
    // A drive that reports neither free nor used space is passed over, which also keeps the
    // percentage below from dividing by zero. The letter is compared in upper case on both sides.
    if (gross(w.Name) == buchstabe && w.Frei + w.Belegt != 0) {
      lw = &w;
      break;
    }
  }
  if (!lw) return {};
  // Decimal gigabytes: 100 GB here are about 93 in the binary units that Windows Explorer shows.
  double freiGB = lw->Frei / 1e9;
  double prozent = lw->Frei / (lw->Frei + lw->Belegt) * 100;
  // Both limits have to be met for silence. 200 GB free of 1000 (20 %) is fine; 150 GB free of
  // 2000 is only 7.5 % and gives a finding, and so do 80 GB free of 250, although that is 32 %.
  if (freiGB >= 100 && prozent >= 12) return {};
  Befund b;
  b.ID = "speicher_knapp";
  // The colour depends on the free gigabytes alone, because they decide how long a recording can
  // run. A large drive that is nearly full by percentage stays "gelb" as long as 30 GB are left.
  b.Stufe = freiGB < 30 ? "rot" : "gelb";
  b.Bereich = analyse::bAufnahme();
  b.Titel = fmt::sprintf(T("Nur noch %s GB frei auf %s:", "Only %s GB free on %s:"), fmt::sprintf("%.0f", freiGB),
                         buchstabe);
  b.Was = fmt::sprintf(T("Deine Aufnahmen landen auf %s:, dort sind noch %s %% frei.",
                         "Your recordings go to %s:, which is %s%% free."),
                       buchstabe, fmt::sprintf("%.0f", prozent));
  b.Warum = T("Ein 4-Stunden-Stream braucht als Aufnahme 20 bis 70 GB. Ist die Platte voll, bricht die Aufnahme ab, "
              "und fast volle SSDs schreiben deutlich langsamer.",
              "A 4-hour stream needs 20 to 70 GB as a recording. A full drive stops the recording, and nearly full SSDs "
              "write much slower.");
  b.Loesung = T("Alte Aufnahmen auf eine andere Platte verschieben oder den Aufnahmepfad ändern (Einstellungen → "
                "Ausgabe → Aufnahme).",
                "Move old recordings to another drive or change the recording path (Settings → Output → Recording).");
  return {std::move(b)};
}

// Without the profile the user's own startup scripts cannot interfere, and -NonInteractive makes a
// prompt fail at once; in a hidden window nobody could answer it. Both writes share one command,
// so one exit code covers them.
plattform::Befehl gameDvrBefehl() {
  return {.programm = "powershell",
          .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                        setzeNull(gameDvrSchluessel, "AppCaptureEnabled") + "; " +
                            setzeNull(spielKonfigSchluessel, "GameDVR_Enabled")},
          .ordner = "",
          .umgebung = {},
          .versteckt = true};
}

// Names the plan by its GUID, so the command works in every display language. powercfg is started
// directly, without PowerShell, and its own exit code reaches SystemAendern.
plattform::Befehl energieplanBefehl() {
  return {.programm = "powercfg",
          .argumente = {"/setactive", std::string(planHoechstleistung)},
          .ordner = "",
          .umgebung = {},
          .versteckt = true};
}

// SystemAendern reads this variable on each call without a lock, so it may be replaced only while
// no fix is running.
Laeufer systemLaeufer = [](const plattform::Befehl& b, std::chrono::milliseconds zeit) {
  return plattform::fuehreAus(b, zeit);
};

// The result line is chosen together with the command and serves twice: as the text returned on
// success and as the start of the error text.
Ergebnis<std::string> SystemAendern(std::string_view art) {
  plattform::Befehl befehl;
  std::string zeile;
  if (art == "system_gamedvr") {
    befehl = gameDvrBefehl();
    zeile = T("Xbox-Game-Bar-Hintergrundaufnahme aus", "Xbox Game Bar background recording off");
  } else if (art == "system_energieplan") {
    befehl = energieplanBefehl();
    zeile = T("Energiesparplan: Höchstleistung", "Power plan: High performance");
  } else {
    // An empty success and not an error: nothing was run, and the caller can tell by the empty
    // text that the kind is not handled here.
    return std::string();
  }
  // A failed start comes back as an error, a run that ended badly as an exit code, so both are
  // tested before the change counts as done.
  auto aus = systemLaeufer(befehl, aenderungsZeitlimit);
  // A tool that could not be started reads like one that failed.
  if (!aus) return fehler(fmt::sprintf("%s: %s", zeile, aus.error().text));
  if (aus->code != 0) {
    // Console tools on Windows write in the OEM code page.
    std::string beide = aus->aus;
    // Adds a line break only where the two outputs would otherwise run together: "a" and "b"
    // become two lines, while "a\n" and "b" are joined as they are.
    if (!beide.empty() && !aus->fehler.empty() && beide.back() != '\n') beide += '\n';
    std::string text = analyse::trimme(plattform::ausKonsole(beide + aus->fehler));
    // Tested after trimming, so that output made of nothing but line breaks also falls back to the
    // exit code and the error never ends after the colon.
    if (text.empty()) text = fmt::sprintf(T("Exit-Code %d", "exit code %d"), aus->code);
    return fehler(fmt::sprintf("%s: %s", zeile, text));
  }
  return zeile;
}

}  // namespace quorva::windows
