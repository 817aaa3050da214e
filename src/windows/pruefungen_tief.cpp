/*
 * Turns the facts gathered in k.Tief into findings with a title, an explanation and advice in
 * German and English. The checks take the context as const, share no state and do not call one
 * another, so their order does not matter; without k.Tief they return an empty list. A typical
 * check filters its facts against fixed limits, collects the hits as entries and builds a finding
 * only when something remains. Facts that arrive as raw text pass through small tolerant parsers
 * first (trimAus, bcdLesbar, bcdAn, dxAn). What could not be read yields no finding in its own
 * check; pruefeTiefNichtLesbar names such gaps, so that silence is not mistaken for a good result.
 */
#include "windows/pruefungen_tief.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <utility>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "windows/system.h"
#include "windows/wintief.h"

namespace quorva::windows {

using analyse::Befund;
using analyse::Eintrag;
using analyse::Kontext;

namespace {

// Starts a finding with the three fields that are fixed from the outset; the caller fills in the
// texts and, where there are any, the entries. The levels used here are "rot", "gelb" and "info".
// The strings come by value and are moved on, so a temporary is not copied again.
Befund neu(std::string id, std::string bereich, std::string stufe) {
  Befund b;
  b.ID = std::move(id);
  b.Bereich = std::move(bereich);
  b.Stufe = std::move(stufe);
  return b;
}

// The separator goes in front of a part as soon as the result holds something, so no index is
// needed and an empty list gives an empty text. Empty parts at the start leave no separator
// behind, later ones do: {"", "a"} gives "a", but {"a", "", "b"} with ", " gives "a, , b".
std::string verbinde(const std::vector<std::string>& teile, std::string_view zwischen) {
  std::string aus;
  for (const auto& t : teile) {
    if (!aus.empty()) aus += zwischen;
    aus += t;
  }
  return aus;
}

// Compares byte by byte and minds upper and lower case, which is why callers lower the text first
// and pass the part in lower case. An empty part is found in any text.
bool enthaelt(std::string_view text, std::string_view teil) { return text.find(teil) != std::string_view::npos; }

// A fixed list instead of std::isspace: it does not depend on the locale and takes a plain char.
// The bytes of umlauts in UTF-8 may be negative as char, which std::isspace must not be given;
// here they simply match nothing.
bool istLeer(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Drops line breaks too, so the lines of a text run together without a gap. trimAus and dxAn rely
// on this: they find "key=value" however many blanks stood around the equals sign, but can no
// longer ask where a line began.
std::string ohneLeer(std::string_view text) {
  std::string aus;
  for (char c : text)
    if (!istLeer(c)) aus += c;
  return aus;
}

// Counts from the facts may be anything a file holds; a sum never overflows.
long long plus(long long a, long long b) {
  // The limit is shifted by b instead of testing the finished sum, because signed overflow is
  // undefined and would already have happened. With b = 5 and a = LLONG_MAX - 2, a is above
  // LLONG_MAX - 5, so the result stays at LLONG_MAX.
  if (b > 0 && a > LLONG_MAX - b) return LLONG_MAX;
  // The mirror case for negative b. Subtracting a negative number from LLONG_MIN moves upwards, so
  // the limit itself cannot overflow, not even for b = LLONG_MIN, where it becomes 0.
  if (b < 0 && a < LLONG_MIN - b) return LLONG_MIN;
  return a + b;
}

// "OBS Quorva" or "Windows Quorva": the sentences that say what the program
// leaves alone name it.
std::string name() { return programmName(); }

}  // namespace

// ---------------------------------------------------------------------------
// Disks, memory, temperature, drivers, updates and event log

std::vector<Befund> pruefeTiefSmart(const Kontext& k) {
  if (!k.Tief) return {};
  // Every drive lands in at most one of the two lists: krank when Windows itself no longer rates
  // it healthy, warnung when it is still rated healthy but a reading stands out. Both findings can
  // appear together, the red one first.
  std::vector<Eintrag> krank, warnung;
  for (const auto& p : k.Tief->Datentraeger) {
    // The rating by Windows comes before the readings. The continue below keeps a faulty drive out
    // of the warnings, where the text would claim that Windows still calls it healthy.
    if (!gesund(p.Gesundheit)) {
      krank.push_back({.ID = "platte::" + p.Name, .Text = p.Name,
                       .Hinweis = fmt::sprintf(T("Windows meldet: %s (%s)", "Windows reports: %s (%s)"), p.Gesundheit,
                                               p.Status)});
      continue;
    }
    std::vector<std::string> zeichen;
    // The readings are optional. A missing value and a count of 0 both give no sign, so a drive
    // that hands out nothing is not warned about here.
    if (p.LeseFehler && *p.LeseFehler > 0)
      zeichen.push_back(fmt::sprintf(T("%d nicht korrigierte Lesefehler", "%d uncorrected read errors"), *p.LeseFehler));
    if (p.SchreibFehler && *p.SchreibFehler > 0)
      zeichen.push_back(
          fmt::sprintf(T("%d nicht korrigierte Schreibfehler", "%d uncorrected write errors"), *p.SchreibFehler));
    // Wear counts from 80 percent on, the limit included: 79 gives no sign, 80 does. The
    // temperature limit below works the same way with 65 °C.
    if (p.Verschleiss && *p.Verschleiss >= 80)
      zeichen.push_back(fmt::sprintf(T("%d %% der Lebensdauer verbraucht", "%d%% of its life used"), *p.Verschleiss));
    if (p.Temp && *p.Temp >= 65)
      zeichen.push_back(fmt::sprintf(T("%d °C beim Prüfen", "%d °C when checked"), *p.Temp));
    // One entry per drive, however many signs it shows. Three read errors and 70 °C become the
    // single hint "3 uncorrected read errors, 70 °C when checked".
    if (!zeichen.empty()) warnung.push_back({.ID = "platte::" + p.Name, .Text = p.Name, .Hinweis = verbinde(zeichen, ", ")});
  }
  std::vector<Befund> aus;
  if (!krank.empty()) {
    Befund b = neu("tief_smart_krank", analyse::bHardware(), "rot");
    b.Titel = mehrzahl(static_cast<long long>(krank.size()), T("1 Laufwerk meldet einen Defekt", "1 drive reports a fault"),
                       T("%d Laufwerke melden einen Defekt", "%d drives report a fault"));
    b.Was = T("Windows stuft diese Laufwerke nicht mehr als gesund ein:",
              "Windows no longer rates these drives as healthy:");
    b.Warum = T("Das Laufwerk hat sich selbst als fehlerhaft gemeldet (SMART). Es kann jederzeit ganz ausfallen; die "
                "Daten darauf sind in Gefahr, Aufnahmen brechen ab oder lassen sich nicht mehr öffnen.",
                "The drive has reported itself as faulty (SMART). It can fail completely at any time; the data on it "
                "is at risk, recordings stop or can no longer be opened.");
    b.Loesung = T("Sofort alles Wichtige von diesem Laufwerk auf ein anderes kopieren und das Laufwerk ersetzen. Bis "
                  "dahin keine Aufnahmen darauf speichern.",
                  "Copy everything important from this drive to another one right away and replace the drive. Until "
                  "then, save no recordings on it.");
    // The list may be moved out only here, after the title has taken its size; moved earlier, the
    // title would count an emptied list.
    b.Eintraege = std::move(krank);
    aus.push_back(std::move(b));
  }
  if (!warnung.empty()) {
    Befund b = neu("tief_smart_warnung", analyse::bHardware(), "gelb");
    b.Titel = mehrzahl(static_cast<long long>(warnung.size()), T("1 Laufwerk zeigt Warnzeichen", "1 drive shows warning signs"),
                       T("%d Laufwerke zeigen Warnzeichen", "%d drives show warning signs"));
    b.Was = T("Windows nennt diese Laufwerke noch gesund, die Messwerte sind aber auffällig:",
              "Windows still calls these drives healthy, but the readings stand out:");
    b.Warum = T("Fehler, hoher Verschleiß oder Hitze sind die üblichen Vorboten eines Ausfalls. Heiße SSDs drosseln "
                "außerdem ihre Schreibrate, dann stocken Aufnahmen.",
                "Errors, high wear or heat are the usual harbingers of failure. Hot SSDs also throttle their write "
                "rate, which makes recordings stall.");
    b.Loesung = T("Wichtige Daten sichern. Einem heißen Laufwerk Luft verschaffen (Kühlkörper auf der M.2-SSD, "
                  "Gehäuselüfter). Bei Fehlern oder hohem Verschleiß den Austausch einplanen.",
                  "Back up important data. Give a hot drive air (a heatsink on the M.2 SSD, a case fan). With errors "
                  "or high wear, plan the replacement.");
    b.Eintraege = std::move(warnung);
    aus.push_back(std::move(b));
  }
  return aus;
}

// Lists drives that are nearly full and gives one finding for all of them. Two limits apply: the
// free share for any drive, and in addition the free gigabytes for drive C, since a large share of
// a small system drive can still be too little for Windows.
std::vector<Befund> pruefeTiefFuellstand(const Kontext& k) {
  if (!k.Tief) return {};
  std::vector<Eintrag> eintraege;
  // One flag for the whole finding: a single drive in a critical state makes it red, and later
  // drives cannot take that back because the flag is only ever or-ed.
  bool rot = false;
  for (const auto& w : k.Tief->Laufwerke) {
    // Written as a negated comparison so that NaN is skipped along with 0 and negative sizes. This
    // also keeps the division in the next line from dividing by zero.
    if (!(w.GroesseGB > 0)) continue;
    double anteil = w.FreiGB / w.GroesseGB * 100;
    // The drive with the letter C counts as the system drive, in either case of the letter.
    bool system = klein(w.Buchstabe) == "c";
    // A drive is passed over when neither limit is broken. C with 15 GB free of 100 GB has 15 %,
    // which is enough as a share, but is listed because 15 is below 20 GB; D with the same numbers
    // is not. A share that is NaN breaks no limit and is passed over too.
    if (!(anteil < 10) && !(system && w.FreiGB < 20)) continue;
    // The red limits are half of the listing limits: below 5 % on any drive, or below 10 GB on C.
    // C with 8 GB free of 64 GB has 12.5 % and still makes the finding red.
    rot = rot || anteil < 5 || (system && w.FreiGB < 10);
    eintraege.push_back({.ID = "lw::" + w.Buchstabe, .Text = w.Buchstabe + ":",
                         .Hinweis = fmt::sprintf(T("%.0f GB frei von %.0f GB (%.0f %%)", "%.0f GB free of %.0f GB (%.0f%%)"),
                                                 w.FreiGB, w.GroesseGB, anteil)});
  }
  if (eintraege.empty()) return {};
  Befund b = neu("tief_fuellstand", analyse::bHardware(), rot ? "rot" : "gelb");
  b.Titel = mehrzahl(static_cast<long long>(eintraege.size()), T("1 Laufwerk ist fast voll", "1 drive is almost full"),
                     T("%d Laufwerke sind fast voll", "%d drives are almost full"));
  b.Was = T("Auf diesen Laufwerken ist kaum noch Platz:", "There is hardly any space left on these drives:");
  b.Warum = T("Ein volles Systemlaufwerk bremst ganz Windows: Updates schlagen fehl, die Auslagerungsdatei kann nicht "
              "wachsen, Programme stürzen ab. SSDs werden außerdem beim Schreiben deutlich langsamer, wenn sie fast "
              "voll sind.",
              "A full system drive slows down all of Windows: updates fail, the paging file cannot grow, programs "
              "crash. SSDs also get much slower when writing once they are almost full.");
  b.Loesung = T("In den Einstellungen unter System → Speicher die Bereinigungsempfehlungen öffnen und alte Aufnahmen "
                "und Downloads auf ein anderes Laufwerk verschieben. Ziel: mindestens 15 % frei.",
                "Open Settings → System → Storage and its cleanup recommendations, and move old recordings and "
                "downloads to another drive. Aim for at least 15% free.");
  b.Eintraege = std::move(eintraege);
  return {std::move(b)};
}

// Tells from the raw fsutil text whether TRIM is off, that is whether the valid value of
// DisableDeleteNotify is 1. It walks over all places where the key occurs and keeps the first
// value for NTFS and the first one without a known file system in front. Text without a usable
// value, an empty one included, gives false, so an unreadable state does not lead to a finding.
bool trimAus(std::string_view fsutil) {
  // Without blanks a line reads "ntfsdisabledeletenotify=0(...)"; the word in
  // front of the key names the file system, older Windows writes none.
  const std::string text = klein(ohneLeer(fsutil));
  constexpr std::string_view schluessel = "disabledeletenotify";
  // Kept apart because a line that names NTFS must win over one without a name, wherever the two
  // stand in the text. An empty optional means that no such line with a value was seen.
  std::optional<char> ntfs, ohne;
  // The search goes on one character behind the last hit, so it ends with npos at the latest when
  // the text is used up.
  for (std::size_t p = text.find(schluessel); p != std::string::npos; p = text.find(schluessel, p + 1)) {
    std::size_t w = p + schluessel.size();
    // The length is tested first, so that text[w] and text[w + 1] are valid when they are read.
    // Only "=" followed directly by a digit counts as a value; a hit without one is skipped and
    // does not block a later hit.
    if (w + 1 >= text.size() || text[w] != '=' || text[w + 1] < '0' || text[w + 1] > '9') continue;  // "is not set"
    // A value of more digits is none of the two states.
    char wert = w + 2 < text.size() && text[w + 2] >= '0' && text[w + 2] <= '9' ? 'x' : text[w + 1];
    // Takes the four characters in front of the key, or fewer when the key stands near the start:
    // at p = 0 the piece is empty, so the line counts as one without a name. Four are enough
    // because "ntfs" and "refs" both have that length.
    std::string_view davor = std::string_view(text).substr(p >= 4 ? p - 4 : 0, p >= 4 ? 4 : p);
    // The value for ReFS says nothing about NTFS drives. Without this line
    // "refsdisabledeletenotify=1" would count as a line without a name and could report TRIM as
    // off.
    if (davor == "refs") continue;
    if (davor == "ntfs") {
      // The first value stays, also when it is the 'x' for a longer number.
      // "ntfsdisabledeletenotify=10" therefore ends in false and does not fall back to a line
      // without a name.
      if (!ntfs) ntfs = wert;
    } else if (!ohne) {
      ohne = wert;
    }
  }
  // NTFS first, the line without a name only as a substitute. For "ntfsdisabledeletenotify=0"
  // followed by "refsdisabledeletenotify=1" the valid value is '0' and the result is false.
  std::optional<char> gilt = ntfs ? ntfs : ohne;
  // Comparing an empty optional with a character gives false, so the case "nothing found" needs no
  // test of its own.
  return gilt == '1';
}

// Reports only when both hold: the TRIM text says off, and at least one drive is known to be an
// SSD. On a PC with hard disks alone, or with drives whose kind is not known, the setting is not
// mentioned.
std::vector<Befund> pruefeTiefTrim(const Kontext& k) {
  if (!k.Tief || !trimAus(k.Tief->TrimRoh)) return {};
  bool ssd = std::any_of(k.Tief->Datentraeger.begin(), k.Tief->Datentraeger.end(), [](const WinTief::Platte& p) {
    std::string art = klein(p.Art);
    // The kind of drive is accepted as the word, in any case, or as the text "4"; both mean an SSD
    // to this check.
    return art == "ssd" || art == "4";
  });
  if (!ssd) return {};
  Befund b = neu("tief_trim", analyse::bHardware(), "gelb");
  b.Titel = T("TRIM für SSDs ist abgeschaltet", "TRIM for SSDs is turned off");
  b.Was = T("Windows meldet „DisableDeleteNotify = 1“: gelöschte Bereiche werden der SSD nicht mitgeteilt.",
            "Windows reports “DisableDeleteNotify = 1”: deleted areas are not reported to the SSD.");
  b.Warum = T("Ohne TRIM weiß die SSD nicht, welche Blöcke frei sind. Sie wird mit der Zeit beim Schreiben langsamer "
              "und nutzt sich schneller ab – bei langen Aufnahmen spürbar.",
              "Without TRIM the SSD does not know which blocks are free. Over time it gets slower when writing and "
              "wears out faster, which long recordings notice.");
  // T picks the language at run time, while fmt::format normally checks its pattern at compile
  // time; fmt::runtime is what lets such a pattern through. Both languages must therefore hold
  // exactly the one {} that name() fills, as a mismatch would only show as an exception when the
  // finding is built.
  b.Loesung = fmt::format(fmt::runtime(T("Die Eingabeaufforderung als Administrator öffnen und „fsutil behavior set "
                                         "DisableDeleteNotify 0“ eingeben. {} ändert das nicht selbst.",
                                         "Open the command prompt as administrator and enter “fsutil behavior set "
                                         "DisableDeleteNotify 0”. {} does not change this itself.")),
                          name());
  return {std::move(b)};
}

// Makes two findings that do not depend on each other: modules whose clock looks like the factory
// default, and a single module on a board with several slots. Both are hints of level "info", as
// the facts allow no firm verdict.
std::vector<Befund> pruefeTiefRAM(const Kontext& k) {
  if (!k.Tief || k.Tief->RAMModule.empty()) return {};
  const auto& t = *k.Tief;
  std::vector<Eintrag> eintraege;
  for (const auto& m : t.RAMModule) {
    // An empty hint means the module is fine. The first matching case wins, from reported to
    // assumed: a module that reports 3200 MHz and runs at 2133 shows a gap above 50 MHz. One that
    // reports and runs at 2133 has no gap, but falls under the base clock limit of 2400 for type
    // 26. At 3200 and 3200 with type 26 neither applies. A clock of 0 counts as unknown in all
    // three cases.
    std::string hinweis;
    // Both clocks are above 0, so Takt - 50 cannot overflow.
    if (m.Takt > 0 && m.TaktAktiv > 0 && m.TaktAktiv < m.Takt - 50)
      hinweis = fmt::sprintf(T("läuft mit %d MHz, das Modul meldet %d MHz", "runs at %d MHz, the module reports %d MHz"),
                             m.TaktAktiv, m.Takt);
    else if (m.Typ == 26 && m.TaktAktiv >= 1 && m.TaktAktiv <= 2400)
      hinweis = fmt::sprintf(T("DDR4 mit %d MHz (Grundtakt ohne Speicherprofil)",
                               "DDR4 at %d MHz (base clock without a memory profile)"),
                             m.TaktAktiv);
    else if (m.Typ == 34 && m.TaktAktiv >= 1 && m.TaktAktiv <= 4800)
      hinweis = fmt::sprintf(T("DDR5 mit %d MHz (Grundtakt ohne Speicherprofil)",
                               "DDR5 at %d MHz (base clock without a memory profile)"),
                             m.TaktAktiv);
    if (hinweis.empty()) continue;
    // Slot and part number may be empty and would then leave a blank at the start or the end,
    // which the next two lines cut off: " 16 GB " becomes "16 GB".
    std::string text = fmt::sprintf("%s %.0f GB %s", m.Platz, m.GB, m.Teil);
    std::size_t a = text.find_first_not_of(' ');
    // The npos case must be caught before substr, which throws when the start lies beyond the end
    // of the text. The length is last minus first plus 1, since both positions belong to the kept
    // part.
    text = a == std::string::npos ? "" : text.substr(a, text.find_last_not_of(' ') - a + 1);
    eintraege.push_back({.ID = "ram::" + m.Platz, .Text = std::move(text), .Hinweis = std::move(hinweis)});
  }
  std::vector<Befund> aus;
  if (!eintraege.empty()) {
    Befund b = neu("tief_ram_takt", analyse::bHardware(), "info");
    b.Titel = T("Arbeitsspeicher läuft vermutlich ohne Speicherprofil (XMP/EXPO)",
                "Memory probably runs without a memory profile (XMP/EXPO)");
    b.Was = T("Der Takt sieht nach Werkseinstellung aus:", "The clock looks like the factory default:");
    b.Warum = T("Schneller Speicher läuft nur mit eingeschaltetem Profil im BIOS mit seinem aufgedruckten Takt. Ohne "
                "Profil verschenkt der PC je nach Spiel einige Prozent Bildrate. Windows gibt den aufgedruckten Takt "
                "nicht zuverlässig heraus, daher nur ein Hinweis.",
                "Fast memory runs at its printed clock only with the profile switched on in the BIOS. Without it the "
                "PC gives away a few percent of frame rate, depending on the game. Windows does not reliably hand "
                "out the printed clock, hence only a hint.");
    b.Loesung = fmt::format(fmt::runtime(T("Den Takt auf dem Riegel oder der Rechnung nachsehen. Ist er höher, im BIOS "
                                           "das XMP-Profil (Intel) oder EXPO/DOCP (AMD) einschalten. {} ändert nie "
                                           "etwas im BIOS.",
                                           "Look up the clock on the module or the invoice. If it is higher, switch on "
                                           "the XMP profile (Intel) or EXPO/DOCP (AMD) in the BIOS. {} never changes "
                                           "the BIOS.")),
                            name());
    b.Eintraege = std::move(eintraege);
    aus.push_back(std::move(b));
  }
  // Exactly one module is required, which also makes RAMModule[0] below valid. A slot count of 0
  // or 1 gives no finding, since a second module could not be advised on that basis.
  if (t.RAMModule.size() == 1 && t.RAMPlaetze > 1) {
    Befund b = neu("tief_ram_einzeln", analyse::bHardware(), "info");
    b.Titel = T("Nur ein Speicherriegel eingebaut", "Only one memory module installed");
    b.Was = fmt::sprintf(T("Ein Modul mit %.0f GB, das Mainboard hat %d Steckplätze.",
                           "One module with %.0f GB, the motherboard has %d slots."),
                         t.RAMModule[0].GB, t.RAMPlaetze);
    b.Warum = T("Ein einzelner Riegel betreibt den Speicher einkanalig (Single-Channel). Zwei gleiche Riegel sind in "
                "Spielen spürbar schneller, besonders mit der Grafik im Prozessor.",
                "A single module runs the memory in single-channel mode. Two identical modules are noticeably faster "
                "in games, especially with the graphics built into the processor.");
    b.Loesung = T("Beim nächsten Aufrüsten einen zweiten, gleichen Riegel dazustecken (Steckplätze laut Handbuch des "
                  "Mainboards).",
                  "At the next upgrade add a second, identical module (slots as the motherboard manual says).");
    aus.push_back(std::move(b));
  }
  return aus;
}

// Lists the sensors that report 85 °C or more. When the temperatures could not be read it stays
// silent, and pruefeTiefNichtLesbar names them as unchecked instead.
std::vector<Befund> pruefeTiefTemperatur(const Kontext& k) {
  if (!k.Tief || !k.Tief->TempLesbar) return {};
  std::vector<Eintrag> eintraege;
  // The range test below is negated as a whole, so a NaN reading is skipped as well. 84.9 is
  // passed over, 85.0 is listed. The entry shows the temperature as its text and the name of the
  // sensor as its hint.
  for (const auto& z : k.Tief->Temperaturen) {
    // 130 °C and more is no reading a working board gives.
    if (!(z.C >= 85 && z.C < 130)) continue;
    eintraege.push_back({.ID = "temp::" + z.Name, .Text = fmt::sprintf("%.0f °C", z.C), .Hinweis = z.Name});
  }
  if (eintraege.empty()) return {};
  Befund b = neu("tief_temperatur", analyse::bHardware(), "gelb");
  b.Titel = T("Hohe Temperatur im PC gemessen", "High temperature measured in the PC");
  b.Was = T("Das Mainboard meldet beim Prüfen diese Werte (Ruhezustand, ohne Spiel):",
            "The motherboard reports these values when checked (idle, no game):");
  b.Warum = T("Ab etwa 90 °C drosseln Prozessor und Grafikkarte ihre Leistung; das zeigt sich als Ruckeln, das erst "
              "nach einer Weile beginnt. Der Wert kommt vom Mainboard und stimmt nicht auf jedem PC.",
              "From about 90 °C the processor and graphics card throttle their performance, which shows as stutter "
              "that starts after a while. The value comes from the motherboard and is not reliable on every PC.");
  b.Loesung = T("Staub aus Lüftern und Kühlern entfernen und die Lüfter prüfen. Genau unter Last messen, etwa mit "
                "HWiNFO.",
                "Remove dust from fans and coolers and check the fans. Measure precisely under load, for example with "
                "HWiNFO.");
  b.Eintraege = std::move(eintraege);
  return {std::move(b)};
}

namespace {

// The driver classes judged here; graphics drivers have their own check.
struct TreiberKlasse {
  // Must be in capitals, because pruefeTiefTreiber brings the class of a driver to capitals before
  // it compares.
  std::string_view klasse;
  // Inclusive: a driver exactly this old is already listed.
  double grenze;  // months
  // The pair is handed to T when an entry is made, so the table can be constexpr and still follow
  // the chosen language.
  std::string_view de, en;
};
// The order of the rows is also the order in the finding: Alt keeps the row number and the sort
// goes by it first. The limits of 36 and 48 months are repeated as 3 and 4 years in the text of
// pruefeTiefTreiber, so a change here needs one there.
constexpr std::array<TreiberKlasse, 3> treiberKlassen{{
    {"NET", 36, "Netzwerk", "Network"},
    {"MEDIA", 36, "Audio", "Audio"},
    {"SYSTEM", 48, "Chipsatz", "Chipset"},
}};

// The newest driver of one class and vendor.
struct Alt {
  std::size_t klasse = 0;  // place in treiberKlassen
  // text holds class and vendor and later serves as sort key, as part of the ID and as start of
  // the entry's text; hin names version, date and name of the driver.
  std::string text, hin;
  // Age in months, compared twice: with other drivers of the same vendor to find the newest, then
  // with the limit of the class.
  double monate = 0;
};

}  // namespace

// Judges vendors, not single drivers. In a first pass the newest driver for each pair of class and
// vendor is found, in a second one the pairs whose newest driver has reached the limit. A vendor
// with network drivers of 50 and 10 months is therefore not listed: the 10 months count, and many
// PCs keep old drivers next to newer ones.
std::vector<Befund> pruefeTiefTreiber(const Kontext& k) {
  if (!k.Tief) return {};
  std::map<std::string, Alt> neueste;
  for (const auto& r : k.Tief->Treiber) {
    // The class is brought to capitals so that the spelling in the facts does not matter; the
    // table holds capitals.
    std::string klasse = gross(r.Klasse);
    auto z = std::find_if(treiberKlassen.begin(), treiberKlassen.end(),
                          [&](const TreiberKlasse& c) { return c.klasse == klasse; });
    if (z == treiberKlassen.end()) continue;
    double alter = alterMonate(r.Datum);
    // A date that cannot be read gives a negative age. It has to go before the comparison below,
    // where it would count as younger than all real ages and push the vendor's readable drivers
    // aside.
    if (alter < 0) continue;
    // The vendor is lowered for the key, so two spellings of one name share a place. The text
    // shown keeps the spelling of the driver that won.
    std::string schluessel = klasse + "|" + klein(r.Hersteller);
    auto da = neueste.find(schluessel);
    if (da != neueste.end() && !(alter < da->second.monate)) continue;  // on equal age the first one stays
    // Inserts the pair or replaces its record as a whole, so that version, date, name and age
    // belong to the same driver.
    neueste[schluessel] = Alt{
        .klasse = static_cast<std::size_t>(z - treiberKlassen.begin()),
        .text = fmt::sprintf("%s: %s", T(z->de, z->en), r.Hersteller),
        .hin = fmt::sprintf(T("neuester Treiber %s vom %s (%s)", "newest driver %s from %s (%s)"), r.Version, r.Datum,
                            r.Name),
        .monate = alter};
  }
  std::vector<Alt> alte;
  // Moves the records out of the map, which is not read again afterwards. The index klasse leads
  // back to the limit of the right row.
  for (auto& [s, a] : neueste)
    if (a.monate >= treiberKlassen[a.klasse].grenze) alte.push_back(std::move(a));
  // The map is ordered by its key and would put MEDIA before NET. Sorting by the row number
  // restores the order of the table, and within a class the entries go by their text.
  std::stable_sort(alte.begin(), alte.end(), [](const Alt& a, const Alt& b) {
    return a.klasse != b.klasse ? a.klasse < b.klasse : a.text < b.text;
  });
  if (alte.empty()) return {};
  Befund b = neu("tief_treiber", analyse::bHardware(), "info");
  b.Titel = mehrzahl(static_cast<long long>(alte.size()), T("1 Treiber ist mehrere Jahre alt", "1 driver is several years old"),
                     T("%d Treiber sind mehrere Jahre alt", "%d drivers are several years old"));
  b.Was = T("Bei diesen Herstellern ist selbst der neueste installierte Treiber alt (Netzwerk und Audio ab 3 Jahren, "
            "Chipsatz ab 4 Jahren):",
            "For these vendors even the newest installed driver is old (network and audio from 3 years, chipset "
            "from 4 years):");
  b.Warum = T("Alte Netzwerk- und Audiotreiber sind eine bekannte Ursache für Aussetzer und Knacksen, alte "
              "Chipsatztreiber für USB-Probleme. Ein alter Treiber muss aber kein Fehler sein: Viele Geräte bekommen "
              "einfach keine neuen mehr.",
              "Old network and audio drivers are a known cause of dropouts and crackling, old chipset drivers of USB "
              "problems. An old driver need not be a fault, though: many devices simply get no new ones.");
  b.Loesung = fmt::format(fmt::runtime(T("Auf der Support-Seite des Mainboard- oder PC-Herstellers nach neueren "
                                         "Chipsatz-, Netzwerk- und Audiotreibern suchen. {} installiert keine Treiber.",
                                         "Look for newer chipset, network and audio drivers on the support page of "
                                         "the motherboard or PC maker. {} installs no drivers.")),
                          name());
  // The age is shown in years, rounded by %.0f: 45 months are 3.75 years and appear as 4. The
  // limit was tested on the exact months before, so the rounding does not decide what is listed.
  for (const Alt& a : alte)
    b.Eintraege.push_back({.ID = "treiber::" + a.text,
                           .Text = fmt::sprintf(T("%s, %.0f Jahre alt", "%s, %.0f years old"), a.text, a.monate / 12),
                           .Hinweis = a.hin});
  return {std::move(b)};
}

// Reports when the newest installed update is two months old or more. An empty date means that
// nothing is known and gives no finding, since a missing date is no proof of missing updates.
std::vector<Befund> pruefeTiefUpdate(const Kontext& k) {
  if (!k.Tief || k.Tief->LetztesUpdate.empty()) return {};
  double alter = alterMonate(k.Tief->LetztesUpdate);
  if (alter < 2) return {};  // also -1: a date that does not parse
  Befund b = neu("tief_update", analyse::bWindows(), "gelb");
  // The age is rounded for the title, so 2.6 months are shown as 3; the exact date follows in the
  // text below.
  b.Titel = fmt::sprintf(T("Letztes Windows-Update vor %.0f Monaten", "Last Windows update %.0f months ago"), alter);
  b.Was = fmt::sprintf(T("Das jüngste installierte Update ist %s vom %s.", "The most recent installed update is %s from %s."),
                       k.Tief->LetztesUpdateKB, k.Tief->LetztesUpdate);
  b.Warum = T("Windows bekommt jeden Monat Sicherheits- und Fehlerkorrekturen. Ein älteres letztes Update heißt, dass "
              "Updates pausiert sind oder hängen – dann holt Windows viele auf einmal nach, oft im falschen Moment.",
              "Windows gets security fixes and corrections every month. An older last update means that updates are "
              "paused or stuck, and Windows then catches up on many at once, often at the wrong moment.");
  b.Loesung = T("In den Einstellungen unter Windows Update nach Updates suchen, alles installieren und neu starten – an "
                "einem Tag ohne Stream.",
                "In Settings → Windows Update check for updates, install everything and restart, on a day without a "
                "stream.");
  return {std::move(b)};
}

namespace {

// The events of one kind, all its records together.
struct Art {
  // Added up with plus, so it stops at the limit of the type and cannot wrap to a negative count
  // that would hide the finding.
  long long anzahl = 0;
  std::string letztes;  // "yyyy-MM-dd HH:mm": the greatest text is the newest time
};

// Builds the sentence with count and last time that four of the event findings share; the one for
// disk errors writes its own, as it joins two kinds. The 30 days are wording only: the records are
// not filtered by time here, so the span must match the one they were gathered for.
std::string ereignisWas(const Art& a) {
  return mehrzahl(a.anzahl, T("1 Eintrag", "1 entry"), T("%d Einträge", "%d entries")) +
         fmt::sprintf(T(" im Windows-Ereignisprotokoll der letzten 30 Tage, zuletzt am %s.",
                        " in the Windows event log of the last 30 days, most recently on %s."),
                      a.letztes);
}

// Turns the detail groups of one kind into entries, in the order of the records. A kind may be
// spread over several records, and all that match are taken. Groups without a text are left out,
// as the entry would have no hint to show.
std::vector<Eintrag> ereignisEintraege(const WinTief& t, std::string_view art) {
  std::vector<Eintrag> aus;
  // Runs on across all records and makes the ID unique even when an event number comes up again:
  // two groups with the number 17 become "whea-17-0" and "whea-17-1". Skipped groups do not use up
  // a number.
  long long n = 0;
  for (const auto& r : t.Ereignisse) {
    if (r.Art != art) continue;
    for (const auto& g : r.Details) {
      if (g.Text.empty()) continue;
      aus.push_back({.ID = fmt::format("{}-{}-{}", art, g.Id, n++),
                     .Text = fmt::sprintf(T("%d× Ereignis %d, zuletzt %s", "%d× event %d, last %s"), g.Anzahl, g.Id,
                                          g.Letztes),
                     .Hinweis = g.Text});
    }
  }
  return aus;
}

}  // namespace

// Works in two steps: first the records are added up by kind, then the kinds are judged in a fixed
// order, which is also the order of the findings. Without a readable log it stays silent, and
// pruefeTiefNichtLesbar reports the gap.
std::vector<Befund> pruefeTiefEreignisse(const Kontext& k) {
  if (!k.Tief || !k.Tief->EreignisseLesbar) return {};
  const WinTief& t = *k.Tief;
  // std::less<> lets find take a string_view directly; with the default order a std::string would
  // have to be built for the lookup.
  std::map<std::string, Art, std::less<>> arten;
  for (const auto& r : t.Ereignisse) {
    // The first record of a kind creates its place with count 0 and an empty time. An empty text
    // is smaller than any other, so the first real time replaces it in std::max.
    Art& a = arten[r.Art];
    a.anzahl = plus(a.anzahl, r.Anzahl);
    a.letztes = std::max(a.letztes, r.Letztes);
  }
  // Looks a kind up without creating it, unlike operator[]. A kind that did not occur comes back
  // with count 0, so the tests below need no separate case for it. The result is a copy, and the
  // map stays unchanged.
  auto art = [&](std::string_view name) {
    auto i = arten.find(name);
    return i == arten.end() ? Art{} : i->second;
  };
  std::vector<Befund> aus;

  if (Art a = art("whea"); a.anzahl > 0) {
    Befund b = neu("tief_whea", analyse::bHardware(), "rot");
    b.Titel = T("Windows hat Hardware-Fehler protokolliert (WHEA)", "Windows has logged hardware errors (WHEA)");
    b.Was = ereignisWas(a);
    b.Warum = T("WHEA-Einträge kommen direkt von Prozessor, Arbeitsspeicher oder PCIe-Geräten. Typische Ursachen sind "
                "zu scharfes Übertakten oder Speicherprofil, zu wenig Spannung, Hitze oder ein schwächelndes Netzteil. "
                "Sie zeigen sich als Abstürze und Bildfehler ohne Muster.",
                "WHEA entries come straight from the processor, memory or PCIe devices. Typical causes are too "
                "aggressive overclocking or memory profile, too little voltage, heat or a weakening power supply. They "
                "show as crashes and glitches without a pattern.");
    b.Loesung = T("Übertakten und Undervolting zurücknehmen, das Speicherprofil testweise ausschalten, Temperaturen "
                  "prüfen. Einzelheiten stehen in der Ereignisanzeige im Protokoll „System“, gefiltert nach der Quelle "
                  "„WHEA-Logger“.",
                  "Undo overclocking and undervolting, switch the memory profile off as a test, check temperatures. "
                  "Details are in the Event Viewer's “System” log, filtered by the source “WHEA-Logger”.");
    b.Eintraege = ereignisEintraege(t, "whea");
    aus.push_back(std::move(b));
  }

  // Both sources speak of the same trouble, so they share one finding: 2 entries from "disk" and 3
  // from "ntfs" are reported as 5. The time shown is the later of the two; if one kind is missing,
  // its empty time loses the comparison.
  Art disk = art("disk"), ntfs = art("ntfs");
  if (long long summe = plus(disk.anzahl, ntfs.anzahl); summe > 0) {
    Befund b = neu("tief_datentraegerfehler", analyse::bHardware(), "rot");
    b.Titel = T("Windows hat Datenträgerfehler protokolliert", "Windows has logged disk errors");
    b.Was = fmt::sprintf(T("%d Einträge von „disk“ oder „Ntfs“ in den letzten 30 Tagen, zuletzt am %s.",
                           "%d entries from “disk” or “Ntfs” in the last 30 days, most recently on %s."),
                         summe, std::max(disk.letztes, ntfs.letztes));
    b.Warum = T("Das sind defekte Blöcke, Zeitüberschreitungen oder ein beschädigtes Dateisystem, verursacht von einem "
                "sterbenden Laufwerk, einem schlechten Kabel oder einem wackligen USB-Anschluss. Aufnahmen auf diesem "
                "Laufwerk können abbrechen oder beschädigt sein.",
                "These are bad blocks, timeouts or a damaged file system, caused by a dying drive, a bad cable or a "
                "flaky USB port. Recordings on that drive can stop or be corrupt.");
    b.Loesung = T("Daten sichern. In der Ereignisanzeige (System, Quelle „disk“) das betroffene Laufwerk finden, das "
                  "Kabel tauschen, externe Laufwerke an einem anderen Anschluss betreiben und das Laufwerk mit dem "
                  "Programm seines Herstellers prüfen.",
                  "Back up your data. Find the drive in the Event Viewer (System, source “disk”), swap the cable, use "
                  "another port for external drives and check the drive with its maker's tool.");
    aus.push_back(std::move(b));
  }

  if (Art a = art("kernelpower"); a.anzahl > 0) {
    // From three hard shutdowns on the finding is red, below that yellow: a single one may be a
    // power cut or a held button, while a series points to the hardware.
    Befund b = neu("tief_kernelpower", analyse::bHardware(), a.anzahl >= 3 ? "rot" : "gelb");
    b.Titel = mehrzahl(a.anzahl,
                       T("Der PC ist 1-mal hart ausgegangen (Kernel-Power 41)", "The PC went off hard once (Kernel-Power 41)"),
                       T("Der PC ist %d-mal hart ausgegangen (Kernel-Power 41)",
                         "The PC went off hard %d times (Kernel-Power 41)"));
    b.Was = ereignisWas(a);
    b.Warum = T("Kernel-Power 41 heißt: Windows wurde nicht sauber beendet (Absturz oder Einfrieren, Stromausfall, "
                "Ein/Aus-Taste gehalten). Häufen sich die Einträge, ohne dass der PC von Hand hart ausgeschaltet wurde, "
                "sind Netzteil, Übertakten oder Hitze die üblichen Verdächtigen.",
                "Kernel-Power 41 means Windows was not shut down cleanly (crash or freeze, power loss, power button "
                "held). When entries pile up without the PC being switched off hard by hand, the power supply, "
                "overclocking or heat are the usual suspects.");
    b.Loesung = T("Wenn der PC nicht von Hand hart ausgeschaltet wurde: Übertakten zurücknehmen, Temperaturen unter "
                  "Last prüfen, Stromkabel und Steckdosenleiste prüfen. Bei Abstürzen unter Last an das Netzteil "
                  "denken.",
                  "Unless the PC was switched off hard by hand: undo overclocking, check temperatures under load, "
                  "check power cables and the power strip. With crashes under load, think of the power supply.");
    b.Eintraege = ereignisEintraege(t, "kernelpower");
    aus.push_back(std::move(b));
  }

  if (Art a = art("bluescreen"); a.anzahl > 0) {
    Befund b = neu("tief_bluescreen", analyse::bWindows(), "gelb");
    b.Titel = mehrzahl(a.anzahl, T("1 Bluescreen in den letzten 30 Tagen", "1 blue screen in the last 30 days"),
                       T("%d Bluescreens in den letzten 30 Tagen", "%d blue screens in the last 30 days"));
    b.Was = ereignisWas(a);
    b.Warum = T("Ein Bluescreen ist ein Absturz im Kern von Windows, fast immer verursacht von einem Treiber oder "
                "defekter Hardware. Der Eintrag enthält einen Fehlercode.",
                "A blue screen is a crash in the core of Windows, almost always caused by a driver or faulty "
                "hardware. The entry carries an error code.");
    b.Loesung = T("In der Ereignisanzeige das Protokoll „System“ nach der Ereignis-ID 1001 filtern, den Fehlercode "
                  "nachschlagen und Grafik- und Chipsatztreiber aktualisieren.",
                  "In the Event Viewer filter the “System” log by event ID 1001, look up the error code and update "
                  "graphics and chipset drivers.");
    aus.push_back(std::move(b));
  }

  if (Art a = art("gpu"); a.anzahl > 0) {
    Befund b = neu("tief_gpu_reset", analyse::bHardware(), "gelb");
    b.Titel = mehrzahl(a.anzahl, T("Der Grafiktreiber ist 1-mal abgestürzt", "The graphics driver crashed once"),
                       T("Der Grafiktreiber ist %d-mal abgestürzt", "The graphics driver crashed %d times"));
    b.Was = ereignisWas(a);
    b.Warum = T("Windows hat den Grafiktreiber neu gestartet, weil er nicht mehr antwortete. In OBS friert dann das "
                "Bild ein, der Encoder bricht ab, und oft stürzt OBS mit ab.",
                "Windows restarted the graphics driver because it stopped responding. In OBS the picture then "
                "freezes, the encoder aborts, and OBS often crashes too.");
    b.Loesung = T("Den Grafiktreiber sauber neu installieren (im Installationsprogramm die saubere Installation "
                  "wählen), Übertakten der Grafikkarte zurücknehmen, die Temperatur prüfen.",
                  "Reinstall the graphics driver cleanly (choose the installer's clean installation), undo "
                  "graphics-card overclocking, check the temperature.");
    aus.push_back(std::move(b));
  }
  return aus;
}

// ---------------------------------------------------------------------------
// Network, services, tasks, antivirus, timers, display and unreadable facts

std::vector<Befund> pruefeTiefNetz(const Kontext& k) {
  // Judges name resolution first and then each ping target. At most one finding comes from DNS and
  // at most one from each target.
  if (!k.Tief) return {};
  const WinTief& t = *k.Tief;
  std::vector<Befund> aus;
  const std::string host(tiefTestHost);
  // Joined once for both DNS findings. With no server known the text is empty.
  const std::string server = verbinde(t.DNS, ", ");
  // DNSOk has three states. Not set or true, together with a time of 300 ms or more, means slow;
  // false means failed. A failed query that also carries a time goes to the second branch, so a
  // timeout is not reported as mere slowness. With DNSOk not set and no time there is no finding.
  if ((!t.DNSOk || *t.DNSOk) && t.DNSMs && *t.DNSMs >= 300) {
    Befund b = neu("tief_dns", analyse::bNetz(), "info");
    b.Titel = fmt::sprintf(T("Namensauflösung (DNS) ist langsam: %d ms", "Name resolution (DNS) is slow: %d ms"), *t.DNSMs);
    // The host becomes part of the printf pattern itself, in front of the %d and %s that are
    // filled in, so it must not contain a percent sign. The server list goes in as an argument and
    // may hold any characters.
    b.Was = fmt::sprintf(T("Die Anfrage nach „" + host + "“ brauchte %d ms. Eingetragene DNS-Server: %s. Einzelmessung.",
                           "The query for “" + host + "” took %d ms. Configured DNS servers: %s. Single measurement."),
                         *t.DNSMs, server);
    b.Warum = T("Ein langsamer DNS bremst jeden neuen Verbindungsaufbau, nicht aber den laufenden Stream.",
                "Slow DNS slows down every new connection, but not the running stream.");
    b.Loesung = T("Nochmal prüfen. Bleibt es langsam, im Router einen anderen DNS-Server eintragen.",
                  "Check again. If it stays slow, set another DNS server in the router.");
    aus.push_back(std::move(b));
  } else if (t.DNSOk && !*t.DNSOk) {
    // Uses the same ID as the slow case. That causes no clash, because the two are branches of one
    // if and cannot both be added.
    Befund b = neu("tief_dns", analyse::bNetz(), "gelb");
    b.Titel = T("Namensauflösung (DNS) hat nicht geantwortet", "Name resolution (DNS) did not answer");
    b.Was = fmt::sprintf(T("Die Anfrage nach „" + host + "“ schlug fehl. Eingetragene DNS-Server: %s.",
                           "The query for “" + host + "” failed. Configured DNS servers: %s."),
                         server);
    b.Warum = T("Ohne DNS findet der PC keine Server. Hängt der DNS-Server nur zeitweise, verbinden sich Stream, Chat "
                "und Alerts spät oder gar nicht.",
                "Without DNS the PC finds no servers. When the DNS server only hangs at times, stream, chat and alerts "
                "connect late or not at all.");
    b.Loesung = T("Router neu starten. Bleibt es, im Router oder im Netzwerkadapter einen anderen DNS-Server eintragen.",
                  "Restart the router. If it persists, set another DNS server in the router or the network adapter.");
    aus.push_back(std::move(b));
  }

  for (const auto& p : t.Pings) {
    // A target that answered nothing is unreadable, not lossy.
    if (p.Gesendet <= 0 || p.Angekommen <= 0) continue;
    // If more answers than packets were counted, the difference is negative. The test for a loss
    // above 0 then fails, and the target counts as one without loss.
    long long verloren = p.Gesendet - p.Angekommen;  // both above 0: no overflow
    // Both counts become double before the division; as whole numbers the quotient would be 0 for
    // any partial loss. With 20 sent, 19 answers give 5 % and a yellow finding, 18 answers give 10
    // % and a red one.
    double verlust = static_cast<double>(verloren) / static_cast<double>(p.Gesendet) * 100;
    bool router = p.Art == "router";
    // Loss takes precedence over slowness: a router that loses packets gets only the loss finding,
    // even when its answers are slow as well. Slow answers from other targets are not reported at
    // all, since a long way to them is normal.
    if (verlust > 0) {
      // The kind of target is part of the ID, so loss to the router and loss to the internet are
      // separate findings.
      Befund b = neu("tief_paketverlust_" + p.Art, analyse::bNetz(), verlust >= 10 ? "rot" : "gelb");
      b.Titel = router ? fmt::sprintf(T("Paketverlust schon bis zum Router: %.0f %%", "Packet loss already up to the router: %.0f%%"), verlust)
                       : fmt::sprintf(T("Paketverlust zum Internet: %.0f %%", "Packet loss to the internet: %.0f%%"), verlust);
      b.Was = fmt::sprintf(T("%d von %d Testpaketen an %s kamen nicht zurück. Kurzmessung über etwa 3 Sekunden.",
                             "%d of %d test packets to %s did not come back. Short measurement over about 3 seconds."),
                           verloren, p.Gesendet, p.Ziel);
      b.Warum = T("Verlorene Pakete muss der Stream erneut senden. Wird die Zeit knapp, verwirft OBS Bilder – die "
                  "Zuschauer sehen Ruckler oder stehende Bilder.",
                  "The stream has to resend lost packets. When time runs short, OBS drops frames, which viewers see as "
                  "stutter or frozen pictures.");
      // Added for the router alone: when packets are lost on the way to it, the line of the
      // provider is not involved yet. The advice below splits the same way, into cables at home
      // and a check by the provider.
      if (router)
        b.Warum += " " + T("Der Verlust entsteht schon im eigenen Heimnetz (WLAN, Kabel, Switch oder Powerline).",
                           "The loss already occurs in your own home network (Wi-Fi, cable, switch or powerline).");
      b.Loesung = router ? T("Netzwerkkabel statt WLAN benutzen, Kabel und Stecker prüfen, einen anderen "
                             "Router-Anschluss probieren.",
                             "Use a network cable instead of Wi-Fi, check cable and plugs, try another router port.")
                         : T("Nochmal messen. Bleibt es, den Router neu starten und beim Anbieter die Leitung prüfen "
                             "lassen.",
                             "Measure again. If it persists, restart the router and have the provider check the line.");
      aus.push_back(std::move(b));
    } else if (router && p.MittelMs >= 10) {
      Befund b = neu("tief_router_langsam", analyse::bNetz(), "info");
      b.Titel = fmt::sprintf(T("Der eigene Router antwortet langsam: %s ms", "Your own router answers slowly: %s ms"),
                             fmt::sprintf("%.0f", p.MittelMs));
      // The average is turned into text with one decimal first and then passes through dezimal,
      // hence %s and not a number format. 12.34 enters dezimal as "12.3", while the title shows
      // just "12".
      b.Was = fmt::sprintf(T("Mittel %s ms, höchstens %d ms bis %s. Per Kabel sind 1 bis 2 ms üblich.",
                             "Average %s ms, at most %d ms to %s. By cable 1 to 2 ms is usual."),
                           dezimal(fmt::sprintf("%.1f", p.MittelMs)), p.MaxMs, p.Ziel);
      b.Warum = T("Lange oder schwankende Antwortzeiten im Heimnetz deuten auf WLAN, Powerline oder einen ausgelasteten "
                  "Router.",
                  "Long or fluctuating response times in the home network point to Wi-Fi, powerline or a busy router.");
      b.Loesung = T("Wenn möglich ein Netzwerkkabel bis zum Router legen.", "If possible run a network cable to the router.");
      aus.push_back(std::move(b));
    }
  }
  return aus;
}

// A plain count: 11 services give no finding, from 12 on all of them are listed. Nothing is
// filtered here, yet the text says that they do not belong to Windows, so k.Tief->Dienste must
// hold only services of other makers.
std::vector<Befund> pruefeTiefDienste(const Kontext& k) {
  if (!k.Tief || k.Tief->Dienste.size() < 12) return {};
  Befund b = neu("tief_dienste", analyse::bWindows(), "info");
  // fmt::sprintf goes by the type of the argument, so %d prints a size_t in full; the printf of
  // the C library would need %zu here.
  b.Titel = fmt::sprintf(T("%d Hintergrunddienste von Programmen laufen", "%d background services from programs are running"),
                         k.Tief->Dienste.size());
  b.Was = T("Diese laufenden Dienste gehören nicht zu Windows selbst:",
            "These running services do not belong to Windows itself:");
  b.Warum = T("Dienste laufen ständig, auch wenn ihr Programm geschlossen ist (Updater, Launcher, RGB- und "
              "Mainboard-Tools). Jeder kostet wenig, zusammen verursachen sie kurze Lastspitzen; am häufigsten fallen "
              "RGB- und Mainboard-Tools auf.",
              "Services run all the time, even when their program is closed (updaters, launchers, RGB and "
              "motherboard tools). Each costs little, together they cause short load spikes; RGB and motherboard "
              "tools stand out most often.");
  b.Loesung = fmt::format(fmt::runtime(T("Nicht mehr gebrauchte Programme in den Einstellungen unter Apps "
                                         "deinstallieren. {} fasst Dienste nicht an.",
                                         "Uninstall programs you no longer need under Settings → Apps. {} does not "
                                         "touch services.")),
                          name());
  for (const auto& d : k.Tief->Dienste) b.Eintraege.push_back({.ID = "dienst::" + d.Name, .Text = d.Anzeige, .Hinweis = d.Pfad});
  return {std::move(b)};
}

// Picks out the tasks that start with the system or at sign-in and reports them when there are at
// least five. Tasks with other triggers do not count: of 20 tasks with 4 at sign-in, nothing is
// reported. As with the services, the list must already be free of Windows' own tasks, because the
// text says so.
std::vector<Befund> pruefeTiefAufgaben(const Kontext& k) {
  if (!k.Tief) return {};
  std::vector<Eintrag> eintraege;
  for (const auto& a : k.Tief->Aufgaben) {
    std::string ausloser = klein(a.Ausloser);
    // A search for part of the text, so the bare word matches as well as a longer trigger name
    // such as "LogonTrigger", and also a list of several triggers in which one fits. The task's
    // folder goes into the ID with its name, since two folders may hold tasks of the same name.
    if (enthaelt(ausloser, "logon") || enthaelt(ausloser, "boot"))
      eintraege.push_back({.ID = "aufgabe::" + a.Pfad + a.Name, .Text = a.Name, .Hinweis = a.Pfad});
  }
  if (eintraege.size() < 5) return {};
  Befund b = neu("tief_aufgaben", analyse::bWindows(), "info");
  b.Titel = fmt::sprintf(T("%d geplante Aufgaben starten Programme beim Anmelden", "%d scheduled tasks start programs at sign-in"),
                         eintraege.size());
  b.Was = T("Diese Aufgaben der Aufgabenplanung laufen beim Start oder Anmelden und gehören nicht zu Windows:",
            "These Task Scheduler tasks run at startup or sign-in and do not belong to Windows:");
  b.Warum = T("Das ist die zweite Autostart-Liste, die der Task-Manager nicht zeigt. Updater und kleine Hilfsprogramme "
              "tragen sich gern hier ein und laufen dann unbemerkt.",
              "This is the second startup list, which Task Manager does not show. Updaters and small tool programs "
              "like to register here and then run unnoticed.");
  b.Loesung = T("Über Start die Aufgabenplanung öffnen und nachsehen. Das Programm, zu dem eine Aufgabe gehört, "
                "deinstallieren, wenn es nicht gebraucht wird.",
                "Open Task Scheduler from Start and have a look. Uninstall the program a task belongs to when it is "
                "not needed.");
  b.Eintraege = std::move(eintraege);
  return {std::move(b)};
}

// Another virus scanner changes what the rest means, so it is judged first and ends the check.
// Only without one are Defender's real-time protection and its scan time looked at, and these two
// can both be reported.
std::vector<Befund> pruefeTiefDefender(const Kontext& k) {
  if (!k.Tief) return {};
  const WinTief& t = *k.Tief;
  std::vector<std::string> andere;
  for (const auto& v : t.Virenscanner) {
    // The lowered copy serves the comparison alone; the list keeps the name as it was reported. A
    // scanner with "defender" or "microsoft" in its name counts as the one of Windows.
    std::string n = klein(v);
    if (!enthaelt(n, "defender") && !enthaelt(n, "microsoft")) andere.push_back(v);
  }
  std::vector<Befund> aus;
  if (!andere.empty()) {
    Befund b = neu("tief_virenscanner", analyse::bWindows(), "info");
    b.Titel = T("Ein anderer Virenscanner als der von Windows ist aktiv", "A virus scanner other than the Windows one is active");
    b.Was = fmt::sprintf(T("Gefunden: %s.", "Found: %s."), verbinde(andere, ", "));
    b.Warum = T("Solche Virenscanner greifen tief in Netzwerk- und Dateizugriffe ein; manche prüfen auch den "
                "Streamverkehr und jede geschriebene Aufnahme, was Aussetzer bringen kann. Viele laufen unauffällig, "
                "sind bei Problemen aber ein Verdächtiger.",
                "Such scanners hook deep into network and file access; some also inspect stream traffic and every "
                "written recording, which can bring dropouts. Many run unobtrusively but are a suspect when problems "
                "occur.");
    b.Loesung = T("In diesem Virenscanner OBS und den Aufnahmeordner als Ausnahmen eintragen und, falls vorhanden, "
                  "seinen Spielemodus einschalten.",
                  "Add OBS and the recording folder as exclusions in that scanner and switch on its gaming mode if it "
                  "has one.");
    aus.push_back(std::move(b));
    return aus;  // the scanner's own settings count, not Defender's
  }
  // All three conditions are needed: a value that is not set means unknown and must not be
  // reported as switched off. The text may say that no other scanner is reported because the
  // branch above has already returned in that case.
  if (t.DefenderLesbar && t.Echtzeit && !*t.Echtzeit) {
    Befund b = neu("tief_echtzeitschutz", analyse::bWindows(), "gelb");
    b.Titel = T("Der Echtzeitschutz von Windows ist aus", "Windows real-time protection is off");
    b.Was = T("Microsoft Defender prüft gerade keine Dateien beim Öffnen, und es ist kein anderer Virenscanner gemeldet.",
              "Microsoft Defender is currently not checking files when opened, and no other virus scanner is reported.");
    b.Warum = T("Ohne Echtzeitschutz läuft Schadsoftware ungeprüft. Wer Plugins, Overlays und Programme herunterlädt, "
                "sollte ihn eingeschaltet lassen.",
                "Without real-time protection malware runs unchecked. Whoever downloads plugins, overlays and "
                "programs should leave it on.");
    b.Loesung = T("In „Windows-Sicherheit“ unter Viren- & Bedrohungsschutz → Einstellungen verwalten den "
                  "Echtzeitschutz einschalten.",
                  "In Windows Security under Virus & threat protection → Manage settings, switch real-time protection "
                  "on.");
    aus.push_back(std::move(b));
  }
  // Hours 18 to 23 are the minutes 1080 to 1439; any other value, also one
  // no clock has, is outside.
  if (t.ScanTag && *t.ScanTag != 8 && t.ScanMinute && *t.ScanMinute >= 18 * 60 && *t.ScanMinute < 24 * 60) {
    // Minutes since midnight: 1170 gives 1170 / 60 = 19 and 1170 % 60 = 30, so 19:30. %02d keeps
    // the leading zero, so 1085 is shown as 18:05.
    long long m = *t.ScanMinute;
    Befund b = neu("tief_scanzeit", analyse::bWindows(), "info");
    b.Titel = fmt::sprintf(T("Der geplante Virenscan läuft abends um %02d:%02d Uhr",
                             "The scheduled virus scan runs in the evening at %02d:%02d"),
                           m / 60, m % 60);
    b.Was = T("Microsoft Defender hat einen festen Scan-Zeitpunkt, der in die übliche Streamzeit fällt.",
              "Microsoft Defender has a fixed scan time that falls into the usual streaming time.");
    b.Warum = T("Ein vollständiger Scan liest die Laufwerke stark und braucht Prozessorzeit – mitten im Stream kostet "
                "das Leistung.",
                "A full scan reads the drives heavily and needs processor time, which costs performance in the middle "
                "of a stream.");
    b.Loesung = T("In der Aufgabenplanung unter Microsoft → Windows → Windows Defender die Aufgabe „Windows Defender "
                  "Scheduled Scan“ auf den Vormittag legen.",
                  "In Task Scheduler under Microsoft → Windows → Windows Defender, move the task “Windows Defender "
                  "Scheduled Scan” to the morning.");
    aus.push_back(std::move(b));
  }
  return aus;
}

// Decides whether the text is a real listing of the boot options, by a word that belongs to it in
// English or German. An empty text or an error message holds neither. pruefeTiefZeitgeber judges
// only when this is true, and pruefeTiefNichtLesbar reports the area when it is false, so both
// must use the same test.
bool bcdLesbar(std::string_view bcd) {
  std::string t = klein(bcd);
  return enthaelt(t, "identifier") || enthaelt(t, "bezeichner");
}

// Tells whether a boot option is switched on. The text is split into words at blanks and line
// breaks, and the word right behind the option decides. Whole words are compared, so a longer name
// that merely contains the option does not count. The option must be given in lower case, as only
// the text is lowered.
bool bcdAn(std::string_view bcd, std::string_view option) {
  std::string t = klein(bcd);
  // The fields are views into t and valid only as long as t lives unchanged, that is until the
  // function returns.
  std::vector<std::string_view> felder;
  std::string_view rest = t;
  while (!rest.empty()) {
    std::size_t a = 0;
    while (a < rest.size() && istLeer(rest[a])) ++a;
    std::size_t e = a;
    while (e < rest.size() && !istLeer(rest[e])) ++e;
    // Blanks at the end of the text leave a and e equal; then there is no word to add.
    // remove_prefix still takes them away, so rest becomes empty and the loop ends.
    if (e > a) felder.push_back(rest.substr(a, e - a));
    rest.remove_prefix(e);
  }
  // i + 1 on the left side instead of size() - 1 on the right, which would wrap to a huge number
  // for an empty list. It also keeps felder[i + 1] valid: an option that is the last word has no
  // value and gives false.
  for (std::size_t i = 0; i + 1 < felder.size(); ++i)
    if (felder[i] == option) return felder[i + 1] == "yes" || felder[i + 1] == "ja";
  return false;
}

// Looks for two boot options that slow down or alter the timers. They are independent and may both
// be reported; an option that is absent or set to no gives nothing. A text that is no listing ends
// the check at once.
std::vector<Befund> pruefeTiefZeitgeber(const Kontext& k) {
  if (!k.Tief || !bcdLesbar(k.Tief->BCDRoh)) return {};
  std::vector<Befund> aus;
  if (bcdAn(k.Tief->BCDRoh, "useplatformclock")) {
    Befund b = neu("tief_hpet", analyse::bWindows(), "gelb");
    b.Titel = T("Windows ist auf den langsamen Zeitgeber HPET gezwungen", "Windows is forced onto the slow HPET timer");
    b.Was = T("In den Startoptionen steht „useplatformclock Yes“.", "The boot options contain “useplatformclock Yes”.");
    b.Warum = T("Die Einstellung stammt meist aus alten Tuning-Anleitungen und macht auf aktuellen PCs jede "
                "Zeitabfrage langsamer; das zeigt sich als gleichmäßiges Mikroruckeln in Spielen.",
                "The setting usually comes from old tweaking guides and on current PCs makes every time query slower, "
                "which shows as steady micro-stutter in games.");
    b.Loesung = fmt::format(fmt::runtime(T("In einer Eingabeaufforderung als Administrator „bcdedit /deletevalue "
                                           "useplatformclock“ ausführen und neu starten. {} ändert Startoptionen nicht "
                                           "selbst.",
                                           "In a command prompt as administrator run “bcdedit /deletevalue "
                                           "useplatformclock” and restart. {} does not change boot options itself.")),
                            name());
    aus.push_back(std::move(b));
  }
  if (bcdAn(k.Tief->BCDRoh, "disabledynamictick")) {
    Befund b = neu("tief_dynamictick", analyse::bWindows(), "info");
    b.Titel = T("Startoption „disabledynamictick“ ist gesetzt", "Boot option “disabledynamictick” is set");
    b.Was = T("In den Startoptionen steht „disabledynamictick Yes“. Windows setzt das nicht von selbst.",
              "The boot options contain “disabledynamictick Yes”. Windows does not set this by itself.");
    b.Warum = T("Auch das stammt aus Tuning-Anleitungen. Ein Nutzen ist nicht belegt, der Stromverbrauch im Leerlauf "
                "steigt.",
                "This too comes from tweaking guides. A benefit is not proven, and idle power draw goes up.");
    b.Loesung = T("Zurück zum Standard: in einer Eingabeaufforderung als Administrator „bcdedit /deletevalue "
                  "disabledynamictick“ ausführen und neu starten.",
                  "Back to the default: in a command prompt as administrator run “bcdedit /deletevalue "
                  "disabledynamictick” and restart.");
    aus.push_back(std::move(b));
  }
  return aus;
}

// Tells whether a switch in the DirectX settings text has the value 1. Blanks and case are removed
// first: for "AutoHDREnable = 1;VRROptimizeEnable = 0;" the answer is true for the first key and
// false for the second. Unlike in bcdAn the key is lowered here, so callers can write it as
// Windows does.
bool dxAn(std::string_view dx, std::string_view schluessel) {
  return enthaelt(klein(ohneLeer(dx)), klein(schluessel) + "=1");
}

// Auto HDR alone decides about the finding. An empty text means no such setting was found and
// gives none.
std::vector<Befund> pruefeTiefAnzeige(const Kontext& k) {
  if (!k.Tief || k.Tief->DXEinstellung.empty() || !dxAn(k.Tief->DXEinstellung, "AutoHDREnable")) return {};
  Befund b = neu("tief_autohdr", analyse::bWindows(), "info");
  b.Titel = T("Auto-HDR ist in Windows eingeschaltet", "Auto HDR is turned on in Windows");
  b.Was = T("In den Grafikeinstellungen von Windows ist „Auto-HDR“ an.", "In the Windows graphics settings “Auto HDR” is on.");
  // Only an addition to the Auto HDR finding; a variable refresh rate without Auto HDR is not
  // reported.
  if (dxAn(k.Tief->DXEinstellung, "VRROptimizeEnable"))
    b.Was += " " + T("Außerdem ist „Variable Aktualisierungsrate“ für Fensterspiele eingeschaltet.",
                     "In addition “Variable refresh rate” for windowed games is turned on.");
  b.Warum = T("Mit HDR nimmt OBS Spiele je nach Aufnahmeart mit blassen oder überstrahlten Farben auf, wenn OBS selbst "
              "nicht auf HDR eingerichtet ist. Ob HDR am Bildschirm an ist, gibt Windows hier nicht heraus.",
              "With HDR, OBS captures games with washed-out or blown-out colours, depending on the capture method, "
              "when OBS itself is not set up for HDR. Windows does not hand out here whether HDR is on at the display.");
  b.Loesung = T("Sehen die Farben im Stream falsch aus, in den Anzeigeeinstellungen HDR prüfen oder Auto-HDR in den "
                "Standard-Grafikeinstellungen ausschalten.",
                "When the colours in the stream look wrong, check HDR in the display settings or switch Auto HDR off "
                "in the default graphics settings.");
  return {std::move(b)};
}

// The counterpart to the guards in the other checks: where they return nothing because a fact is
// missing, this one lists the area. The result is one finding of level "info" with an entry for
// each gap, or none when all could be read. A new check that stays silent on unreadable facts
// needs an entry here.
std::vector<Befund> pruefeTiefNichtLesbar(const Kontext& k) {
  if (!k.Tief) return {};
  const WinTief& t = *k.Tief;
  std::vector<Eintrag> eintraege;
  // Adds one entry. The word becomes part of the ID and does not depend on the language, unlike
  // the text shown.
  auto bereich = [&](std::string_view wort, std::string_view de, std::string_view en) {
    eintraege.push_back({.ID = "nichtlesbar::" + std::string(wort), .Text = T(de, en)});
  };
  // pruefeTiefSmart does not look at this flag; it judges whatever readings are present. Both can
  // therefore speak up, one on the drives it could judge and this one on the missing values.
  if (!t.SmartLesbar)
    bereich("smart", "SMART-Werte der Laufwerke (Temperatur, Verschleiß, Fehlerzähler)",
            "SMART values of the drives (temperature, wear, error counters)");
  if (!t.TempLesbar) bereich("temp", "Temperaturen vom Mainboard", "Temperatures from the motherboard");
  if (!t.EreignisseLesbar)
    bereich("ereignisse", "Windows-Ereignisprotokoll (Hardware-Fehler, harte Abschaltungen, Datenträgerfehler)",
            "Windows event log (hardware errors, hard shutdowns, disk errors)");
  if (!bcdLesbar(t.BCDRoh)) bereich("bcd", "Startoptionen (Zeitgeber)", "Boot options (timers)");
  // Listed only when no scanner at all is known. As soon as one is reported, there is something to
  // say about virus protection, and the state of Defender is not named as a gap.
  if (!t.DefenderLesbar && t.Virenscanner.empty())
    bereich("defender", "Zustand des Virenschutzes", "State of virus protection");
  // These are the targets that pruefeTiefNetz skips because nothing came back: some answer no
  // ping, so this is no proof of loss. Packets must have been sent, otherwise nothing was
  // measured. A silent router is not listed.
  for (const auto& p : t.Pings)
    if (p.Art == "internet" && p.Gesendet > 0 && p.Angekommen == 0)
      bereich("ping", "Paketverlust zum Internet (das Testziel antwortet nicht auf Ping)",
              "Packet loss to the internet (the test target does not answer ping)");
  if (eintraege.empty()) return {};
  Befund b = neu("tief_nicht_lesbar", analyse::bWindows(), "info");
  b.Titel = mehrzahl(static_cast<long long>(eintraege.size()), T("1 Bereich konnte nicht geprüft werden", "1 area could not be checked"),
                     T("%d Bereiche konnten nicht geprüft werden", "%d areas could not be checked"));
  b.Was = T("Diese Werte hat Windows nicht herausgegeben. Sie sind damit ungeprüft, nicht in Ordnung:",
            "Windows did not hand out these values. They are therefore unchecked, not fine:");
  b.Warum = T("Manche Messwerte gibt Windows nur mit Administratorrechten heraus, und nicht jedes Mainboard liefert die "
              "übrigen.",
              "Windows hands out some readings only with administrator rights, and not every motherboard supplies the "
              "others.");
  b.Loesung = T("Windows Quorva mit Rechtsklick → „Als Administrator ausführen“ starten, dann kann es sie lesen.",
                "Start Windows Quorva with a right-click → “Run as administrator”, then it can read them.");
  b.Eintraege = std::move(eintraege);
  return {std::move(b)};
}

}  // namespace quorva::windows
