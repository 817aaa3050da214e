/*
 * Gets the PC facts as JSON and turns them into a SystemInfo, and works out the age of dates.
 * LeseSystem fetches the bytes through faktenBytes, from a file or from the embedded script, and
 * hands them to leseSystemJson, which accepts the whole document or nothing. Callers therefore see
 * either complete facts or nullopt, never a half-filled structure.
 */
#include "windows/system.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "basis/json.h"
#include "basis/json_leser.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"
#include "windows/skripte.h"

namespace quorva::windows {

namespace {

// The UTF-8 byte-order mark. faktenBytes cuts it from PowerShell's output but not from a file, so
// a file that starts with it ends as nullopt in leseSystemJson.
constexpr std::string_view bom = "\xEF\xBB\xBF";


}  // namespace

std::optional<SystemInfo> leseSystemJson(std::string_view json) {
  // The mark is no JSON: a file that begins with it is refused as a decoder would.
  if (json.starts_with(bom)) return std::nullopt;
  auto doc = leseJson(json);
  if (!doc || !doc->istObjekt()) return std::nullopt;
  const Json& d = *doc;
  SystemInfo s;
  // Collects the outcome of all reads in its ok flag, which is looked at once at the end. The
  // callbacks below clear the same flag when a list element has the wrong type.
  JsonLeser l;
  if (const Json* b = l.objekt(d, "bios")) {
    l.text(*b, "Manufacturer", s.BIOS.Hersteller);
    l.text(*b, "SMBIOSBIOSVersion", s.BIOS.Version);
    l.text(*b, "ReleaseDate", s.BIOS.Datum);
  }
  if (const Json* b = l.objekt(d, "board")) {
    l.text(*b, "Manufacturer", s.Board.Hersteller);
    l.text(*b, "Product", s.Board.Produkt);
  }
  l.liste(d, "gpus", [&](const Json& e) {
    if (!e.istObjekt()) return void(l.ok = false);
    SystemInfo::GPU g;
    l.text(e, "Name", g.Name);
    l.text(e, "DriverVersion", g.Version);
    l.text(e, "DriverDate", g.Datum);
    s.GPUs.push_back(std::move(g));
  });
  if (const Json* o = l.objekt(d, "os")) {
    l.text(*o, "Caption", s.OS.Name);
    l.text(*o, "BuildNumber", s.OS.Build);
  }
  l.text(d, "energieplan", s.Energieplan);
  // Both targets are optionals, so a registry value of 0 stays different from one that is not
  // there.
  l.ganz(d, "kameraTeilen", s.KameraTeilen);
  l.ganz(d, "gamedvr", s.GameDVR);
  l.liste(d, "prozesse", [&](const Json& e) {
    if (!e.istText()) return void(l.ok = false);
    s.Prozesse.push_back(e.text());
  });
  l.liste(d, "aufnahmegeraete", [&](const Json& e) {
    if (!e.istObjekt()) return void(l.ok = false);
    SystemInfo::Aufnahmegeraet g;
    l.text(e, "Id", g.ID);
    l.text(e, "Name", g.Name);
    l.text(e, "Geraet", g.Geraet);
    l.flag(e, "Aktiv", g.Aktiv);
    s.Aufnahmegeraete.push_back(std::move(g));
  });
  l.liste(d, "autostart", [&](const Json& e) {
    if (!e.istObjekt()) return void(l.ok = false);
    SystemInfo::Autostarteintrag a;
    l.text(e, "Ort", a.Ort);
    l.text(e, "Name", a.Name);
    l.text(e, "Befehl", a.Befehl);
    s.Autostart.push_back(std::move(a));
  });
  l.liste(d, "laufwerke", [&](const Json& e) {
    if (!e.istObjekt()) return void(l.ok = false);
    SystemInfo::Laufwerk w;
    l.text(e, "Name", w.Name);
    l.kommazahl(e, "Free", w.Frei);
    l.kommazahl(e, "Used", w.Belegt);
    s.Laufwerke.push_back(std::move(w));
  });
  // One wrong element anywhere discards everything read so far.
  if (!l.ok) return std::nullopt;
  return s;
}

std::string faktenBytes(const char* variable, std::string_view skriptName, std::chrono::milliseconds zeitlimit) {
  // A set variable decides alone: if its file cannot be read, the result is empty and the script
  // is not run instead.
  std::string datei = plattform::umgebung(variable);
  if (!datei.empty()) {
    auto b = obs::leseDatei(datei);
    return b ? std::move(*b) : std::string();
  }
  plattform::Befehl b{.programm = "powershell",
                      .argumente = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                    std::string(skript(skriptName))},
                      .versteckt = true};
  auto aus = plattform::fuehreAus(b, zeitlimit);
  if (!aus) return {};  // no PowerShell here, or it hung past the limit
  std::string bytes = std::move(aus->aus);
  if (std::string_view(bytes).starts_with(bom)) bytes.erase(0, bom.size());
  return bytes;
}

std::optional<SystemInfo> LeseSystem() {
  std::string bytes = faktenBytes("RIREVEDUD_SYSTEM_JSON", "pc_fakten.ps1", systemZeitlimit);
  if (bytes.empty()) return std::nullopt;
  return leseSystemJson(bytes);
}

double alterMonate(std::string_view datum) {
  // Checks the digits itself because from_chars would accept a minus sign and stop quietly at a
  // letter, reading "20x4" as 20.
  auto zahl = [&](std::size_t von, std::size_t n, int& aus) {
    for (std::size_t i = von; i < von + n; ++i)
      if (datum[i] < '0' || datum[i] > '9') return false;
    aus = 0;
    std::from_chars(datum.data() + von, datum.data() + von + n, aus);
    return true;
  };
  int j = 0, m = 0, t = 0;
  // The length test comes first, so the fixed positions after it lie within the text.
  if (datum.size() != 10 || datum[4] != '-' || datum[7] != '-' || !zahl(0, 4, j) || !zahl(5, 2, m) || !zahl(8, 2, t))
    return -1;
  // The month must be in range before it is used as an index into tage.
  if (m < 1 || m > 12 || t < 1) return -1;
  static constexpr int tage[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool schalt = (j % 4 == 0 && j % 100 != 0) || j % 400 == 0;
  // The table allows 29 days for February and the leap year test takes the 29th back: 2024-02-29
  // passes, 2023-02-29 gives -1.
  if (t > tage[m - 1] || (m == 2 && t == 29 && !schalt)) return -1;
  std::chrono::sys_days tag = std::chrono::year_month_day{std::chrono::year(j), std::chrono::month(static_cast<unsigned>(m)),
                                                          std::chrono::day(static_cast<unsigned>(t))};
  // In microseconds: every year 1..9999 fits, where the clock's nanoseconds
  // end in 2262 and a later date (a BIOS or crash report may give any) would
  // overflow.
  using Mikro = std::chrono::sys_time<std::chrono::microseconds>;
  auto stunden = std::chrono::duration<double, std::ratio<3600>>(
      std::chrono::time_point_cast<std::chrono::microseconds>(uhr::jetzt()) - Mikro(tag));
  // Hours to days to months of 30.4 days: a date 304 days ago gives 10. Parts of a day count, and
  // a date in the future gives a negative age.
  return stunden.count() / 24.0 / 30.4;
}

}  // namespace quorva::windows
