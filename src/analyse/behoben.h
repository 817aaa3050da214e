#pragma once
// What the user did with findings: "behoben.json" remembers when a finding
// was last fixed (a log-based finding fixed after the newest log began waits
// for an OBS restart instead of showing again), "ignoriert.json" lists the
// finding IDs the user chose to hide.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyse/befund.h"
#include "basis/fehler.h"

namespace quorva::analyse {

using Zeitpunkt = std::chrono::system_clock::time_point;

std::string behobenPfad();
std::string ignoriertPfad();

// Key -> time of the last fix; a missing or invalid file is empty.
std::map<std::string, Zeitpunkt> leseBehoben();
// Stamps the keys (and what auchBehoben lists for them) with the time now,
// drops stamps of 60 days and older and writes the file. Errors are ignored.
void MerkeBehoben(const std::vector<std::string>& schluessel);
// The stamp of one finding among several that share its ID: the ID and its
// entry IDs, which tell the findings apart. Empty for a finding without entries.
std::string behobenSchluessel(const Befund& b);
// The start time OBS put into the log file's name ("2025-03-01 20-15-07.txt").
std::optional<Zeitpunkt> logStartZeit(const std::string& logPfad);
// Turns log findings fixed after the log began into notices that wait for a restart.
void markiereWartend(std::vector<Befund>& befunde, const std::string& logPfad);

std::set<std::string> leseIgnoriert();
// A file holding a JSON list of texts, as a set; empty when the file is missing, unreadable or anything
// but a list of texts.
std::set<std::string> leseTextMenge(const std::string& pfad);
// A JSON text holding a list of texts (or null: none) as a set; anything
// else is an error, so that whoever writes such a file anew can first keep
// the one that does not decode aside.
Ergebnis<std::set<std::string>> textMenge(std::string_view json);
Ergebnis<> SetzeIgnoriert(const std::string& id, bool an);
// (shown, hidden): "gut" findings are never hidden.
std::pair<std::vector<Befund>, std::vector<Ausgeblendet>> TrenneIgnorierte(std::vector<Befund> befunde);

// "HH:MM" of a time in the local zone.
std::string uhrzeit(Zeitpunkt t);

}  // namespace quorva::analyse
