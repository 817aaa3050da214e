/*
 * Turns the facts of an examination into WinSchritt records, and journal entries back into undo
 * scripts. winPlane picks one planner by the change kind; the planner yields nothing unless the
 * current value still calls for the change, then fills in the script, the old value and either a
 * registry key to export or a readable backup text. winRueckSkript goes the other way: it checks
 * what the journal stored and rebuilds a script with the same helpers. Nothing is executed here,
 * both directions only build text.
 */
#include "windows/planung.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include "analyse/kamera_teilen.h"
#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "windows/windows_fakten.h"

namespace quorva::windows {

namespace {

constexpr std::string_view zeile = "\r\n";

// Takes a GUID without braces in either case. The whole text has to match, so a value that passes
// holds only hex digits and hyphens and can stand in a command line without quotes.
bool istGuid(std::string_view text) {
  static const RE2 guid("(?i)^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  return RE2::FullMatch(text, guid);
}

std::string ungueltig() {
  return T("Der gespeicherte alte Wert ist ungültig, Rückgängig ist nicht möglich. Die Sicherungsdatei liegt im "
           "Sicherungsordner.",
           "The stored old value is invalid, undo is not possible. The backup file is in the backup folder.");
}

// A missing value fails here; a caller that accepts one has to test for that first, as the
// win_spielmodus undo does.
bool nullOderEins(const std::optional<long long>& z) { return z && (*z == 0 || *z == 1); }

std::optional<WinSchritt> hags(const WindowsInfo& w) {
  // Only a present value of 2 leads to a step. The script writes 1, so planning again after the
  // change finds nothing to do.
  if (!w.HAGS || *w.HAGS != 2) return std::nullopt;
  WinSchritt s;
  s.Art = "win_hags";
  s.Titel = T("Hardwarebeschleunigte GPU-Planung aus", "Hardware-accelerated GPU scheduling off");
  s.Admin = true;
  s.Neustart = true;
  s.RegExport = hagsSchluessel;
  s.Skript = psDWord(hagsSchluesselPs, "HwSchMode", 1);
  s.Alt.Zahl = *w.HAGS;
  return s;
}

std::optional<WinSchritt> usbPlan(const WindowsInfo& w, const analyse::Kontext& k) {
  auto alt = powercfgNetz(w.USBPlan);
  if (!alt || *alt == 0) return std::nullopt;
  const std::string plan = aktiverPlan(&k);
  WinSchritt s;
  s.Art = "win_usb_plan";
  s.Titel = T("Selektives USB-Energiesparen im Energieplan aus (Netzbetrieb)",
              "USB selective suspend off in the power plan (plugged in)");
  s.Skript = psUSBPlan(plan, 0);
  s.Alt.Zahl = *alt;
  // The old index belongs to this plan, so both are stored together: the undo writes the index
  // back into the same plan even when another one is active by then.
  s.Alt.Text = plan;
  // Backups are German in every language: they are read by whoever helps.
  std::string text = "Selektives USB-Energiesparen, Netzbetrieb";
  text += zeile;
  text += fmt::sprintf("Energieplan: %s", planZiel(plan)) + std::string(zeile);
  text += fmt::sprintf("Alter Wert (Index): %d", *alt) + std::string(zeile);
  text += "Neuer Wert (Index): 0";
  text += zeile;
  text += zeile;
  text += "Ausgabe von powercfg /query vor der Änderung:";
  text += zeile;
  text += w.USBPlan;
  text += zeile;
  s.Sicherung.push_back({"USB-Energieplan", std::move(text), ""});
  return s;
}

std::optional<WinSchritt> spielmodus(const WindowsInfo& w) {
  // One value at 0 is enough, and a missing value does not count as off. Spielmodus missing with
  // SpielmodusErlaubt 0 gives a step; both missing gives none.
  const bool aus = (w.Spielmodus && *w.Spielmodus == 0) || (w.SpielmodusErlaubt && *w.SpielmodusErlaubt == 0);
  if (!aus) return std::nullopt;
  WinSchritt s;
  s.Art = "win_spielmodus";
  s.Titel = T("Windows-Spielmodus an", "Windows Game Mode on");
  s.RegExport = spielSchluessel;
  s.Skript = psDWord(spielSchluesselPs, "AutoGameModeEnabled", 1) + psDWord(spielSchluesselPs, "AllowAutoGameMode", 1);
  // Stored as they are, possibly empty: the undo hands an empty one to psDWordOderWeg instead of
  // inventing a number for it.
  s.Alt.Zahl = w.Spielmodus;
  s.Alt.Zahl2 = w.SpielmodusErlaubt;
  return s;
}

std::optional<WinSchritt> energieplan(const analyse::Kontext& k) {
  const std::string plan = aktiverPlan(&k);
  // Without a known plan there is no step, because the undo would have nothing to return to:
  // winRueckSkript refuses this kind when the stored text is no GUID.
  if (plan.empty() || plan == planHoechstleistungGuid || plan == planUltimativGuid) return std::nullopt;
  WinSchritt s;
  s.Art = "win_energieplan";
  s.Titel = T("Energieplan: Höchstleistung", "Power plan: High performance");
  s.Skript = psNativ("powercfg /setactive " + std::string(planHoechstleistungGuid), "powercfg /setactive");
  s.Alt.Text = plan;
  std::string text = "Aktiver Energieplan vor der Änderung:";
  text += zeile;
  text += k.System ? k.System->Energieplan : std::string();
  text += zeile;
  text += zeile;
  text += "Zurückstellen von Hand: powercfg /setactive " + plan;
  text += zeile;
  s.Sicherung.push_back({"Energieplan", std::move(text), ""});
  return s;
}

std::vector<WinSchritt> usbGeraete(const WindowsInfo& w, const std::set<std::string>& eintraege) {
  std::vector<WinSchritt> aus;
  for (const auto& g : w.USBGeraete) {
    // The caller selects devices by keys of the form "usb::" plus the instance ID; a device that
    // is not in the set is left alone.
    if (!eintraege.contains("usb::" + g.ID)) continue;
    if (!g.Enable || !*g.Enable) continue;
    // The ID passes the same usbIDGueltig test that the undo applies, so no step is planned whose
    // undo would be refused for its ID.
    if (!usbWichtig(g.ID, g.Name, g.Klasse) || !usbIDGueltig(g.ID)) continue;
    WinSchritt s;
    // The step's kind is singular, while winPlane is asked for "win_usb_geraete": one request can
    // give several steps, each with its own undo entry. The undo finds the device through Ziel.
    s.Art = "win_usb_geraet";
    s.Ziel = g.ID;
    s.Titel = fmt::sprintf(T("„%s“ darf nicht mehr ausgeschaltet werden", "“%s” may no longer be switched off"), g.Name);
    s.Admin = true;
    s.Skript = psUSBGeraet(g.ID, false);
    // A constant, since only devices with Enable on get this far. The undo does not read it and
    // simply switches the flag on again.
    s.Alt.Zahl = 1;
    std::string text = fmt::sprintf("Gerät: %s", g.Name) + std::string(zeile);
    text += fmt::sprintf("Geräte-ID: %s", g.ID) + std::string(zeile);
    text += "Einstellung: Der Computer kann das Gerät ausschalten, um Energie zu sparen";
    text += zeile;
    text += "Alter Wert: an";
    text += zeile;
    text += "Neuer Wert: aus";
    text += zeile;
    s.Sicherung.push_back({"USB-Geraet-" + g.Name, std::move(text), ""});
    aus.push_back(std::move(s));
  }
  return aus;
}

std::optional<WinSchritt> schnellstart(const WindowsInfo& w) {
  if (!w.Schnellstart || *w.Schnellstart != 1) return std::nullopt;
  WinSchritt s;
  s.Art = "win_schnellstart";
  s.Titel = T("Windows-Schnellstart aus", "Windows Fast Startup off");
  s.Admin = true;
  s.RegExport = schnellSchluessel;
  s.Skript = psDWord(schnellSchluesselPs, "HiberbootEnabled", 0);
  s.Alt.Zahl = *w.Schnellstart;
  return s;
}

}  // namespace

std::string planZiel(std::string_view text) { return istGuid(text) ? klein(text) : std::string("SCHEME_CURRENT"); }

bool usbIDGueltig(std::string_view id) {
  // The prefix takes four characters, so the minimum of five demands at least one character after
  // it.
  if (id.size() < 5 || id.size() > 300 || !gross(id.substr(0, 4)).starts_with("USB\\")) return false;
  for (char c : id) {
    auto b = static_cast<unsigned char>(c);
    // Line breaks and other control characters are refused because the ID ends up inside a script
    // line. Quotes are printable and pass, which is why psUSBGeraet sends the ID through psText.
    if (b < 32 || b >= 127) return false;
  }
  return true;
}

std::string psNativ(std::string_view befehl, std::string_view label) {
  // PowerShell carries on after a native command that fails, so the exit code is turned into a
  // throw. The test has to follow directly, as the next native command overwrites $LASTEXITCODE.
  return std::string(befehl) + "\n" + fmt::sprintf("if($LASTEXITCODE -ne 0){ throw '%s' }\n", psText(label));
}

// The index is not checked here: planning passes 0, and the undo passes only a value that
// nullOderEins accepted.
std::string psUSBPlan(std::string_view plan, long long index) {
  return psNativ(fmt::sprintf("powercfg /setacvalueindex %s %s %s %d", planZiel(plan), usbGruppeGuid, usbSparenGuid,
                              index),
                 "powercfg /setacvalueindex") +
         // The active plan, whichever it is now: a plan switched in the same
         // repair (or since the change that is undone) stays active.
         psNativ("powercfg /setactive SCHEME_CURRENT", "powercfg /setactive");
}

std::string psUSBGeraet(std::string_view id, bool an) {
  std::string s = "$x=@(Get-CimInstance -Namespace 'root\\wmi' -ClassName MSPower_DeviceEnable | Where-Object { "
                  "$_.InstanceName -eq '" +
                  psText(id) + "_0' })\n";
  // The @() around the query gives an array even for no match, so Count works. Throwing makes the
  // step fail instead of seeming to have changed an absent device.
  s += "if($x.Count -eq 0){ throw '" +
       psText(T("Gerät nicht gefunden (abgezogen?)", "Device not found (unplugged?)")) + "' }\n";
  s += std::string("Set-CimInstance -InputObject $x[0] -Property @{Enable=") + (an ? "$true" : "$false") + "}\n";
  return s;
}

std::vector<WinSchritt> winPlane(std::string_view art, const std::set<std::string>& eintraege,
                                 const analyse::Kontext* k) {
  if (!k || !k->Windows) return {};
  const WindowsInfo& w = *k->Windows;
  std::optional<WinSchritt> s;
  if (art == "win_hags") s = hags(w);
  else if (art == "win_usb_plan") s = usbPlan(w, *k);
  else if (art == "win_spielmodus") s = spielmodus(w);
  else if (art == "win_energieplan") s = energieplan(*k);
  else if (art == "win_usb_geraete") return usbGeraete(w, eintraege);
  else if (art == "win_schnellstart") s = schnellstart(w);
  // An unknown kind ends here too and looks the same to the caller as nothing to change.
  if (!s) return {};
  return {std::move(*s)};
}

Ergebnis<std::pair<std::string, bool>> winRueckSkript(const WinAenderung& e) {
  const WinAlt& a = e.Alt;
  const std::string_view art = e.Art;
  if (art == "win_hags") {
    if (a.Zahl && (*a.Zahl == 1 || *a.Zahl == 2)) return std::pair{psDWord(hagsSchluesselPs, "HwSchMode", *a.Zahl), true};
  } else if (art == "win_usb_plan") {
    // An empty plan is accepted and means the active one. Other text that is no GUID is refused,
    // because planZiel would silently turn it into the active plan and the old index would land in
    // the wrong place.
    if (nullOderEins(a.Zahl) && (a.Text.empty() || istGuid(a.Text))) return std::pair{psUSBPlan(a.Text, *a.Zahl), false};
  } else if (art == "win_spielmodus") {
    if ((!a.Zahl || nullOderEins(a.Zahl)) && (!a.Zahl2 || nullOderEins(a.Zahl2)))
      return std::pair{psDWordOderWeg(spielSchluesselPs, "AutoGameModeEnabled", a.Zahl) +
                           psDWordOderWeg(spielSchluesselPs, "AllowAutoGameMode", a.Zahl2),
                       false};
  } else if (art == "win_usb_geraet") {
    if (usbIDGueltig(e.Ziel)) return std::pair{psUSBGeraet(e.Ziel, true), true};
  } else if (art == "win_energieplan") {
    if (istGuid(a.Text)) return std::pair{psNativ("powercfg /setactive " + klein(a.Text), "powercfg /setactive"), false};
  } else if (art == "win_schnellstart") {
    if (nullOderEins(a.Zahl)) return std::pair{psDWord(schnellSchluesselPs, "HiberbootEnabled", *a.Zahl), true};
  } else if (art == "win_kamera_teilen") {
    auto s = analyse::kameraTeilenRueck(e);
    if (!s) return std::unexpected(s.error());
    return std::pair{std::move(*s), true};
  }
  // Reached by an unknown kind and by a known kind whose check failed, since those branches return
  // only when the check passes.
  return fehler(ungueltig());
}

}  // namespace quorva::windows
