#pragma once
// The process-wide language and the small text helpers every subsystem uses.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// "de" or "en"; initially "de". Shared by all threads.
std::string aktuelleSprache();
void setzeSpracheWert(std::string_view sprache);  // "de" or "en" only; anything else is ignored
// The page's X-Sprache header: "de…" (any case) → German, other non-empty → English,
// empty → unchanged.
void setzeSprache(std::string_view xSprache);

// The German text when the language is "de", else the English one.
std::string T(std::string_view de, std::string_view en);

// User-facing date and time of a broken-down local time:
// "05.03.2025, 14:07 Uhr" / "Mar 5, 2025, 2:07 PM".
std::string datumZeit(const std::tm& lokal);
std::string datumZeit(std::chrono::system_clock::time_point zeit);  // in the local zone

// Local time through a strftime format (file names, stamps), at most 63 bytes.
std::string ortsZeit(std::chrono::system_clock::time_point zeit, const char* format);

// RFC 3339 local time with seconds and zone offset ("2025-03-05T14:07:33+01:00").
std::string rfc3339(std::chrono::system_clock::time_point zeit);
std::optional<std::chrono::system_clock::time_point> leseRfc3339(std::string_view text);

// German: the first "." becomes ","; English: unchanged.
std::string dezimal(std::string_view zahlText);
// Fixed singular text for exactly 1, otherwise the plural format with "%d" replaced.
std::string mehrzahl(long long anzahl, std::string_view einzahl, std::string_view mehrzahlFormat);
// Doubles every single quote PowerShell ends a single-quoted string at:
// ' and U+2018, U+2019, U+201A, U+201B.
std::string psText(std::string_view text);
// \ / : * ? " < > | each become "_".
std::string sauberDateiname(std::string_view name);
// ASCII letters to lower / upper case; every other byte (UTF-8 included) stays.
std::string klein(std::string_view text);
std::string gross(std::string_view text);

}  // namespace quorva
