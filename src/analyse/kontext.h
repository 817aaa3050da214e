#pragma once
// The analysis context of one examination and the examination itself: the
// installation's files read through the OBS subsystem, the log cut into
// blocks, the rules and the PC facts, then a fixed, ordered table of checks.
#include <array>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "analyse/log.h"
#include "analyse/remote.h"
#include "basis/fehler.h"
#include "obs/ini.h"
#include "obs/obs.h"
#include "obs/sammlung.h"
#include "windows/system.h"

namespace quorva::windows {
struct WindowsInfo;  // Windows facts (internal builds)
struct WinTief;      // deep facts (the Windows edition's deep scan)
}  // namespace quorva::windows

namespace quorva::analyse {

struct SetupDaten;

// The "adding N milliseconds of audio buffering" lines, summed up as the
// audio-buffer check needs them (a log can hold millions of them).
struct TonPuffer {
  long long groesster = 0;   // the largest "total audio buffering is now"
  long long spaetSumme = 0;  // additions of 40 ms or more later than 5 minutes after the log's start
  std::map<std::string, long long> summen;  // per named source: its additions of 60 ms or more
  struct Spaet {
    int h = 0, m = 0;           // time stamp of the source's last late addition
    long long minuten = 0;      // minutes after the log's start
    bool operator==(const Spaet&) const = default;
  };
  std::map<std::string, Spaet> spaet;  // per named source: its last late addition
  bool operator==(const TonPuffer&) const = default;
};

// Everything the checks and the set-up overview read from the log, worked
// out in one pass over it.
struct LogWerte {
  std::array<std::pair<double, bool>, 3> verluste{};  // per bildVerluste row: largest value, any match
  std::vector<Encoder> encoder;
  double leinwand = 0;  // leinwandFps
  bool basis = false;   // basisAufloesung found a line
  double basisBreite = 0, basisHoehe = 0;
  Version version;              // obsVersion
  TonPuffer ton;
  // The first value of each fact line of the log's head (absent: no such line).
  std::optional<std::string> cpu, speicher, treiber, hags, spielmodus, admin, tonRate;
  std::optional<std::pair<std::string, std::string>> kerne;  // physical, logical
  std::optional<std::array<std::string, 3>> windows;         // version, build, release
  // "Adapter N:" names (each once, at its first place) and the driver version right below it.
  std::vector<std::pair<std::string, std::string>> grafikkarten;
  bool twitch = false;  // enhanced broadcasting / multitrack video
  std::set<std::string> fehlendeQuelltypen;   // "Source ID '…' not found"
  std::vector<std::string> nichtGeladen;      // "Module '…' not loaded", each once, in log order
  std::map<std::string, long long> fehlversuche;  // "MP: Failed to open media: '…'" per input
  bool nvidiaFehler = false;  // the NVIDIA audio effect reported errors
  bool operator==(const LogWerte&) const = default;
};

// The first adapter of the log, else a generic phrase (see grafikkarte in log.h).
std::string grafikkarte(const LogWerte& w);

// Reads a log once for all checks, and fills `bloecke` when given. A long log
// is cut into up to `teile` parts (0: six for each core the processor has,
// up to eight cores, a part at least a megabyte), read by a thread for each
// core; the result is the same for any number of parts.
LogWerte leseLogWerte(std::string_view log, LogBloecke* bloecke, std::size_t teile = 0);

struct Kontext {
  obs::OBS OBS;
  std::optional<obs::Sammlung> Sammlung;
  std::optional<obs::Ini> Profil;
  std::optional<obs::Ini> Global;
  std::string Log;
  analyse::LogBloecke LogBloecke;
  RegelnZeiger Remote;
  std::shared_ptr<const windows::WindowsInfo> Windows;
  std::shared_ptr<const windows::WinTief> Tief;
  std::optional<windows::SystemInfo> System;
  // Set together with LogBloecke by bereiteLogVor; logWerte() works them out
  // on first use for a context made without it.
  mutable std::shared_ptr<const LogWerte> werte;
  // A log was handed in. Its text is moved from OBS.LogInhalt into Log, so a
  // large log is held once.
  bool fremderLog = false;

  // The set-up overview built from this context (analyse/setup.h).
  SetupDaten Setup() const;
  const LogWerte& logWerte() const;
  // The render and encoding lag of the log (hatLag), from the worked-out values.
  std::pair<double, double> lag() const;
  double leinwandFps() const;
  bool basisAufloesung(double& breite, double& hoehe) const;
};

// Cuts Log into blocks and works out the shared log values.
void bereiteLogVor(Kontext& k);

// The kind id of a named source of the scene collection; "" when unknown.
std::string quellTyp(const Kontext& k, std::string_view name);

using Pruefung = std::vector<Befund> (*)(const Kontext&);
struct PruefungsZeile {
  std::string_view id;
  Pruefung pruefung;
};

// The check table of every build, in order.
extern const std::array<PruefungsZeile, 37> pruefungen;
// The internal builds' extra checks are windows::windowsPruefungen
// (windows/pruefungen_windows.h).

// Reads and examines the set-up. The only error is an unreadable scene collection.
Ergebnis<std::pair<std::vector<Befund>, Kontext>> Untersuche(obs::OBS obs, RegelnZeiger regeln);

// Stable sort by severity: "rot" (and unknown values), "gelb", "info", "gut".
void sortiereBefunde(std::vector<Befund>& befunde);

// Checks (one file per theme).
std::vector<Befund> pruefeFpsUngueltig(const Kontext&);
std::vector<Befund> pruefeFpsKamera(const Kontext&);
std::vector<Befund> pruefeKameraAufloesung(const Kontext&);
std::vector<Befund> pruefeFrames(const Kontext&);
std::vector<Befund> pruefeEncoderLast(const Kontext&);
std::vector<Befund> pruefeAufnahmeOrt(const Kontext&);
std::vector<Befund> pruefeAdmin(const Kontext&);
std::vector<Befund> pruefeAufnahmeformat(const Kontext&);
std::vector<Befund> pruefeReconnect(const Kontext&);
std::vector<Befund> pruefePrioritaet(const Kontext&);

}  // namespace quorva::analyse
