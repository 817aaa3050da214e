/*
 * Reads the Windows facts of internal builds from JSON and offers small helpers that interpret
 * single values. LeseWindows stops at once unless internAn() holds, then takes the bytes from
 * faktenBytes and gives them to leseWindowsJson, which accepts all or nothing. The helpers keep no
 * state and work on their arguments alone: a power setting from powercfg output, the active plan's
 * GUID, and the USB devices that matter.
 */
#include "windows/windows_fakten.h"

#include <re2/re2.h>

#include <charconv>
#include <cstdint>

#include "analyse/kontext.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/json_leser.h"
#include "basis/sprache.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"
#include "windows/skripte.h"
#include "windows/system.h"

namespace quorva::windows {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// Compares case as it stands, so callers pass text through klein first and search for lower-case
// parts.
bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

}  // namespace

// Goes by the vendor part of the device ID, not by the name. Devices that share a name appear
// once, at the place of the first.
std::vector<std::string> WindowsInfo::elgatoNamen() const {
  std::vector<std::string> namen;
  for (const auto& g : USBGeraete) {
    if (!enthaelt(klein(g.ID), "vid_0fd9")) continue;
    bool schon = false;
    for (const auto& n : namen) schon = schon || n == g.Name;
    if (!schon) namen.push_back(g.Name);
  }
  return namen;
}

std::optional<WindowsInfo> leseWindowsJson(std::string_view json) {
  // The mark is no JSON: a file that begins with it is refused as a decoder
  // would. Invalid UTF-8 is refused too rather than read with U+FFFD in it.
  if (json.starts_with(bom) || !istUtf8(json)) return std::nullopt;
  auto doc = leseJson(json);
  if (!doc || !doc->istObjekt()) return std::nullopt;
  const Json& d = *doc;
  WindowsInfo w;
  JsonLeser l;
  l.ohneFall = true;
  // Runs f for objects only; any other element clears ok, and the check at the end then refuses
  // the whole document.
  auto objekte = [&](std::string_view k, auto&& f) {
    l.liste(d, k, [&](const Json& e) { e.istObjekt() ? f(e) : void(l.ok = false); });
  };
  l.text(d, "osBuild", w.OSBuild);
  l.ganz(d, "schnellstart", w.Schnellstart);
  l.text(d, "usbPlan", w.USBPlan);
  l.text(d, "aspmPlan", w.ASPMPlan);
  l.flag(d, "usbLesbar", w.USBLesbar);
  objekte("usbGeraete", [&](const Json& e) {
    WindowsInfo::USBGeraet g;
    l.text(e, "Id", g.ID);
    l.text(e, "Name", g.Name);
    l.text(e, "Klasse", g.Klasse);
    l.flag(e, "Enable", g.Enable);
    w.USBGeraete.push_back(std::move(g));
  });
  l.ganz(d, "hags", w.HAGS);
  l.ganz(d, "spielmodus", w.Spielmodus);
  l.ganz(d, "spielmodusErlaubt", w.SpielmodusErlaubt);
  l.ganz(d, "hintergrundAppsAus", w.HintergrundAppsAus);
  l.flag(d, "defenderLesbar", w.DefenderLesbar);
  l.texte(d, "defenderAusnahmen", w.DefenderAusnahmen);
  l.ganz(d, "updateStart", w.UpdateStart);
  l.ganz(d, "updateEnde", w.UpdateEnde);
  l.flag(d, "pagefileAuto", w.PagefileAuto);
  l.ganz(d, "ramMB", w.RAMMB);
  objekte("pagefiles", [&](const Json& e) {
    WindowsInfo::Pagefile p;
    l.text(e, "Name", p.Name);
    l.ganz(e, "GroesseMB", p.GroesseMB);
    w.Pagefiles.push_back(std::move(p));
  });
  objekte("autostart", [&](const Json& e) {
    WindowsInfo::Autostarteintrag a;
    l.text(e, "Ort", a.Ort);
    l.text(e, "Name", a.Name);
    l.text(e, "Befehl", a.Befehl);
    l.flag(e, "Aktiv", a.Aktiv);
    w.Autostart.push_back(std::move(a));
  });
  l.texte(d, "neustartOffen", w.NeustartOffen);
  l.ganz(d, "laufzeitStd", w.LaufzeitStd);
  l.ganz(d, "hvci", w.HVCI);
  l.flag(d, "hypervisor", w.Hypervisor);
  l.ganz(d, "ramFreiMB", w.RAMFreiMB);
  l.text(d, "plattenAus", w.PlattenAus);
  objekte("bildschirme", [&](const Json& e) {
    WindowsInfo::Bildschirm b;
    l.text(e, "Name", b.Name);
    l.ganz(e, "Hz", b.Hz);
    l.ganz(e, "MaxHz", b.MaxHz);
    w.Bildschirme.push_back(std::move(b));
  });
  objekte("netz", [&](const Json& e) {
    WindowsInfo::Adapter a;
    l.text(e, "Name", a.Name);
    l.text(e, "Geraet", a.Geraet);
    l.text(e, "Medium", a.Medium);
    l.ganz(e, "Ndis", a.Ndis);
    l.kommazahl(e, "MbitS", a.MbitS);
    l.flag(e, "Standard", a.Standard);
    w.Netz.push_back(std::move(a));
  });
  if (!l.ok) return std::nullopt;
  return w;
}

// The internAn() test stands first, so other builds neither read the variable nor start
// PowerShell.
std::optional<WindowsInfo> LeseWindows() {
  if (!internAn()) return std::nullopt;
  std::string bytes = faktenBytes("RIREVEDUD_WINDOWS_JSON", "windows_fakten.ps1", windowsZeitlimit);
  if (bytes.empty()) return std::nullopt;
  return leseWindowsJson(bytes);
}

// Takes the mains value from a powercfg query by position, not by label, because the labels change
// with the Windows language. The output ends with the mains value followed by the battery value,
// so the last hex number but one is wanted: an end of 0x00000001 and 0x00000000 gives 1. A single
// number is taken as it is, and none gives nullopt.
std::optional<long long> powercfgNetz(std::string_view abfrage) {
  static const RE2 muster("(0x[0-9a-fA-F]{8})");
  re2::StringPiece rest(abfrage.data(), abfrage.size());
  re2::StringPiece treffer;
  std::string_view vorletzter, letzter;
  // Each hit moves rest forward, so only the last two are remembered. The views point into
  // abfrage, and no text is copied.
  while (RE2::FindAndConsume(&rest, muster, &treffer)) {
    vorletzter = letzter;
    letzter = std::string_view(treffer.data(), treffer.size());
  }
  std::string_view wahl = vorletzter.empty() ? letzter : vorletzter;
  if (wahl.empty()) return std::nullopt;
  std::uint32_t wert = 0;
  // Skips the "0x", which from_chars does not understand even in base 16.
  auto [p, ec] = std::from_chars(wahl.data() + 2, wahl.data() + wahl.size(), wert, 16);
  // Values above 0x7FFFFFFF are refused, so 0x80000000 gives nullopt.
  if (ec != std::errc() || p != wahl.data() + wahl.size() || wert > 2147483647u) return std::nullopt;
  return static_cast<long long>(wert);
}

// Name and ID need only contain their marks, while the class must match in full. A device called
// "Generic USB Hub" counts; one of class "Mouse" without any of the marks does not.
bool usbWichtig(std::string_view id, std::string_view name, std::string_view klasse) {
  std::string i = klein(id), n = klein(name), k = klein(klasse);
  return enthaelt(n, "hub") || enthaelt(i, "root_hub") || enthaelt(i, "vid_0fd9") || k == "camera" || k == "image";
}

// Starts with a space so that it can follow another sentence directly; without a device it is ""
// and adds nothing. The separator closes one quotation and opens the next: names A and B give "
// Detected: Elgato device “A”, “B”."
std::string elgatoSatz(const WindowsInfo& w) {
  auto namen = w.elgatoNamen();
  if (namen.empty()) return "";
  std::string trenner = T("“, „", "”, “");
  std::string liste;
  for (std::size_t i = 0; i < namen.size(); ++i) liste += (i ? trenner : "") + namen[i];
  return " " + T("Erkannt: Elgato-Gerät „", "Detected: Elgato device “") + liste + T("“.", "”.");
}

// Picks the first GUID out of the power plan text, whatever words surround it, and lowers it so
// that plans can be compared as plain strings. No context, no facts or no GUID all give "",
// meaning the plan is unknown.
std::string aktiverPlan(const analyse::Kontext* k) {
  if (!k || !k->System) return "";
  static const RE2 guid("(?i)([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})");
  std::string plan;
  if (!RE2::PartialMatch(k->System->Energieplan, guid, &plan)) return "";
  return klein(plan);
}

}  // namespace quorva::windows
