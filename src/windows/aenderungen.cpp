/*
 * Carries out planned Windows changes as PowerShell runs and keeps the journal from which they can
 * be undone. WinRepariere plans the steps and passes each to winFuehreAus, which checks the
 * journal, writes the backups, calls the replaceable runner winLaufe and then appends the entry.
 * The runner wraps the script with winHuelle, and winDeuteStatus turns the status text that
 * wrapper leaves into success or an error. WinRueckgaengig takes the same runner with a script
 * derived from the journal entry. The order backup, run, journal matters: a failure before the run
 * changes nothing, and one after it is reported as changed.
 */
#include "windows/aenderungen.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <numeric>

#include "analyse/befund.h"
#include "analyse/kontext.h"
#include "analyse/log.h"
#include "basis/json_leser.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "plattform/dateien.h"
#include "plattform/kommandozeile.h"
#include "plattform/ordner.h"
#include "windows/planung.h"

namespace quorva::windows {

namespace fs = std::filesystem;

WinLaeufer winLaufe = winLaufeEcht;
// Both limits should be whole minutes: winDeuteStatus names them as count() / 60000, so 120000 ms
// reads as 2, while 90 seconds would be told as 1.
std::chrono::milliseconds winZeitlimit = std::chrono::minutes(2);
std::chrono::milliseconds winZeitlimitErhoeht = std::chrono::minutes(10);
std::function<bool()> winIstAdmin = plattform::istAdmin;

namespace {

// Windows PowerShell takes a script or text file without this mark for the local code page, which
// would garble umlauts in paths and messages. Its own UTF8 output starts with the mark too, hence
// ohneBom.
constexpr std::string_view bom = "\xEF\xBB\xBF";
// A status file holds "OK" or one error message: more is not read. What a
// script or PowerShell says is shown in one result line, so it is cut.
constexpr std::size_t statusHoechstens = 64 * 1024;
// Counted in bytes, not characters. The " …" that kappe appends comes on top, so a cut message can
// have up to 2004 bytes.
constexpr std::size_t meldungHoechstens = 2000;

// At most `max` bytes, cut at a character boundary, " …" where cut.
std::string kappe(std::string text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[n] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut would
  // split a character, so it moves back: "abcä" has 5 bytes, with max 4 the cut goes from 4 to 3
  // and gives "abc …".
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text + " …";
}

std::string hierNichtMoeglich() {
  return T("Windows-Änderungen sind hier nicht möglich (kein Windows), es wurde nichts geändert.",
           "Windows changes are not possible here (not Windows), nothing was changed.");
}

// Local time without colons, so that it can stand in a Windows file name. It is not unique: two
// changes in one second, or the hour repeated when summer time ends, give the same text.
std::string stempel(std::chrono::system_clock::time_point zeit) { return ortsZeit(zeit, "%Y-%m-%d_%H-%M-%S"); }

// A number of 0 is an old value and is written; only an absent one is left out. Empty text is left
// out as well and reads back as empty.
Json altJson(const WinAlt& a) {
  Json o = Json::objekt();
  if (a.Zahl) o.setze("zahl", *a.Zahl);
  if (a.Zahl2) o.setze("zahl2", *a.Zahl2);
  if (!a.Text.empty()) o.setze("text", a.Text);
  return o;
}

// A missing field leaves `aus` as it was and is no error, which an entry not yet undone relies on
// for "zurueck". A field that is there but holds no valid RFC 3339 time clears l.ok, and that
// rejects the whole entry.
void zeit(JsonLeser& l, const Json& o, std::string_view k, std::optional<std::chrono::system_clock::time_point>& aus) {
  std::string t;
  l.text(o, k, t);
  if (!l.feld(o, k)) return;
  auto z = leseRfc3339(t);
  if (!z) l.ok = false;
  else aus = *z;
}

std::string ohneBom(std::string_view t) {
  if (t.starts_with(bom)) t.remove_prefix(bom.size());
  return std::string(t);
}

}  // namespace

// Missing: empty. Present but not a journal of this program: an error, so
// that nobody writes over entries that only this file still holds.
Ergebnis<std::vector<WinAenderung>> leseWinJournalStreng() {
  const std::string pfad = winJournalPfad();
  // Tested before reading so that a first run without a journal gives an empty list, while a file
  // that exists but cannot be opened becomes an error.
  if (!obs::existiert(pfad)) return std::vector<WinAenderung>{};
  auto unlesbar = [&](const std::string& grund) {
    return fehler(fmt::sprintf(T("Das Änderungsjournal „%s“ ist nicht lesbar (%s). Es wird nicht überschrieben, es "
                                 "wurde nichts geändert.",
                                 "The change journal “%s” cannot be read (%s). It is not overwritten, nothing was "
                                 "changed."),
                               pfad, grund));
  };
  auto text = plattform::leseDatei(pfad);
  if (!text) return unlesbar(text.error().text);
  auto j = leseJson(*text);
  if (!j) return unlesbar(j.error().text);
  if (!j->istListe()) return unlesbar(T("keine Liste", "not a list"));
  std::vector<WinAenderung> liste;
  for (const Json& e : j->elemente()) {
    auto a = winAenderungAusJson(e);
    // One bad entry refuses the whole list. The list is later written back in full, so an entry
    // merely skipped here would be gone after the next change.
    if (!a) return unlesbar(T("ein Eintrag hat eine falsche Form", "an entry has the wrong shape"));
    liste.push_back(std::move(*a));
  }
  return liste;
}

namespace {

void entferne(const std::string& pfad) {
  // The error is dropped on purpose of the callers' results: clearing up must not replace the
  // outcome of the run, and a file that does not exist is no error for fs::remove anyway.
  std::error_code f;
  fs::remove(zuPfad(pfad), f);
}

}  // namespace

Json zuJson(const WinAenderung& a) {
  Json o = Json::objekt({{"id", a.ID}, {"zeit", rfc3339(a.Zeit)}, {"art", a.Art}});
  // Empty or unset optional fields are left out; winAenderungAusJson then keeps the defaults of
  // WinAenderung, so an entry survives writing and reading unchanged.
  if (!a.Ziel.empty()) o.setze("ziel", a.Ziel);
  o.setze("titel", a.Titel);
  o.setze("alt", altJson(a.Alt));
  o.setze("dateien", Json(a.Dateien));
  if (a.Neustart) o.setze("neustart", true);
  if (a.Zurueck) o.setze("zurueck", rfc3339(*a.Zurueck));
  return o;
}

std::optional<WinAenderung> winAenderungAusJson(const Json& j) {
  if (!j.istObjekt()) return std::nullopt;
  // Wrong types are collected in l.ok and judged once at the end, so no field needs its own check.
  // A missing "zeit" passes and leaves Zeit at its default; "id" and "art" must not be empty,
  // since the undo finds an entry by the one and the kind of change is told by the other.
  JsonLeser l;
  WinAenderung a;
  l.text(j, "id", a.ID);
  std::optional<std::chrono::system_clock::time_point> z;
  zeit(l, j, "zeit", z);
  if (z) a.Zeit = *z;
  zeit(l, j, "zurueck", a.Zurueck);
  l.text(j, "art", a.Art);
  l.text(j, "ziel", a.Ziel);
  l.text(j, "titel", a.Titel);
  if (const Json* alt = l.objekt(j, "alt")) {
    l.ganz(*alt, "zahl", a.Alt.Zahl);
    l.ganz(*alt, "zahl2", a.Alt.Zahl2);
    l.text(*alt, "text", a.Alt.Text);
  }
  l.texte(j, "dateien", a.Dateien);
  l.flag(j, "neustart", a.Neustart);
  if (!l.ok || a.ID.empty() || a.Art.empty()) return std::nullopt;
  return a;
}

// The number goes in unquoted, path and name pass psText. For the name "Y" and the value 1 the
// line ends in -Name 'Y' -Value 1 -Type DWord.
std::string psDWord(std::string_view pfad, std::string_view name, long long wert) {
  return fmt::sprintf("Set-ItemProperty -Path '%s' -Name '%s' -Value %d -Type DWord\n", psText(pfad), psText(name),
                      wert);
}

std::string psDWordOderWeg(std::string_view pfad, std::string_view name, std::optional<long long> wert) {
  // Only nullopt removes the value; 0 is written like any other number. SilentlyContinue is needed
  // because the wrapper sets 'Stop': without it, a value that is already gone would end the script
  // in the catch block.
  if (wert) return psDWord(pfad, name, *wert);
  return fmt::sprintf("Remove-ItemProperty -Path '%s' -Name '%s' -ErrorAction SilentlyContinue\n", psText(pfad),
                      psText(name));
}

std::string winHuelle(std::string_view skript, std::string_view regSchluessel, std::string_view regPfad,
                      std::string_view statusPfad) {
  // 'Stop' makes a failing cmdlet jump to the catch block instead of carrying on to "OK". By
  // default it does not react to the exit code of a native program, so a script that calls one has
  // to check the code and throw itself.
  std::string s = "$ErrorActionPreference='Stop'\ntry {\n";
  if (!regSchluessel.empty()) {
    // winFuehreAus has already created an empty file under this name, so Test-Path alone would be
    // satisfied without any export. The exit code is what shows a failed one, and the throw then
    // skips the step's script.
    s += fmt::sprintf("reg export '%s' '%s' /y | Out-Null\n", psText(regSchluessel), psText(regPfad));
    s += fmt::sprintf("if(($LASTEXITCODE -ne 0) -or -not (Test-Path -LiteralPath '%s')){ throw '%s' }\n",
                      psText(regPfad),
                      psText(T("Sicherung fehlgeschlagen, es wurde nichts geändert", "Backup failed, nothing was changed")));
  }
  s += skript;
  // Stands last inside the try block, so it is reached only when nothing before it threw. The
  // step's script must end with a line break, or this command would be glued to its last line.
  s += fmt::sprintf("Set-Content -LiteralPath '%s' -Value 'OK' -Encoding UTF8\n", psText(statusPfad));
  s += "} catch {\n";
  s += fmt::sprintf("Set-Content -LiteralPath '%s' -Value ('FEHLER: ' + $_.Exception.Message) -Encoding UTF8\n",
                    psText(statusPfad));
  s += "}\n";
  return s;
}

Ergebnis<std::string> zufall() { return zufallsHex(8); }

Ergebnis<> winDeuteStatus(std::string_view status, bool erhoeht, const std::optional<std::string>& psFehler,
                          bool zeitUm) {
  // The status is judged first and outweighs both other signs: a run stopped at its limit after
  // writing "OK" still counts as done. Trimming removes the line break that Set-Content adds.
  std::string s = analyse::trimme(ohneBom(status.substr(0, std::min(status.size(), statusHoechstens))));
  if (s == "OK") return {};
  const std::string keinErgebnis =
      T("Kein Ergebnis vom Skript, Stand unklar. Bitte neu untersuchen.",
        "No result from the script, state unclear. Please check again.");
  if (s.starts_with("FEHLER:")) {
    // 7 is the length of "FEHLER:", so "FEHLER: Zugriff verweigert" leaves "Zugriff verweigert".
    // With nothing behind the colon the general text is used instead of an empty error.
    std::string rest = analyse::trimme(std::string_view(s).substr(7));
    return fehler(rest.empty() ? keinErgebnis : kappe(std::move(rest), meldungHoechstens));
  }
  // Must come before psFehler, which winLaufeEcht also sets on a timeout. The other order would
  // report an elevated run that was stopped halfway as an unconfirmed prompt with nothing changed.
  if (zeitUm) {
    // The script may have changed something before it was stopped.
    return fehler(fmt::sprintf(T("Kein Ergebnis vom Skript nach %d Minuten, der Lauf wurde abgebrochen. Stand "
                                 "unklar. Bitte neu untersuchen.",
                                 "No result from the script after %d minutes, the run was stopped. State unclear. "
                                 "Please check again."),
                               (erhoeht ? winZeitlimitErhoeht : winZeitlimit).count() / 60000));
  }
  if (psFehler) {
    if (erhoeht)
      return fehler(T("Windows hat die Administrator-Abfrage nicht bestätigt bekommen, es wurde nichts geändert.",
                      "The administrator prompt was not confirmed, nothing was changed."));
    std::string aus = analyse::trimme(*psFehler);
    return fehler(aus.empty() ? keinErgebnis : kappe(std::move(aus), meldungHoechstens));
  }
  // Even a run that ended with exit code 0 lands here when it left no status.
  return fehler(keinErgebnis);
}

Ergebnis<> winLaufeEcht(const std::string& skript, const std::string& regSchluessel, const std::string& regPfad,
                        bool admin) {
  // Only Windows has the elevation prompt. Elsewhere the runner still runs a
  // "powershell" found on PATH (tests put a recording stand-in there).
  const bool erhoeht = admin && !winIstAdmin();
  // Returns before any file is created, so there is nothing to remove on this way out.
  if (erhoeht && !plattform::windowsWerkzeuge()) return fehler(hierNichtMoeglich());
  auto z = zufall();
  if (!z) return std::unexpected(z.error());
  const fs::path temp = zuPfad(plattform::tempOrdner());
  // Script and status file share one random part, which keeps runs at the same time from reading
  // or deleting each other's files.
  const std::string skriptPfad = pfadText(temp / zuPfad("winquorva-" + *z + ".ps1"));
  const std::string statusPfad = pfadText(temp / zuPfad("winquorva-" + *z + ".txt"));
  const std::string huelle = winHuelle(skript, regSchluessel, regPfad, statusPfad);
  {
    auto d = plattform::NeueDatei::erzeuge(skriptPfad);
    if (!d) return fehler(d.error().text);
    std::string inhalt = std::string(bom) + huelle;
    auto w = d->schreibe(inhalt);
    // Closed even after a failed write, and before PowerShell needs the file. A write error may
    // show only on closing, so both results are checked and an incomplete script is removed.
    auto c = d->schliesse();
    if (!w || !c) {
      entferne(skriptPfad);
      return fehler(!w ? w.error().text : c.error().text);
    }
  }

  const auto limit = erhoeht ? winZeitlimitErhoeht : winZeitlimit;
  // The command carries the script itself (or a starter that checks the
  // file's hash): the file lies in the user's temporary folder, where any
  // program of the user can rewrite it while the prompt is open.
  const plattform::Befehl b = plattform::psSkriptBefehl(huelle, skriptPfad);
  const auto start = uhr::stetig();
  std::optional<std::string> psFehler;
  bool gestartet = true;
  bool veraendert = false;
  if (erhoeht) {
    auto r = plattform::fuehreErhoehtAusBis(b, limit);
    // The elevated start gives back only an exit code and no output. The empty text therefore
    // means "failed, without a message", as opposed to nullopt for no failure.
    if (!r) psFehler = r.error().text;
    else if (*r != 0) psFehler = "";
    veraendert = r && *r == plattform::psSkriptVeraendert;
  } else {
    auto r = plattform::fuehreAus(b, limit);
    veraendert = r && r->code == plattform::psSkriptVeraendert;
    if (!r) {
      psFehler = r.error().text;
      // Set for every error of fuehreAus, which may also be the time limit. That is why the
      // message for a missing PowerShell further down asks for !zeitUm as well.
      gestartet = false;
    } else if (r->code != 0) {
      // Only the beginning of what it said is shown.
      auto anfang = [](const std::string& t) { return t.substr(0, std::min(t.size(), statusHoechstens)); };
      psFehler = plattform::ausKonsole(anfang(r->aus) + "\n" + anfang(r->fehler));
    }
  }
  // A timeout is inferred from the elapsed time: a failure after 120 seconds of a two-minute limit
  // counts as one, a failure after 3 seconds does not. A run that ended with exit code 0 is never
  // taken for one, however long it took.
  const bool zeitUm = psFehler && uhr::stetig() - start >= limit;
  // No PowerShell to start where this is not Windows.
  if (!gestartet && !zeitUm && !plattform::windowsWerkzeuge()) psFehler = hierNichtMoeglich();

  // Has to be read before the files are removed below. If reading fails, winDeuteStatus gets an
  // empty status and decides by psFehler and zeitUm.
  auto status = plattform::leseDateiAnfang(statusPfad, statusHoechstens);  // a missing file counts as empty
  entferne(skriptPfad);
  entferne(statusPfad);
  // The starter refused the file it was to run: nothing of it ran, so no
  // status either.
  if (veraendert && (!status || status->empty()))
    return fehler(plattform::psSkriptVeraendertText() + T(", es wurde nichts geändert.", ", nothing was changed."));
  return winDeuteStatus(status ? *status : std::string(), erhoeht, psFehler, zeitUm);
}

std::string winJournalPfad() { return obs::datenDatei("windows-aenderungen.json"); }

// For display only. A list from here must not be changed and written back, because an unreadable
// journal looks empty and its entries would be overwritten; writers start from
// leseWinJournalStreng.
std::vector<WinAenderung> LeseWinJournal() {
  auto l = leseWinJournalStreng();
  return l ? std::move(*l) : std::vector<WinAenderung>{};
}

// Replaces the whole journal, so `liste` must hold the old entries too. Errors in creating the
// folder or setting its rights (0755, set anew on each write) are ignored here; only the result of
// the write itself is returned.
Ergebnis<> schreibeWinJournal(const std::vector<WinAenderung>& liste) {
  Json j = Json::liste();
  for (const auto& a : liste) j.anhaengen(zuJson(a));
  const std::string pfad = winJournalPfad();
  std::error_code f;
  fs::path ordner = zuPfad(pfad).parent_path();
  fs::create_directories(ordner, f);
  fs::permissions(ordner,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  f);
  return obs::schreibeSicher(pfad, schreibeJson(j, SchreibArt{.einzug = 1, .sortiert = false, .htmlEscape = true,
                                                              .zeilenende = false}));
}

Ergebnis<> winFuehreAus(const std::string& sicherungsOrdner, const WinSchritt& s, WinAenderung& e) {
  const auto jetzt = uhr::jetzt();
  const std::string zeitText = stempel(jetzt);
  auto z = zufall();
  if (!z) return std::unexpected(z.error());
  e = WinAenderung{};
  // The first 6 of the 16 random digits tell apart changes made within the same second, where the
  // time alone would repeat.
  e.ID = zeitText + "-" + z->substr(0, 6);
  e.Zeit = jetzt;
  e.Art = s.Art;
  e.Ziel = s.Ziel;
  e.Titel = s.Titel;
  e.Alt = s.Alt;
  e.Neustart = s.Neustart;

  // Checked first: a journal that cannot take the entry stops the change
  // before anything is written or run.
  if (auto j = leseWinJournalStreng(); !j) return std::unexpected(j.error());

  std::error_code f;
  const fs::path ordner = zuPfad(sicherungsOrdner);
  // Only a folder created here gets its rights set; those of an existing one are left alone.
  if (!fs::is_directory(ordner, f)) {
    fs::create_directories(ordner, f);
    if (f) return fehler(f.message());
    fs::permissions(ordner,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    f);
  }

  auto nichtGesichert = [](const Fehler& f) {
    return fehler(T("Sicherung fehlgeschlagen, es wurde nichts geändert: ", "Backup failed, nothing was changed: ") +
                  f.text);
  };
  // The first backup that fails ends the step before the script runs. Backups already written stay
  // in the folder.
  for (const auto& b : s.Sicherung) {
    const bool reg = b.Endung == ".reg";
    auto name = obs::schreibeUnterFreiemNamen(sicherungsOrdner, "Windows-" + zeitText + "-" + sauberDateiname(b.Name),
                            reg ? ".reg" : ".txt", reg ? b.Inhalt : std::string(bom) + b.Inhalt);
    if (!name) return nichtGesichert(name.error());
    // The returned name is recorded, not the requested one, as the two can differ when the
    // requested name is taken.
    e.Dateien.push_back(*name);
  }
  std::string regPfad;
  if (!s.RegExport.empty()) {
    // "reg export /y" writes over whatever has the name, so the name is taken
    // here (an empty file) the way every other backup's is: the same change
    // twice within one second keeps the first export, the value before either.
    std::string art = s.Art.starts_with("win_") ? s.Art.substr(4) : s.Art;
    // The prefix of 4 characters is dropped, so "win_kamera_teilen" gives a name like
    // "Windows-2025-03-09_14-05-30-kamera_teilen.reg". The script fills this file later; until
    // then it is empty.
    auto name = obs::schreibeUnterFreiemNamen(sicherungsOrdner, "Windows-" + zeitText + "-" + sauberDateiname(art), ".reg", "");
    if (!name) return nichtGesichert(name.error());
    regPfad = pfadText(ordner / zuPfad(*name));
    e.Dateien.push_back(*name);
  }
  // Reached with an empty list when the step has neither backup texts nor a registry key to
  // export.
  if (e.Dateien.empty())
    return fehler(T("Ohne Sicherung wird nichts geändert.", "Nothing is changed without a backup."));

  if (auto r = winLaufe(s.Skript, s.RegExport, regPfad, s.Admin); !r) {
    // A run that never got to the export leaves no empty file behind.
    std::error_code leer;
    // Size 0 means the export wrote nothing. An export with content is kept although the step
    // failed, because the script may have changed part of the values before it stopped.
    if (!regPfad.empty() && fs::file_size(zuPfad(regPfad), leer) == 0 && !leer) entferne(regPfad);
    return r;
  }

  const std::string nurHand = T("Geändert, aber das Journal ließ sich nicht schreiben (Rückgängig nur von Hand über "
                                "die Sicherungsdatei): ",
                                "Changed, but the journal could not be written (undo only by hand via the backup "
                                "file): ");
  // Read again instead of reusing the list from the first check: a run can take minutes at the
  // prompt, and an entry added meanwhile would be lost. From here on the change has taken effect,
  // so each error says so.
  auto liste = leseWinJournalStreng();
  if (!liste) return fehler(nurHand + liste.error().text);
  liste->push_back(e);
  if (auto w = schreibeWinJournal(*liste); !w) return fehler(nurHand + w.error().text);
  return {};
}

namespace {

std::string neustartSatz() {
  return T("Wirkt erst nach einem Windows-Neustart.", "Takes effect after restarting Windows.");
}

}  // namespace

std::vector<std::string> WinRepariere(std::string_view art, const std::set<std::string>& eintraege,
                                      analyse::Kontext& k, const std::string& sicherungsOrdner) {
  // All steps are planned before the first one runs, so what a step changes in `k` reaches only a
  // later call of winPlane.
  auto schritte = winPlane(art, eintraege, &k);
  if (schritte.empty())
    return {"✗ " + T("Nichts zu ändern: der Wert ist inzwischen anders oder nicht lesbar.",
                     "Nothing to change: the value has changed meanwhile or cannot be read.")};
  std::vector<std::string> zeilen;
  for (const auto& s : schritte) {
    // A fresh entry for each step; its Dateien supply the backup names in the result line.
    WinAenderung e;
    if (auto r = winFuehreAus(sicherungsOrdner, s, e); !r) {
      zeilen.push_back("✗ " + s.Titel + ": " + r.error().text);
      continue;
    }
    if (s.Art == "win_energieplan" && k.System) k.System->Energieplan = std::string(planHoechstleistungGuid);
    std::string dateien;
    for (const auto& d : e.Dateien) dateien += (dateien.empty() ? "" : ", ") + d;
    std::string z = fmt::sprintf(T("%s (Sicherung: %s)", "%s (backup: %s)"), s.Titel, dateien);
    if (s.Neustart) z += " " + neustartSatz();
    zeilen.push_back(std::move(z));
  }
  return zeilen;
}

std::vector<std::size_t> winReihenfolge(const std::vector<const analyse::Befund*>& befunde) {
  // Gives the position of the first finding with such a change, or befunde.size() when there is
  // none. The pointers must not be null.
  auto erster = [&](std::string_view art) {
    auto it = std::find_if(befunde.begin(), befunde.end(), [&](const analyse::Befund* b) {
      return std::any_of(b->Aenderungen.begin(), b->Aenderungen.end(),
                         [&](const analyse::Aenderung& a) { return a.Art == art; });
    });
    return static_cast<std::size_t>(it - befunde.begin());
  };
  std::vector<std::size_t> reihe(befunde.size());
  std::iota(reihe.begin(), reihe.end(), std::size_t{0});
  // A missing plan switch fails the first test, a missing USB change the second, and one finding
  // with both changes gives equal positions and stays put. For USB, other, switch the positions
  // are 2 and 0, and the rotation turns 0, 1, 2 into 2, 0, 1: the rest keep their order.
  std::size_t wechsel = erster("win_energieplan"), darin = erster("win_usb_plan");
  if (wechsel < reihe.size() && darin < wechsel)
    std::rotate(reihe.begin() + static_cast<std::ptrdiff_t>(darin), reihe.begin() + static_cast<std::ptrdiff_t>(wechsel),
                reihe.begin() + static_cast<std::ptrdiff_t>(wechsel) + 1);
  return reihe;
}

Ergebnis<std::string> WinRueckgaengig(std::string_view id) {
  // A journal that does not decode is refused before any script runs: the
  // undo would otherwise write an empty journal over it.
  auto liste = leseWinJournalStreng();
  if (!liste) return std::unexpected(liste.error());
  auto it = std::find_if(liste->begin(), liste->end(), [&](const WinAenderung& a) { return a.ID == id; });
  if (it == liste->end()) return fehler(T("Änderung nicht gefunden.", "Change not found."));
  // A second undo would write the old values over whatever has been set since the first.
  if (it->Zurueck)
    return fehler(T("Diese Änderung ist schon rückgängig gemacht.", "This change has already been undone."));
  auto skript = winRueckSkript(*it);
  if (!skript) return std::unexpected(skript.error());
  // An undo writes no backup: the change's own backups stay where they are.
  if (auto r = winLaufe(skript->first, "", "", skript->second); !r) return std::unexpected(r.error());
  // Set only after the script succeeded, so a failed undo can be tried again. `it` points into
  // *liste, so the list written next carries the time; the entry itself stays in the journal.
  it->Zurueck = uhr::jetzt();
  if (auto w = schreibeWinJournal(*liste); !w) return std::unexpected(w.error());
  std::string z = fmt::sprintf(T("Rückgängig gemacht: %s", "Undone: %s"), it->Titel);
  if (it->Neustart) z += " " + neustartSatz();
  return z;
}

}  // namespace quorva::windows
