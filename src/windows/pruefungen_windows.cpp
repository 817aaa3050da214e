/*
 * Turns the facts of a Windows scan, held in the context, into findings with a title, an
 * observation, a reason and a remedy in German and English. Each pruefeWin check reads the context
 * without changing it and gives back either an empty list or a single finding, so they do not
 * depend on one another. They share small helpers that build the basic finding, attach a change
 * order or compare paths. Nothing is altered in Windows here: a fixable finding just names the
 * kind of change to carry out. windowsPruefungen hands the checks out as an ordered table, while
 * winVerfeinere works on a list of findings that already exists and edits it in place.
 */
#include "windows/pruefungen_windows.h"

#include <fmt/printf.h>

#include <array>
#include <climits>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "windows/pruefungen_tief.h"
#include "windows/windows_fakten.h"

namespace quorva::windows {

using analyse::Befund;
using analyse::Kontext;

namespace {

// The comparison is case-sensitive, so a caller that wants to ignore case has to fold the text
// first, as pruefeWinDefender does before it looks for "administrator".
bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

// Every finding of these checks: area "Windows", not from the log, no link,
// no button, nothing pre-selected.
Befund befund(std::string_view id, std::string_view stufe) {
  // Three fields are set here; the others keep the defaults of Befund until the check fills them
  // in. A check may still change the level afterwards, as pruefeWinAuslagerung does.
  Befund b;
  b.ID = id;
  b.Stufe = stufe;
  b.Bereich = analyse::bWindows();
  return b;
}

// A fixable finding: one change order of its own kind, carried out (and
// journalled) by the Windows changes.
void behebbar(Befund& b, std::string_view art) {
  // The flag and the order list are set together so that a finding marked fixable also carries
  // something to carry out. The list is replaced, not extended, and the order holds nothing but
  // its kind.
  b.Behebbar = true;
  b.Aenderungen = {{.Art = std::string(art)}};
}

// Kept apart because pruefeWinUSBGeraete needs the same steps twice: as the only way forward when
// the setting could not be read, and as the manual route beside the automatic change.
std::vector<std::string> usbAnleitung() {
  return {T("Rechtsklick auf Start → „Geräte-Manager“ öffnen.", "Right-click Start → open “Device Manager”."),
          T("„USB-Controller“ aufklappen.", "Expand “Universal Serial Bus controllers”."),
          T("Bei jedem „USB-Root-Hub“ und „Generischer USB-Hub“ doppelklicken und die Registerkarte "
            "„Energieverwaltung“ öffnen.",
            "Double-click each “USB Root Hub” and “Generic USB Hub” and open the “Power Management” tab."),
          T("Den Haken bei „Der Computer kann das Gerät ausschalten, um Energie zu sparen“ entfernen und mit OK "
            "bestätigen.",
            "Untick “Allow the computer to turn off this device to save power” and confirm with OK.")};
}

// Both outcomes of pruefeWinDefender end with these steps, whether the exclusions were unreadable
// or the folder is missing from them.
std::vector<std::string> defenderAnleitung() {
  return {T("Über Start „Windows-Sicherheit“ öffnen und „Viren- & Bedrohungsschutz“ wählen.",
            "Open “Windows Security” from Start and choose “Virus & threat protection”."),
          T("Unter „Einstellungen für Viren- & Bedrohungsschutz“ auf „Einstellungen verwalten“ klicken.",
            "Under “Virus & threat protection settings”, click “Manage settings”."),
          T("Ganz unten unter „Ausschlüsse“ einen Ausschluss vom Typ „Ordner“ hinzufügen und den Aufnahmeordner "
            "wählen.",
            "At the bottom under “Exclusions”, add an exclusion of the type “Folder” and pick the recording folder.")};
}

// Whole hours of the day inside Windows Update's active hours; a range whose
// end lies before its start wraps past midnight.
bool stundeIn(long long stunde, long long start, long long ende) {
  // The start hour belongs to the range and the end hour does not. With 22 to 6, hour 23 passes
  // through the first test and hour 5 through the second, while hour 6 is outside. Equal limits
  // give false for every hour, so the caller has to sort that case out first.
  if (ende < start) return stunde >= start || stunde < ende;
  return stunde >= start && stunde < ende;
}

// Either sign is enough, so an adapter is still recognised when just one of the two facts
// identifies it. pruefeWinWLAN and pruefeWinNetzTempo both decide by this function, which keeps a
// slow Wi-Fi link from being reported as a slow cable.
bool netzIstWLAN(const WindowsInfo::Adapter& a) { return a.Ndis == 9 || enthaelt(a.Medium, "802.11"); }

// The entries of the autostart finding: every item that starts with Windows.
std::vector<analyse::Eintrag> hakenListe(const WindowsInfo& w) {
  // The ID joins the place and the name, so the same program name registered in two places yields
  // two different entries. Entries that are switched off are left out here, which is why
  // pruefeWinAutostart has to count those itself.
  std::vector<analyse::Eintrag> aus;
  for (const auto& a : w.Autostart)
    if (a.Aktiv) aus.push_back({.ID = "winauto::" + a.Ort + "::" + a.Name, .Text = a.Name, .Hinweis = a.Befehl});
  return aus;
}

// Sum of the paging files, held at the ends of the range: the facts come
// from outside and may hold any number.
long long summeMB(const std::vector<WindowsInfo::Pagefile>& dateien) {
  // An addition can only overflow when both operands have the same sign, so the sign of the added
  // size tells which end of the range was passed. If the sum stands 10 below LLONG_MAX and 100 is
  // added, the wrapped result is replaced by LLONG_MAX. The loop then goes on from that limit, and
  // an empty list gives 0.
  long long summe = 0;
  for (const auto& p : dateien)
    if (__builtin_add_overflow(summe, p.GroesseMB, &summe)) summe = p.GroesseMB > 0 ? LLONG_MAX : LLONG_MIN;
  return summe;
}

}  // namespace

// The text starts with a blank because it is appended straight to a remedy sentence. It promises a
// backup and an undo, so it belongs only on findings that carry a change order. The argument must
// say whether that change needs administrator rights, since the second sentence depends on it
// alone.
std::string winSicherSatz(bool admin) {
  std::string s = T(" Der alte Wert wird vorher in den Sicherungen abgelegt, unter „Windows-Änderungen“ stellst du ihn "
                    "mit „Rückgängig“ wieder her.",
                    " The old value is saved to the backups first; under “Windows changes” you can restore it with "
                    "“Undo”.");
  if (admin) s += T(" Windows fragt dafür nach Administratorrechten.", " Windows asks for administrator rights for this.");
  return s;
}

// ---- Power and devices ----

std::vector<Befund> pruefeWinUSBPlan(const Kontext& k) {
  // An answer from which no value could be read compares unequal to 1 and ends the check just like
  // a setting that is off. A finding therefore needs a value that was really read as 1.
  if (!k.Windows || k.Windows->USBPlan.empty() || powercfgNetz(k.Windows->USBPlan) != 1) return {};
  Befund b = befund("win_usb_plan", "gelb");
  b.Titel = T("Windows darf USB-Anschlüsse im Energieplan abschalten", "Windows may switch off USB ports in the power plan");
  b.Was = T("„Selektives USB-Energiesparen“ ist im aktiven Energieplan (Netzbetrieb) eingeschaltet.",
            "“USB selective suspend” is on in the active power plan (plugged in).") +
          elgatoSatz(*k.Windows);
  b.Warum = T("Windows schickt USB-Geräte schlafen, wenn wenig Daten fließen. Capture-Karten und Kameras wachen dann "
              "manchmal nicht wieder auf: OBS zeigt ein schwarzes Bild oder „No Signal“, obwohl Kabel und Gerät in "
              "Ordnung sind, bis das Kabel neu eingesteckt wird.",
              "Windows sends USB devices to sleep when little data flows. Capture cards and cameras sometimes do not "
              "come back: OBS then shows a black picture or “No Signal” although cable and device are fine, until the "
              "cable is plugged in again.");
  // The remedy describes what the change order does, while the steps below are the manual route to
  // the same setting. Both have to name the same target value, or the user would end up with
  // different results depending on the way chosen.
  b.Loesung = T("Stellt „Selektives USB-Energiesparen“ im aktiven Energieplan für Netzbetrieb auf „Deaktiviert“.",
                "Sets “USB selective suspend” to “Disabled” for plugged in in the active power plan.") +
              winSicherSatz(false);
  b.Anleitung = {T("Windows-Taste drücken, „Energiesparplan bearbeiten“ eingeben und öffnen.",
                   "Press the Windows key, type “Edit power plan” and open it."),
                 T("„Erweiterte Energieeinstellungen ändern“ anklicken.", "Click “Change advanced power settings”."),
                 T("„USB-Einstellungen“ und „Einstellung für selektives USB-Energiesparen“ aufklappen.",
                   "Expand “USB settings” and “USB selective suspend setting”."),
                 T("„Netzbetrieb“ auf „Deaktiviert“ stellen und mit OK bestätigen.",
                   "Set “Plugged in” to “Disabled” and confirm with OK.")};
  behebbar(b, "win_usb_plan");
  return {std::move(b)};
}

// Has three outcomes: an info finding when the setting could not be read, nothing when no relevant
// device has it switched on, and otherwise a fixable finding that lists the devices concerned.
std::vector<Befund> pruefeWinUSBGeraete(const Kontext& k) {
  if (!k.Windows) return {};
  const WindowsInfo& w = *k.Windows;
  // Unreadable must be told apart from switched off. Without this branch the device loop could
  // find nothing to list, and the check would stay silent as if all were well. The finding has no
  // change order and no entries, because it is not known which devices would need one.
  if (!w.USBLesbar) {
    Befund b = befund("win_usb_geraete", "info");
    b.Titel = T("USB-Energiesparen je Gerät konnte nicht gelesen werden", "Per-device USB power saving could not be read");
    b.Was = T("Windows gibt die Einstellung „Der Computer kann das Gerät ausschalten, um Energie zu sparen“ ohne "
              "Administratorrechte nicht heraus. Ob sie eingeschaltet ist, ist deshalb unbekannt.",
              "Windows does not hand out the setting “Allow the computer to turn off this device to save power” "
              "without administrator rights, so whether it is on is unknown.") +
            elgatoSatz(w);
    b.Warum = T("Diese Einstellung gibt es zusätzlich zum Energieplan für jeden USB-Hub. Ist sie an, kann Windows einen "
                "Hub samt der Capture-Karte daran schlafen legen.",
                "This setting exists for every USB hub in addition to the power plan. When it is on, Windows can put a "
                "hub to sleep together with the capture card on it.");
    b.Loesung = T("Von Hand im Geräte-Manager prüfen:", "Check by hand in Device Manager:");
    b.Anleitung = usbAnleitung();
    return {std::move(b)};
  }
  // Counts the relevant devices whose setting is known, whether on or off, and becomes the "of %d
  // checked" in the text. Devices with an unknown setting count neither here nor in the list.
  long long geprueft = 0;
  std::vector<analyse::Eintrag> eintraege;
  for (const auto& g : w.USBGeraete) {
    // The first test asks whether a value exists, not whether it is on, and has to come before the
    // value is read two lines below. Of 12 devices with 5 relevant and readable ones, 2 of them
    // switched on, the title says 2 and the text says "of 5 checked".
    if (!g.Enable || !usbWichtig(g.ID, g.Name, g.Klasse)) continue;
    ++geprueft;
    if (*g.Enable) eintraege.push_back({.ID = "usb::" + g.ID, .Text = g.Name, .Hinweis = g.ID});
  }
  // Reached with an empty list both when the relevant devices all have the setting off and when
  // there were no relevant devices at all. Neither case is worth a finding.
  if (eintraege.empty()) return {};
  Befund b = befund("win_usb_geraete", "gelb");
  // The wording for one device holds a fixed 1, the other a placeholder for the count. The number
  // comes from the list itself, so it has to be taken before the list is moved into the finding
  // further down.
  b.Titel = mehrzahl(static_cast<long long>(eintraege.size()),
                     T("1 USB-Gerät darf von Windows ausgeschaltet werden", "1 USB device may be switched off by Windows"),
                     T("%d USB-Geräte dürfen von Windows ausgeschaltet werden",
                       "%d USB devices may be switched off by Windows"));
  // The German and English text must use the same placeholders in the same order, because a single
  // argument list serves whichever language is chosen. This holds for every formatted text here.
  b.Was = fmt::sprintf(T("Bei diesen von %d geprüften Hubs, Kameras und Elgato-Geräten ist „Der Computer kann das Gerät "
                         "ausschalten, um Energie zu sparen“ eingeschaltet:",
                         "On these of %d checked hubs, cameras and Elgato devices “allow the computer to turn off this "
                         "device to save power” is on:"),
                       geprueft) +
          elgatoSatz(w);
  b.Warum = T("Ein Hub oder eine Capture-Karte, die schlafen geht, wacht manchmal nicht wieder auf. In OBS zeigt sich das "
              "als schwarzes Bild oder „No Signal“, oft morgens nach dem Einschalten, bis das Kabel neu eingesteckt "
              "wird.",
              "A hub or capture card that goes to sleep sometimes does not come back. In OBS it shows as a black "
              "picture or “No Signal”, often in the morning after switching on, until the cable is plugged in again.");
  b.Loesung = T("Entfernt bei den angehakten Geräten den Haken „Der Computer kann das Gerät ausschalten, um Energie zu "
                "sparen“.",
                "Unticks “allow the computer to turn off this device to save power” for the ticked devices.") +
              winSicherSatz(true);
  b.Anleitung = usbAnleitung();
  // Moving leaves the local list without dependable content, so nothing after this point may read
  // it. The entry IDs carry the device ID, which ties a ticked entry to its device.
  b.Eintraege = std::move(eintraege);
  behebbar(b, "win_usb_geraete");
  return {std::move(b)};
}

// Reports any setting other than 0 as a hint. There is deliberately no change order: the remedy is
// a manual trial for those who see dropouts.
std::vector<Befund> pruefeWinASPM(const Kontext& k) {
  if (!k.Windows || k.Windows->ASPMPlan.empty()) return {};
  auto wert = powercfgNetz(k.Windows->ASPMPlan);
  if (!wert || *wert == 0) return {};
  // 0 has already left the function, so 1 and 2 get their names and anything else is shown as a
  // bare number, for example "value 3". An unexpected answer thus still gives a readable sentence.
  std::string name = *wert == 1   ? T("Mäßige Energieeinsparungen", "Moderate power savings")
                     : *wert == 2 ? T("Maximale Energieeinsparungen", "Maximum power savings")
                                  : fmt::sprintf(T("Wert %d", "value %d"), *wert);
  Befund b = befund("win_aspm", "info");
  b.Titel = T("PCIe-Energiesparen (Link State) ist eingeschaltet", "PCIe power saving (Link State) is on");
  b.Was = fmt::sprintf(T("Im aktiven Energieplan steht „Verbindungszustand-Energieverwaltung“ bei Netzbetrieb auf: %s.",
                         "In the active power plan “Link State Power Management” is set to: %s when plugged in."),
                       name);
  b.Warum = T("Windows schickt PCIe-Steckplätze (Grafikkarte, eingebaute Capture-Karten, NVMe-SSDs) in "
              "Stromsparzustände. Das Aufwachen dauert einen Moment und kann bei empfindlichen Karten Aussetzer geben. "
              "Auf vielen PCs wirkt es sich nicht aus, deshalb nur ein Hinweis.",
              "Windows puts PCIe slots (graphics card, internal capture cards, NVMe SSDs) into low-power states. Waking "
              "takes a moment and can show as dropouts on sensitive cards. On many PCs it has no effect, hence only a "
              "hint.");
  b.Loesung = T("Nur ausprobieren, wenn Aussetzer auftreten: Erweiterte Energieeinstellungen → „PCI Express“ → "
                "„Verbindungszustand-Energieverwaltung“ → „Netzbetrieb“ auf „Aus“ stellen.",
                "Only try this when dropouts occur: Advanced power settings → “PCI Express” → “Link State Power "
                "Management” → set “Plugged in” to “Off”.");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinHAGS(const Kontext& k) {
  // Just the value 2 leads to the finding; with any other value the check stays silent.
  if (!k.Windows || k.Windows->HAGS != 2) return {};
  Befund b = befund("win_hags", "info");
  b.Titel = T("Hardwarebeschleunigte GPU-Planung ist an", "Hardware-accelerated GPU scheduling is on");
  b.Was = T("In Windows ist „Hardwarebeschleunigte GPU-Planung“ eingeschaltet.",
            "“Hardware-accelerated GPU scheduling” is turned on in Windows.");
  b.Warum = T("Mit manchen Kombinationen aus Grafikkarte, Treiber und OBS bringt die Funktion Ruckler oder Abstürze beim "
              "Streamen, mit anderen hilft sie. Eine allgemeine Regel gibt es nicht, deshalb nur ein Hinweis für alle, "
              "die solche Probleme haben.",
              "With some combinations of graphics card, driver and OBS the feature brings stutter or crashes while "
              "streaming, with others it helps. There is no general rule, hence only a hint for those who have such "
              "problems.");
  // Worded as a switch for testing, because the reason above names no general rule. The mention of
  // the restart matters: without it a user could test straight after the change and judge a
  // setting that is not yet in effect.
  b.Loesung = T("Schalter zum Testen bei Rucklern oder Abstürzen: stellt die hardwarebeschleunigte GPU-Planung aus. "
                "Wirkt erst nach einem Windows-Neustart.",
                "Switch for testing if you have stutter or crashes: turns hardware-accelerated GPU scheduling off. Takes "
                "effect after restarting Windows.") +
              winSicherSatz(true);
  behebbar(b, "win_hags");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinSpielmodus(const Kontext& k) {
  // A 0 in either of the two values is enough for the finding. With Spielmodus at 1 and
  // SpielmodusErlaubt at 0 the mode still counts as off; only when neither of them is 0 does the
  // check end here.
  if (!k.Windows || (k.Windows->Spielmodus != 0 && k.Windows->SpielmodusErlaubt != 0)) return {};
  Befund b = befund("win_spielmodus", "info");
  b.Titel = T("Windows-Spielmodus ist aus", "Windows Game Mode is off");
  b.Was = T("Der Spielmodus ist in den Windows-Einstellungen ausgeschaltet.", "Game Mode is turned off in Windows settings.");
  b.Warum = T("Der Spielmodus gibt dem Spiel Vorrang bei Prozessor und Grafikkarte und hält Windows-Updates und "
              "Treiberinstallationen während des Spielens zurück. Ob das beim Streamen besser oder schlechter ist, "
              "hängt vom PC ab.",
              "Game Mode gives the game priority for processor and graphics card and holds back Windows updates and "
              "driver installations while playing. Whether that is better or worse while streaming depends on the "
              "PC.");
  b.Loesung = T("Schalter zum Testen: schaltet den Spielmodus ein.", "Switch for testing: turns Game Mode on.") +
              winSicherSatz(false);
  behebbar(b, "win_spielmodus");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinSchnellstart(const Kontext& k) {
  // Reads the same fact that pruefeWinLaufzeit uses to explain why shutting down does not count as
  // a restart. Both places compare with 1, and they should agree, or the report would contradict
  // itself.
  if (!k.Windows || k.Windows->Schnellstart != 1) return {};
  Befund b = befund("win_schnellstart", "info");
  b.Titel = T("Windows-Schnellstart ist an", "Windows Fast Startup is on");
  b.Was = T("Der Schnellstart ist eingeschaltet.", "Fast Startup is turned on.");
  b.Warum = T("Mit Schnellstart ist Herunterfahren kein echter Kaltstart: Windows speichert einen Teil des "
              "Systemzustands und lädt ihn beim nächsten Start wieder. Hängende Treiber oder USB-Geräte bleiben so in "
              "ihrem alten Zustand, erst „Neu starten“ setzt alles zurück.",
              "With Fast Startup, shutting down is no real cold start: Windows saves part of the system state and "
              "loads it again at the next start. Hung drivers or USB devices stay in their old state; only “Restart” "
              "resets everything.");
  // The extra sentence appears only when the scan names at least one Elgato device, since it
  // speaks of a capture card. It is appended to the reason already set, so it has to stay below
  // that assignment and begins with a blank.
  if (!k.Windows->elgatoNamen().empty())
    b.Warum += T(" Mit einer Capture-Karte, die morgens kein Bild gibt, ist das ein Verdächtiger: Der Schnellstart "
                 "behält den Zustand von Treibern und USB-Geräten über das Herunterfahren hinweg.",
                 " With a capture card that gives no picture in the morning this is a suspect: Fast Startup keeps the "
                 "state of drivers and USB devices across shutdown.");
  b.Loesung = T("Schaltet den Schnellstart aus. Der PC braucht dann etwas länger zum Hochfahren, startet aber jedes Mal "
                "wirklich frisch.",
                "Turns Fast Startup off. The PC then takes a little longer to boot but really starts fresh every "
                "time.") +
              winSicherSatz(true);
  behebbar(b, "win_schnellstart");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinPlattenAus(const Kontext& k) {
  if (!k.Windows || k.Windows->PlattenAus.empty()) return {};
  // The plan value is in seconds. An answer without a readable value and the value 0, which the
  // text below calls "Never", both end the check on the next line.
  auto sekunden = powercfgNetz(k.Windows->PlattenAus);
  if (!sekunden || *sekunden == 0) return {};
  Befund b = befund("win_platten_aus", "info");
  // Integer division gives whole minutes and drops the rest: 1200 seconds become 20 minutes, and
  // 90 seconds become 1.
  b.Titel = fmt::sprintf(T("Windows schaltet Festplatten nach %d Minuten ab", "Windows turns off hard disks after %d minutes"),
                         *sekunden / 60);
  b.Was = T("Im aktiven Energieplan steht „Festplatte ausschalten nach“ bei Netzbetrieb nicht auf „Nie“.",
            "In the active power plan “Turn off hard disk after” is not set to “Never” when plugged in.");
  b.Warum = T("Betroffen sind nur Festplatten mit drehenden Scheiben. Liegt der Aufnahmeordner auf so einer Platte, "
              "braucht sie nach einer Pause einige Sekunden zum Anlaufen, und der Start einer Aufnahme kann stocken. "
              "SSDs sind nicht betroffen.",
              "Only disks with spinning platters are affected. When the recording folder lies on such a disk, it needs "
              "several seconds to spin up after a pause and the start of a recording can stall. SSDs are not "
              "affected.");
  b.Loesung = T("Nur sinnvoll, wenn auf eine Festplatte aufgenommen wird: Erweiterte Energieeinstellungen → "
                "„Festplatte“ → „Festplatte ausschalten nach“ → „Netzbetrieb“ auf „Nie“ stellen.",
                "Only useful when recording to a hard disk: Advanced power settings → “Hard disk” → “Turn off hard "
                "disk after” → set “Plugged in” to “Never”.");
  return {std::move(b)};
}

// Adapts the finding "energieplan", which is made elsewhere, to what the Windows changes can do.
// It must run after the list has been filled, because it only edits entries that are already
// there. Outside the internal builds, without a context or without Windows facts, the list stays
// exactly as it came.
void winVerfeinere(std::vector<Befund>& befunde, const Kontext* k) {
  if (!internAn() || !k || !k->Windows) return;
  // Read once before the loop, as the answer is the same for every finding. An empty string means
  // that the active plan is not known.
  std::string plan = aktiverPlan(k);
  for (Befund& b : befunde) {
    // A finding that is not fixable is passed over too, so one that arrives as plain advice does
    // not gain a change order here.
    if (b.ID != "energieplan" || !b.Behebbar) continue;
    if (plan.empty()) {
      // Without the active plan the journal could not note what to go back to.
      b.Behebbar = false;
      // The orders are removed along with the flag, so that no order is left behind in a finding
      // that no longer offers a fix. The texts of the finding stay as they were.
      b.Aenderungen.clear();
      continue;
    }
    // Takes back a preselection the finding may have come with, so switching the power plan needs
    // a deliberate tick by the user.
    b.Vorgewaehlt = false;
    // Assigned rather than appended: the order that came with the finding is dropped, and a single
    // one remains. The remedy is replaced in the same step because the old text described the old
    // order.
    b.Aenderungen = {{.Art = "win_energieplan"}};
    b.Loesung = T("Stellt den Energieplan auf „Höchstleistung“.", "Switches the power plan to “High performance”.") +
                winSicherSatz(false);
  }
}

// ---- System and network ----

std::vector<Befund> pruefeWinAutostart(const Kontext& k) {
  // Entries that are switched off do not count towards the threshold below. Four active programs
  // give no finding and five do, however many others are listed as turned off.
  if (!k.Windows) return {};
  auto eintraege = hakenListe(*k.Windows);
  if (eintraege.size() < 5) return {};
  long long aus = 0;
  // Goes through the full list again, because hakenListe has already dropped the inactive entries.
  // With 9 entries of which 6 are active, the title says 6 and the text adds "another 3".
  for (const auto& a : k.Windows->Autostart) aus += a.Aktiv ? 0 : 1;
  // Taken now because the list is moved into the finding at the end, after which its size would no
  // longer be reliable.
  long long an = static_cast<long long>(eintraege.size());
  Befund b = befund("win_autostart", "info");
  b.Titel = fmt::sprintf(T("%d Autostart-Programme", "%d startup programs"), an);
  b.Was = fmt::sprintf(T("%d Programme starten mit Windows.", "%d programs start with Windows."), an);
  if (aus > 0)
    b.Was += " " + fmt::sprintf(T("Weitere %d sind im Task-Manager schon abgeschaltet.",
                                  "Another %d are already turned off in Task Manager."),
                                aus);
  b.Was += " " + T("Gelesen wurden die Run-Einträge der Registry und die Autostart-Ordner; geplante Aufgaben sind nicht "
                   "dabei.",
                   "The registry Run entries and the Startup folders were read; scheduled tasks are not included.");
  b.Warum = T("Jedes Programm im Hintergrund belegt Arbeitsspeicher und etwas Prozessorzeit und kann sich in Spiele oder "
              "die Kamera einklinken. Je mehr es sind, desto eher kommt eines OBS in die Quere.",
              "Every program running in the background uses memory and some processor time and can hook into games "
              "or the camera. The more there are, the more likely one gets in OBS's way.");
  b.Loesung = T("Im Task-Manager (Strg+Umschalt+Esc) unter „Autostart“ alles deaktivieren, was zum Streamen nicht "
                "gebraucht wird. Das lässt sich jederzeit rückgängig machen.",
                "In Task Manager (Ctrl+Shift+Esc), on the “Startup” tab, disable everything not needed for streaming. "
                "This can be undone at any time.");
  b.Eintraege = std::move(eintraege);
  return {std::move(b)};
}

std::vector<Befund> pruefeWinHintergrund(const Kontext& k) {
  // The field counts the other way round from the title: 0 means that background apps are not
  // switched off. Only this explicit 0 is reported, which is why the text can say "explicitly set
  // to allowed".
  if (!k.Windows || k.Windows->HintergrundAppsAus != 0) return {};
  Befund b = befund("win_hintergrund", "info");
  b.Titel = T("Store-Apps dürfen im Hintergrund laufen", "Store apps may run in the background");
  b.Was = T("Die Einstellung „Apps im Hintergrund ausführen lassen“ ist ausdrücklich auf erlaubt gesetzt.",
            "The setting “Let apps run in the background” is explicitly set to allowed.");
  b.Warum = T("Store-Apps (Nachrichten, Wetter, Xbox-Apps) dürfen dann laufen, auch wenn sie nicht benutzt werden. Das "
              "kostet meist wenig; eine Wirkung auf den Stream ist nicht belegt.",
              "Store apps (news, weather, Xbox apps) may then run even when not in use. This usually costs little; an "
              "effect on the stream is not proven.");
  b.Loesung = T("Optional: unter Einstellungen → Apps → Installierte Apps bei einzelnen Apps die Berechtigung für "
                "Hintergrund-Apps auf „Nie“ stellen.",
                "Optional: under Settings → Apps → Installed apps, set the background apps permission to “Never” for "
                "single apps.");
  return {std::move(b)};
}

// Finds the folder that the OBS profile records to. Which section of the profile counts depends on
// the output mode: "Advanced" reads AdvOut, and every other value falls through to SimpleOutput.
// The path is returned as it stands in the profile, so it must go through normPfad before it is
// compared. Without a profile the result is empty, and pruefeWinDefender then stays silent.
std::string aufnahmeOrdner(const Kontext& k) {
  if (!k.Profil) return "";
  if (k.Profil->Wert("Output", "Mode") == "Advanced") return k.Profil->Wert("AdvOut", "RecFilePath");
  return k.Profil->Wert("SimpleOutput", "FilePath");
}

// Brings a path into one form so that plain text comparison works: blanks around it are cut,
// letters are folded, slashes become backslashes and trailing separators go. " D:/Video/ " turns
// into "d:\video", and "C:\" turns into "c:". It works on the text alone, so relative parts such
// as ".." are not resolved and the disk is not touched.
std::string normPfad(std::string_view pfad) {
  constexpr std::string_view leer = " \t\r\n\v\f";
  std::size_t a = pfad.find_first_not_of(leer);
  // Nothing but blanks, or nothing at all. This has to be caught before the cut below, since
  // substr with npos as its start would throw.
  if (a == std::string_view::npos) return "";
  // Length is last position minus first position plus one. For " ab " the first is 1 and the last
  // is 2, which gives 2 characters.
  pfad = pfad.substr(a, pfad.find_last_not_of(leer) - a + 1);
  std::string s = klein(pfad);
  // The slashes are converted before the end is trimmed, because the trimming looks for
  // backslashes only. In the other order "D:/Video/" would keep its last separator and no longer
  // equal "D:\Video".
  for (char& c : s)
    if (c == '/') c = '\\';
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Tells whether a path is the base folder itself or lies somewhere below it, whatever the spelling
// of the two. Both sides are normalised here, so callers may pass raw paths.
bool pfadUnter(std::string_view pfad, std::string_view basis) {
  std::string p = normPfad(pfad), b = normPfad(basis);
  // An empty base would otherwise equal an empty path, and with the backslash added it would match
  // each path that starts with one, such as a network share.
  if (b.empty()) return false;
  // The added backslash makes the match end at a folder boundary: "d:\video" covers "d:\video\obs"
  // but not "d:\videos". It also makes drive roots work, since "D:\" is normalised to "d:" and
  // then compared as "d:\".
  return p == b || p.starts_with(b + "\\");
}

// Needs both the Windows facts and a recording folder from the OBS profile. It is silent when
// either is missing or when an exclusion covers the folder; otherwise it gives a hint without a
// change order, as an exclusion also takes away protection.
std::vector<Befund> pruefeWinDefender(const Kontext& k) {
  if (!k.Windows) return {};
  std::string ordner = aufnahmeOrdner(k);
  if (ordner.empty()) return {};
  const WindowsInfo& w = *k.Windows;
  // Starts from the flag of the scan and can only be lowered by the loop below, never raised.
  bool lesbar = w.DefenderLesbar;
  for (const auto& a : w.DefenderAusnahmen) {
    // An entry that starts with "N/A" or mentions an administrator is taken as a notice standing
    // in place of the list, not as an excluded path. Without this step such a notice would count
    // as a normal exclusion, and the report would claim the folder is missing from a list nobody
    // could read.
    std::string kl = klein(a);
    if (kl.starts_with("n/a") || enthaelt(kl, "administrator")) lesbar = false;
  }
  Befund b = befund("win_defender", "info");
  if (!lesbar) {
    b.Titel = T("Defender-Ausnahmen konnten nicht gelesen werden", "Defender exclusions could not be read");
    b.Was = fmt::sprintf(T("Ohne Administratorrechte gibt Windows die Liste der Ausnahmen nicht heraus (oder ein anderer "
                           "Virenscanner ist im Einsatz). Ob der Aufnahmeordner „%s“ ausgenommen ist, ist deshalb "
                           "unbekannt.",
                           "Without administrator rights Windows does not hand out the list of exclusions (or another "
                           "virus scanner is in use), so whether the recording folder “%s” is excluded is unknown."),
                         ordner);
    b.Warum = T("Der Echtzeitschutz prüft jede Datei, die geschrieben wird, auch die große Aufnahmedatei. Das kann "
                "gelegentlich Schreibpausen verursachen; ob das hier passiert, kann dieser Bericht nicht zeigen.",
                "Real-time protection scans every file being written, including the large recording file. That can "
                "occasionally cause write pauses; this report cannot show whether that happens here.");
    b.Loesung = T("Von Hand prüfen und bei Bedarf den Aufnahmeordner ausnehmen:",
                  "Check by hand and exclude the recording folder if needed:");
  } else {
    // One exclusion that covers the folder is enough to drop the finding begun above. An exclusion
    // "D:\Video\" covers the recording folder "d:/video/obs", because pfadUnter ignores letter
    // case and the kind of slash.
    for (const auto& a : w.DefenderAusnahmen)
      if (pfadUnter(ordner, a)) return {};
    b.Titel = T("Aufnahmeordner ist keine Defender-Ausnahme", "Recording folder is not a Defender exclusion");
    // The number is the length of the list as read and may be 0. It shows the reader whether there
    // are exclusions at all or just none for this folder.
    b.Was = fmt::sprintf(T("Der Ordner „%s“ steht nicht in den Ausnahmen von Microsoft Defender. Eingetragen sind %d "
                           "Ausnahmen.",
                           "The folder “%s” is not in the Microsoft Defender exclusions. %d exclusions are set."),
                         ordner, static_cast<long long>(w.DefenderAusnahmen.size()));
    b.Warum = T("Der Echtzeitschutz prüft jede geschriebene Datei, was gelegentlich Schreibpausen verursachen kann. Eine "
                "Ausnahme vermeidet das, nimmt dem Ordner aber auch den Virenschutz.",
                "Real-time protection scans every written file, which can occasionally cause write pauses. An exclusion "
                "avoids that but also removes virus protection for the folder.");
    b.Loesung = T("Nur bei Aufnahmeproblemen sinnvoll. Aufnahmeordner als Ausschluss eintragen:",
                  "Only useful with recording problems. Add the recording folder as an exclusion:");
  }
  // Set once after both branches, because both remedies end with a colon and lead into these
  // steps.
  b.Anleitung = defenderAnleitung();
  return {std::move(b)};
}

std::vector<Befund> pruefeWinUpdateZeit(const Kontext& k) {
  // Both limits are needed; with just one of them there is no range to judge.
  if (!k.Windows || !k.Windows->UpdateStart || !k.Windows->UpdateEnde) return {};
  long long start = *k.Windows->UpdateStart, ende = *k.Windows->UpdateEnde;
  // Equal limits describe no usable range. stundeIn would answer false for every hour, and the
  // check would report a gap that the facts do not prove.
  if (start == ende) return {};
  // Each number stands for the whole hour that begins with it, so 20, 21 and 22 together cover the
  // time from 20:00 to 23:00. Active hours from 8 to 23 pass, as does 18 to 2 across midnight.
  // With 8 to 22 the last hour falls outside and the finding appears.
  if (stundeIn(20, start, ende) && stundeIn(21, start, ende) && stundeIn(22, start, ende)) return {};
  Befund b = befund("win_updatezeit", "info");
  b.Titel = T("Die Windows-Nutzungszeit deckt den Abend nicht ab", "Windows active hours do not cover the evening");
  // The width of two with leading zeros turns 8 into "08:00". The limits are shown as read, even
  // when the range wraps past midnight.
  b.Was = fmt::sprintf(T("Nutzungszeit: %02d:00 bis %02d:00 Uhr. Zwischen 20 und 23 Uhr liegt sie nicht ganz darin.",
                         "Active hours: %02d:00 to %02d:00. Between 8 and 11 pm they do not fully apply."),
                       start, ende);
  b.Warum = T("Windows startet für Updates nur außerhalb der Nutzungszeit neu. Wer in dieser Lücke streamt, erlaubt "
              "Windows im Prinzip einen Neustart mitten im Stream; wie oft das vorkommt, zeigt dieser Wert nicht.",
              "Windows restarts for updates only outside the active hours. Streaming in that gap allows Windows in "
              "principle to restart mid-stream; how often that happens is not shown here.");
  b.Loesung = T("Unter Einstellungen → Windows Update → Erweiterte Optionen → Nutzungszeit so einstellen, dass die "
                "Streamzeit darin liegt (höchstens 18 Stunden).",
                "Under Settings → Windows Update → Advanced options → Active hours, set them so that your streaming "
                "time lies inside (18 hours at most).");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinAuslagerung(const Kontext& k) {
  // Goes on only when automatic management is false. If Windows looks after the file itself, its
  // present size says nothing about a fault in the setup.
  if (!k.Windows || k.Windows->PagefileAuto != false) return {};
  const WindowsInfo& w = *k.Windows;
  // Starts at the stronger level, which fits a missing paging file. The branch for a small one
  // lowers it to "info".
  Befund b = befund("win_auslagerung", "gelb");
  if (!w.Pagefiles.empty()) {
    long long summe = summeMB(w.Pagefiles);
    // The limit applies to all paging files together. Two files of 2048 MB reach 4096 and are not
    // reported, while 1024 and 2048 MB add up to 3072 and are. The memory size is shown in the
    // text below but plays no part in the decision.
    if (summe >= 4096) return {};
    b.Stufe = "info";
    b.Titel = T("Auslagerungsdatei ist fest und klein", "Paging file is fixed and small");
    b.Was = fmt::sprintf(T("Die Auslagerungsdatei wird nicht automatisch verwaltet und ist insgesamt %d MB groß "
                           "(Arbeitsspeicher: %d MB).",
                           "The paging file is not managed automatically and totals %d MB (RAM: %d MB)."),
                         summe, w.RAMMB);
    b.Warum = T("Eine feste, zu kleine Auslagerungsdatei kann unter hoher Last zu Speicherfehlern führen. Ob das "
                "passiert, zeigt dieser Wert nicht.",
                "A fixed paging file that is too small can lead to memory errors under high load. This value does not "
                "show whether that happens.");
    b.Loesung = T("Im Zweifel wieder automatisch verwalten lassen:", "When in doubt, let Windows manage it again:");
  } else {
    b.Titel = T("Es gibt keine Auslagerungsdatei", "There is no paging file");
    b.Was = T("Die Auslagerungsdatei ist ausgeschaltet: Windows verwaltet sie nicht automatisch, und es ist keine "
              "eingerichtet.",
              "The paging file is off: Windows does not manage it automatically, and none is set up.");
    b.Warum = T("Ohne Auslagerungsdatei kann Windows nichts auslagern, wenn der Arbeitsspeicher voll wird. Programme wie "
                "OBS und Spiele stürzen dann mit Speicherfehlern ab, auch wenn scheinbar genug Speicher frei ist, weil "
                "manche Programme mehr reservieren, als sie benutzen.",
                "Without a paging file Windows cannot page anything out when memory fills up. Programs such as OBS "
                "and games then crash with memory errors even when there seems to be enough memory, because some "
                "programs reserve more than they use.");
    b.Loesung = T("Wieder automatisch verwalten lassen:", "Let Windows manage it again:");
  }
  // The way back to automatic management is the same for a small and for a missing file, so the
  // steps are set once after the branches.
  b.Anleitung = {T("Windows-Taste drücken, „Erweiterte Systemeinstellungen anzeigen“ eingeben und öffnen.",
                   "Press the Windows key, type “View advanced system settings” and open it."),
                 T("Registerkarte „Erweitert“ → „Leistung: Einstellungen“ → Registerkarte „Erweitert“ → „Virtueller "
                   "Arbeitsspeicher: Ändern“.",
                   "“Advanced” tab → “Performance: Settings” → “Advanced” tab → “Virtual memory: Change”."),
                 T("Den Haken bei „Auslagerungsdateigröße für alle Laufwerke automatisch verwalten“ setzen.",
                   "Tick “Automatically manage paging file size for all drives”.")};
  return {std::move(b)};
}

std::vector<Befund> pruefeWinNeustartOffen(const Kontext& k) {
  // The check asks only whether the scan noted any sign of a pending restart. What the sign was
  // does not appear in the finding, as the remedy is the same in each case.
  if (!k.Windows || k.Windows->NeustartOffen.empty()) return {};
  Befund b = befund("win_neustart_offen", "gelb");
  b.Titel = T("Windows wartet auf einen Neustart", "Windows is waiting for a restart");
  b.Was = T("Ein Update oder eine Installation ist erst nach einem Neustart fertig.",
            "An update or installation is only finished after a restart.");
  b.Warum = T("Solange der Neustart aussteht, laufen alte und neue Systemteile nebeneinander, und Windows startet unter "
              "Umständen außerhalb der Nutzungszeit von selbst neu. Vor einem Stream ist das ein vermeidbares Risiko.",
              "While the restart is pending, old and new system parts run side by side, and Windows may restart on "
              "its own outside the active hours. Before a stream this is an avoidable risk.");
  b.Loesung = T("Vor dem nächsten Stream einmal über Start → Ein/Aus → „Neu starten“ neu starten (nicht "
                "„Herunterfahren“).",
                "Restart once via Start → Power → “Restart” before the next stream (not “Shut down”).");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinLaufzeit(const Kontext& k) {
  // 168 hours are seven days. The presence test has to stand before the comparison, because the
  // running time is read through it.
  if (!k.Windows || !k.Windows->LaufzeitStd || *k.Windows->LaufzeitStd < 168) return {};
  // Full days, rounded down: 200 hours give 8. Because of the limit above the result is at least
  // 7, so the plural wording always fits.
  long long tage = *k.Windows->LaufzeitStd / 24;
  Befund b = befund("win_laufzeit", "info");
  b.Titel = fmt::sprintf(T("Windows läuft seit %d Tagen ohne echten Neustart",
                           "Windows has been running for %d days without a real restart"),
                         tage);
  b.Was = fmt::sprintf(T("Der letzte echte Systemstart ist %d Tage her.", "The last real system start was %d days ago."),
                       tage);
  // Answers the likely objection of someone who shuts the PC down every evening and still sees a
  // long running time.
  if (k.Windows->Schnellstart == 1)
    b.Was += " " + T("Der Schnellstart ist an: „Herunterfahren“ zählt deshalb nicht als Neustart.",
                     "Fast Startup is on: “Shut down” therefore does not count as a restart.");
  b.Warum = T("Über Tage sammeln sich hängende Treiber, liegen gebliebener Speicher und halb fertige Updates an. Viele "
              "schwer erklärbare Aussetzer verschwinden nach einem Neustart.",
              "Over days, hung drivers, leftover memory and half-finished updates pile up. Many hard-to-explain "
              "dropouts disappear after a restart.");
  b.Loesung = T("Über Start → Ein/Aus → „Neu starten“ neu starten.", "Restart via Start → Power → “Restart”.");
  return {std::move(b)};
}

// Reports Wi-Fi only when it is the sole kind of connection among the adapters marked Standard.
// The whole list has to be read first, since a cable may come after the Wi-Fi adapter.
std::vector<Befund> pruefeWinWLAN(const Kontext& k) {
  if (!k.Windows) return {};
  std::string wlan;
  bool kabel = false;
  for (const auto& a : k.Windows->Netz) {
    // Adapters without the mark are left out, so one that is present but not used for the internet
    // connection changes nothing.
    if (!a.Standard) continue;
    if (netzIstWLAN(a))
      wlan = a.Geraet;
    else
      kabel = true;
  }
  // A single wired adapter marked Standard silences the check, even beside an active Wi-Fi
  // adapter, because the text claims that no cable is in use. With several Wi-Fi adapters the last
  // one gives the name shown.
  if (wlan.empty() || kabel) return {};
  Befund b = befund("win_wlan", "gelb");
  b.Titel = T("Der PC ist per WLAN im Internet, nicht per Kabel", "The PC is online via Wi-Fi, not cable");
  b.Was = fmt::sprintf(T("Die Internetverbindung läuft über „%s“. Ein Netzwerkkabel ist nicht in Benutzung.",
                         "The internet connection runs through “%s”. No network cable is in use."),
                       wlan);
  b.Warum = T("WLAN schwankt: Nachbarnetze, Wände und andere Geräte kosten immer wieder Datenrate. Im Stream zeigt sich "
              "das als verlorene Frames, auch wenn ein Speedtest gut aussieht.",
              "Wi-Fi fluctuates: neighbouring networks, walls and other devices cost data rate again and again. In a "
              "stream this shows as dropped frames, even when a speed test looks fine.");
  b.Loesung = T("Den PC mit einem Netzwerkkabel an den Router anschließen. Wo das nicht geht, hilft ein Powerline- oder "
                "Mesh-Adapter mit Kabel zum PC meist mehr als direktes WLAN.",
                "Connect the PC to the router with a network cable. Where that is impossible, a powerline or mesh "
                "adapter with a cable to the PC usually helps more than direct Wi-Fi.");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinNetzTempo(const Kontext& k) {
  if (!k.Windows) return {};
  for (const auto& a : k.Windows->Netz) {
    // A rate of 0 or less is no usable reading and is skipped rather than reported as a slow
    // cable. 100 Mbit/s is reported and 1000 is not. Wi-Fi adapters are left to pruefeWinWLAN,
    // since the advice here is about cables and plugs.
    if (!a.Standard || netzIstWLAN(a) || !(a.MbitS > 0 && a.MbitS < 1000)) continue;
    Befund b = befund("win_netz_tempo", "gelb");
    b.Titel = fmt::sprintf(T("Netzwerkkabel läuft nur mit %.0f Mbit/s", "Network cable only runs at %.0f Mbit/s"), a.MbitS);
    b.Was = fmt::sprintf(T("„%s“ hat mit der Gegenstelle %.0f Mbit/s ausgehandelt, üblich sind 1000 oder mehr.",
                           "“%s” negotiated %.0f Mbit/s with the other end, 1000 or more is usual."),
                         a.Geraet, a.MbitS);
    b.Warum = T("Das deutet auf ein beschädigtes oder altes Kabel (nur vier von acht Adern), einen lockeren Stecker oder "
                "einen alten Switch. Für den Stream reicht die Rate oft noch, ein beschädigtes Kabel bringt aber auch "
                "Paketfehler.",
                "This points to a damaged or old cable (only four of eight wires), a loose plug or an old switch. The "
                "rate is often still enough for the stream, but a damaged cable also brings packet errors.");
    b.Loesung = T("Das Kabel an beiden Enden neu einstecken, sonst gegen ein Kabel der Kategorie Cat 5e oder Cat 6 "
                  "tauschen und einen anderen Router-Anschluss probieren.",
                  "Plug the cable in again at both ends; otherwise swap it for a Cat 5e or Cat 6 cable and try another "
                  "router port.");
    // Returning inside the loop limits the report to the first slow adapter in the order of the
    // list, even if others are slow as well.
    return {std::move(b)};
  }
  return {};
}

std::vector<Befund> pruefeWinVirtualisierung(const Kontext& k) {
  if (!k.Windows) return {};
  // Memory integrity takes precedence: when it is on, the text names it and does not mention the
  // hypervisor. The hypervisor alone is enough for the finding, but then with its own sentence.
  bool hvci = k.Windows->HVCI == 1;
  if (!hvci && k.Windows->Hypervisor != true) return {};
  Befund b = befund("win_virtualisierung", "info");
  b.Titel = T("Virtualisierung läuft im Hintergrund mit", "Virtualization is running in the background");
  b.Was = hvci ? T("Die Speicher-Integrität (Kernisolierung) ist eingeschaltet.",
                   "Memory integrity (core isolation) is turned on.")
               : T("Unter Windows läuft ein Hypervisor (Hyper-V, WSL 2, Windows-Sandbox oder die VM-Plattform).",
                   "A hypervisor is running under Windows (Hyper-V, WSL 2, Windows Sandbox or the VM platform).");
  b.Warum = T("Windows läuft dann selbst auf einer dünnen Virtualisierungsschicht. Das ist ein Gewinn an Sicherheit, "
              "kostet aber je nach Prozessor ein paar Prozent Leistung in Spielen und kann Zeitabläufe ungenauer machen; "
              "ob das spürbar ist, hängt vom PC ab.",
              "Windows then itself runs on a thin virtualization layer. That is a security gain, but depending on the "
              "processor it costs a few percent of performance in games and can make timing less precise; whether it "
              "is noticeable depends on the PC.");
  // No change order is attached on purpose, as the text itself explains: switching this off lowers
  // security, so the step is left to the user.
  b.Loesung = T("Nur ein Hinweis: Das Programm schaltet das nicht ab, weil es die Sicherheit senkt. Wer es ausprobieren "
                "möchte, findet es unter Windows-Sicherheit → Gerätesicherheit → Kernisolierung.",
                "Only a hint: the program does not switch this off because that lowers security. Whoever wants to try "
                "it finds it under Windows Security → Device security → Core isolation.");
  return {std::move(b)};
}

std::vector<Befund> pruefeWinBildrate(const Kontext& k) {
  if (!k.Windows) return {};
  for (const auto& d : k.Windows->Bildschirme) {
    // Three cases are passed over: a rate below 1, which is no usable reading, a display already
    // above 60 Hz, and a maximum below 100 Hz, where little could be gained. 60 Hz with a maximum
    // of 144 is reported; 75 of 144 and 60 of 75 are not.
    if (d.Hz < 1 || d.Hz > 60 || d.MaxHz < 100) continue;
    Befund b = befund("win_bildrate", "info");
    b.Titel = fmt::sprintf(T("Bildschirm läuft mit %d Hz, mehr wäre möglich", "Display runs at %d Hz, more would be possible"),
                           d.Hz);
    b.Was = fmt::sprintf(T("%s: eingestellt sind %d Hz, die Grafikkarte meldet bis zu %d Hz.",
                           "%s: %d Hz is set, the graphics card reports up to %d Hz."),
                         d.Name, d.Hz, d.MaxHz);
    b.Warum = T("Ein 144-Hz-Monitor, der auf 60 Hz steht, verschenkt sein flüssiges Bild. Der Wert kommt von der "
                "Grafikkarte und gilt bei mehreren Monitoren nicht für jeden einzelnen.",
                "A 144 Hz monitor set to 60 Hz wastes its smooth picture. The value comes from the graphics card and "
                "with several monitors does not apply to each one.");
    b.Loesung = T("Prüfen unter Einstellungen → System → Bildschirm → Erweiterte Anzeige → Bildwiederholfrequenz.",
                  "Check under Settings → System → Display → Advanced display → Refresh rate.");
    // Only the first display that matches is reported. The text fits that, as it warns that the
    // maximum need not apply to each of several monitors.
    return {std::move(b)};
  }
  return {};
}

std::vector<Befund> pruefeWinRAMKnapp(const Kontext& k) {
  // The total must be above 0 because it is the divisor below, and the free amount must be known
  // before it is read.
  if (!k.Windows || !k.Windows->RAMFreiMB || k.Windows->RAMMB <= 0) return {};
  // Converted to floating point before dividing, since whole numbers would give 0 for any free
  // amount below the total. 1800 of 16384 MB are about 11 percent and get reported, while 2000 MB
  // are about 12.2 percent and do not.
  double anteil = static_cast<double>(*k.Windows->RAMFreiMB) / static_cast<double>(k.Windows->RAMMB) * 100;
  if (!(anteil < 12)) return {};
  Befund b = befund("win_ram_knapp", "gelb");
  // The share is rounded for display, so 11.6 appears as 12 although the limit is "below 12". The
  // doubled percent sign prints a single one.
  b.Titel = fmt::sprintf(T("Arbeitsspeicher fast voll: nur %.0f %% frei", "Memory almost full: only %.0f%% free"), anteil);
  b.Was = fmt::sprintf(T("Von %d MB sind gerade %d MB frei. Das ist eine Momentaufnahme.",
                         "Of %d MB, %d MB are free right now. This is a snapshot."),
                       k.Windows->RAMMB, *k.Windows->RAMFreiMB);
  b.Warum = T("Ist der Arbeitsspeicher voll, lagert Windows auf die Festplatte aus, und Spiel und OBS stocken für "
              "Sekundenbruchteile. Im Stream sieht man das als Ruckler.",
              "When memory is full, Windows pages out to disk, and game and OBS stall for fractions of a second. In "
              "the stream this shows as stutter.");
  b.Loesung = T("Im Task-Manager (Strg+Umschalt+Esc) unter „Prozesse“ nach Arbeitsspeicher sortieren und schließen, was "
                "nicht gebraucht wird (oft ein Browser mit vielen Tabs). Bleibt es dauerhaft so knapp, hilft nur mehr "
                "Arbeitsspeicher.",
                "In Task Manager (Ctrl+Shift+Esc), on the “Processes” tab, sort by memory and close what is not needed "
                "(often a browser with many tabs). If it stays this tight, only more memory helps.");
  return {std::move(b)};
}

// ---- The list ----

namespace {

// The internal builds' extra checks in their fixed order. The deep checks
// read only the deep facts, which the Windows scan alone reads.
const std::array<analyse::PruefungsZeile, 34> windowsTabelle{{
    {"pruefeWinUSBPlan", pruefeWinUSBPlan},
    {"pruefeWinUSBGeraete", pruefeWinUSBGeraete},
    {"pruefeWinASPM", pruefeWinASPM},
    {"pruefeWinHAGS", pruefeWinHAGS},
    {"pruefeWinSpielmodus", pruefeWinSpielmodus},
    {"pruefeWinAutostart", pruefeWinAutostart},
    {"pruefeWinHintergrund", pruefeWinHintergrund},
    {"pruefeWinDefender", pruefeWinDefender},
    {"pruefeWinUpdateZeit", pruefeWinUpdateZeit},
    {"pruefeWinAuslagerung", pruefeWinAuslagerung},
    {"pruefeWinSchnellstart", pruefeWinSchnellstart},
    {"pruefeWinNeustartOffen", pruefeWinNeustartOffen},
    {"pruefeWinLaufzeit", pruefeWinLaufzeit},
    {"pruefeWinWLAN", pruefeWinWLAN},
    {"pruefeWinNetzTempo", pruefeWinNetzTempo},
    {"pruefeWinVirtualisierung", pruefeWinVirtualisierung},
    {"pruefeWinBildrate", pruefeWinBildrate},
    {"pruefeWinPlattenAus", pruefeWinPlattenAus},
    {"pruefeWinRAMKnapp", pruefeWinRAMKnapp},
    {"pruefeTiefSmart", pruefeTiefSmart},
    {"pruefeTiefFuellstand", pruefeTiefFuellstand},
    {"pruefeTiefTrim", pruefeTiefTrim},
    {"pruefeTiefRAM", pruefeTiefRAM},
    {"pruefeTiefTemperatur", pruefeTiefTemperatur},
    {"pruefeTiefTreiber", pruefeTiefTreiber},
    {"pruefeTiefUpdate", pruefeTiefUpdate},
    {"pruefeTiefEreignisse", pruefeTiefEreignisse},
    {"pruefeTiefNetz", pruefeTiefNetz},
    {"pruefeTiefDienste", pruefeTiefDienste},
    {"pruefeTiefAufgaben", pruefeTiefAufgaben},
    {"pruefeTiefDefender", pruefeTiefDefender},
    {"pruefeTiefZeitgeber", pruefeTiefZeitgeber},
    {"pruefeTiefAnzeige", pruefeTiefAnzeige},
    {"pruefeTiefNichtLesbar", pruefeTiefNichtLesbar},
}};

}  // namespace

// Gives the caller its own copy of the table rows in their fixed order, so changing the result
// does not touch the table. A new check has to be entered in the table, and the array size has to
// grow with it; otherwise the check would never be handed out or the table would not compile.
std::vector<analyse::PruefungsZeile> windowsPruefungen() {
  // Outside the internal builds the list is empty and none of these checks is handed out. The
  // checks do not test this themselves, so the gate sits here, and winVerfeinere has its own.
  if (!internAn()) return {};
  return {windowsTabelle.begin(), windowsTabelle.end()};
}

}  // namespace quorva::windows
