#pragma once
// Journalled Windows changes. A change is planned as a WinSchritt (title,
// PowerShell script, backups, old values); the executor writes the backups
// first, refuses to change anything without one, runs the script wrapped so
// that only a status file it writes tells success, and only after "OK"
// appends the change to the journal "windows-aenderungen.json" in the data
// folder, from which it can be undone later.
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"
#include "basis/json.h"
#include "plattform/prozesse.h"

namespace quorva::analyse {
struct Befund;
struct Kontext;
}  // namespace quorva::analyse

namespace quorva::windows {

// One backup text. Endung ".reg": the content is a registry file written
// unchanged; anything else: a ".txt" file with a UTF-8 byte-order mark.
struct WinSicherung {
  std::string Name;
  std::string Inhalt;
  std::string Endung;
};

// The old values an undo needs; each left out of the journal when absent.
struct WinAlt {
  std::optional<long long> Zahl;
  std::optional<long long> Zahl2;
  std::string Text;
};

// One planned change (in memory only).
struct WinSchritt {
  std::string Art;        // change kind, e.g. "win_kamera_teilen"
  std::string Ziel;       // target (a USB device's instance ID), else ""
  std::string Titel;      // the change in the user's words
  bool Admin = false;     // the script needs administrator rights
  bool Neustart = false;  // takes effect after a Windows restart
  std::string Skript;     // PowerShell lines, each ended by "\n"
  std::string RegExport;  // key for "reg export" before the change ("HKLM\..."); "" for none
  std::vector<WinSicherung> Sicherung;
  WinAlt Alt;
};

// One executed change, an element of the journal.
struct WinAenderung {
  std::string ID;  // "2025-03-09_14-05-30-3fa9c1"
  std::chrono::system_clock::time_point Zeit{};
  std::string Art;
  std::string Ziel;
  std::string Titel;
  WinAlt Alt;
  std::vector<std::string> Dateien;  // backup file names in the backup folder
  bool Neustart = false;
  std::optional<std::chrono::system_clock::time_point> Zurueck;
};

Json zuJson(const WinAenderung& a);
// nullopt when the value is not an entry of this shape (a wrong type anywhere).
std::optional<WinAenderung> winAenderungAusJson(const Json& j);

// Script lines (each ended by "\n"); every value in single quotes passes psText.
std::string psDWord(std::string_view pfad, std::string_view name, long long wert);
// With a value as psDWord; without one the value is removed.
std::string psDWordOderWeg(std::string_view pfad, std::string_view name, std::optional<long long> wert);

// The script PowerShell runs: the registry export first when a key is given
// (the change never runs without it), then the step's script, then "OK" or
// "FEHLER: " and the message into the status file.
std::string winHuelle(std::string_view skript, std::string_view regSchluessel, std::string_view regPfad,
                      std::string_view statusPfad);

// 16 lower-case hexadecimal digits from the cryptographic random source.
Ergebnis<std::string> zufall();

// What a run comes to. Only the status file decides success; the exit code
// never does. `psFehler`: PowerShell could not run or ended with a failure
// (its output, trimmed); `zeitUm`: the run was stopped at its time limit.
Ergebnis<> winDeuteStatus(std::string_view status, bool erhoeht, const std::optional<std::string>& psFehler,
                          bool zeitUm);

// (script, registry key or "", .reg path or "", needs administrator) -> error.
using WinLaeufer = std::function<Ergebnis<>(const std::string& skript, const std::string& regSchluessel,
                                            const std::string& regPfad, bool admin)>;
// The runner the executor calls; winLaufeEcht unless a test replaces it.
extern WinLaeufer winLaufe;
// Writes the wrapped script into the temporary folder, runs it hidden (or
// elevated when needed and this process is no administrator) from its own
// command line (plattform::psSkriptBefehl: never from a file that could have
// been changed), reads the status file and removes both files on every way
// out. Where this is not Windows it changes nothing and says so.
Ergebnis<> winLaufeEcht(const std::string& skript, const std::string& regSchluessel, const std::string& regPfad,
                        bool admin);
// How long a run may take; the elevated one includes the time at the prompt.
extern std::chrono::milliseconds winZeitlimit;
extern std::chrono::milliseconds winZeitlimitErhoeht;
// Whether this process has administrator rights (plattform::istAdmin unless
// a test replaces it): such a process runs an administrator step without
// the prompt.
extern std::function<bool()> winIstAdmin;

std::string winJournalPfad();
// The journal's entries; empty when it is missing or does not decode.
std::vector<WinAenderung> LeseWinJournal();
// The same, but a journal that exists and does not decode is an error (its
// text names the file): whoever shows or changes the journal says so instead
// of showing an empty one.
Ergebnis<std::vector<WinAenderung>> leseWinJournalStreng();
// One blank of indentation, through the safe write; creates the data folder.
Ergebnis<> schreibeWinJournal(const std::vector<WinAenderung>& liste);

// Carries out one step: backups into `sicherungsOrdner`, the script through
// winLaufe, then the journal. `e` is filled whatever the outcome. A journal
// that exists but does not decode is never overwritten: the step is refused
// before anything is written or run.
Ergebnis<> winFuehreAus(const std::string& sicherungsOrdner, const WinSchritt& s, WinAenderung& e);

// Plans the change kind from the context's facts and carries out each step:
// one result line per step ("✗ " and the reason when it failed), or one
// "✗ " line when there is nothing to change. A failed step does not stop the
// later ones. A switch of the power plan that succeeded is noted in the
// context's PC facts, so that a later change inside the active plan of the
// same repair plans for the plan that is active now.
std::vector<std::string> WinRepariere(std::string_view art, const std::set<std::string>& eintraege,
                                      analyse::Kontext& k, const std::string& sicherungsOrdner);

// The order in which a repair fixes the chosen findings (given in request
// order): as asked, except that a finding that switches the power plan comes
// before the first one that changes a setting inside the active plan. That
// setting then lands in the plan the repair leaves active, whichever order
// the findings were ticked in.
std::vector<std::size_t> winReihenfolge(const std::vector<const analyse::Befund*>& befunde);

// Undoes the journalled change with this ID: its undo script through
// winLaufe, then the undo time in the journal. The result line, or why
// nothing was undone.
Ergebnis<std::string> WinRueckgaengig(std::string_view id);

}  // namespace quorva::windows
