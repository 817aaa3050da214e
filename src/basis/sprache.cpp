/*
 * Holds the program's language as one process-wide flag and formats texts, dates and numbers by
 * it. T(), datumZeit() and dezimal() read the flag on every call, so a switch affects later calls
 * but not strings already built. The time functions convert between clock instants and local or
 * RFC 3339 text; the remaining helpers rewrite strings without regard to the language.
 */
#include "basis/sprache.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace quorva {

namespace {
// true = German. One atomic value, so every reader sees a whole language.
std::atomic<bool> deutsch{true};
}  // namespace

std::string aktuelleSprache() { return deutsch.load() ? "de" : "en"; }

void setzeSpracheWert(std::string_view s) {
  // Only the exact codes count; any other value leaves the language as it was.
  if (s == "de") deutsch = true;
  else if (s == "en") deutsch = false;
}

void setzeSprache(std::string_view x) {
  if (x.empty()) return;
  // Only the first two letters decide: "de_AT" and "DE" give German, "fr" or a lone "d" English.
  // Empty input has already left the setting alone.
  bool de = x.size() >= 2 && (x[0] == 'd' || x[0] == 'D') && (x[1] == 'e' || x[1] == 'E');
  deutsch = de;
}

std::string T(std::string_view de, std::string_view en) { return std::string(deutsch.load() ? de : en); }

std::string datumZeit(const std::tm& t) {
  char puffer[64];
  if (deutsch.load()) {
    std::snprintf(puffer, sizeof puffer, "%02d.%02d.%04d, %02d:%02d Uhr", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min);
  } else {
    static constexpr std::array<const char*, 12> monate{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Twelve-hour clock: 0 becomes 12 AM, 12 stays 12 PM, 14 becomes 2 PM.
    int h = t.tm_hour % 12;
    if (h == 0) h = 12;
    std::snprintf(puffer, sizeof puffer, "%s %d, %04d, %d:%02d %s", monate[static_cast<std::size_t>(t.tm_mon % 12)],
                  t.tm_mday, t.tm_year + 1900, h, t.tm_min, t.tm_hour < 12 ? "AM" : "PM");
  }
  return puffer;
}

std::string datumZeit(std::chrono::system_clock::time_point zeit) {
  std::time_t s = std::chrono::system_clock::to_time_t(zeit);
  std::tm t{};
  localtime_r(&s, &t);
  return datumZeit(t);
}

namespace {
// The broken-down time read as if it were UTC, in seconds since 1970. Its
// distance to the real instant is the zone offset, found this way because
// not every C library has tm_gmtoff.
long long alsUtc(const std::tm& t) {
  long long j = t.tm_year + 1900LL;
  long long m = t.tm_mon + 1;
  // The same calendar steps as in tageSeit1970; if the two drift apart, rfc3339 writes offsets
  // that leseRfc3339 does not undo.
  j -= m <= 2;
  long long era = (j >= 0 ? j : j - 399) / 400;
  long long jde = j - era * 400;
  long long tdj = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
  long long tde = jde * 365 + jde / 4 - jde / 100 + tdj;
  long long tage = era * 146097 + tde - 719468;
  return tage * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}
}  // namespace

std::string ortsZeit(std::chrono::system_clock::time_point zeit, const char* format) {
  std::time_t s = std::chrono::system_clock::to_time_t(zeit);
  std::tm t{};
  localtime_r(&s, &t);
  char puffer[64];
  // strftime returns 0 when the result does not fit, and the buffer's content is then unspecified,
  // so it must not be read.
  if (std::strftime(puffer, sizeof puffer, format, &t) == 0) return {};
  return puffer;
}

std::string rfc3339(std::chrono::system_clock::time_point zeit) {
  std::time_t s = std::chrono::system_clock::to_time_t(zeit);
  std::tm t{};
  localtime_r(&s, &t);
  std::string aus = ortsZeit(zeit, "%Y-%m-%dT%H:%M:%S");
  // Local 12:00 at the instant 10:00 UTC gives 7200, written as "+02:00". The sign is split off
  // below so that -12600 becomes "-03:30".
  long off = static_cast<long>(alsUtc(t) - static_cast<long long>(s));
  if (off == 0) return aus + "Z";
  char zone[48];
  char vz = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", vz, off / 3600, (off / 60) % 60);
  return aus + zone;
}

namespace {
bool ziffern(std::string_view t, std::size_t pos, std::size_t n, int& wert) {
  // Checks the length itself, so callers may ask past the end. Signs and blanks are refused; wert
  // is meaningful only after true.
  if (pos + n > t.size()) return false;
  wert = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    wert = wert * 10 + (t[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long tageSeit1970(int j, int m, int d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969 with
  // era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
  j -= m <= 2;
  // Rounds down for negative years too: January of year 0 counts as year -1, giving era -1 and yoe
  // 399 instead of a negative yoe.
  const long long era = (j >= 0 ? j : j - 399) / 400;
  const long long yoe = j - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

std::optional<std::chrono::system_clock::time_point> leseRfc3339(std::string_view t) {
  int j, mo, d, h, mi, s;
  // The shortest valid text, ending in "Z", has 20 characters; once that is checked, the fixed
  // positions below exist.
  if (!ziffern(t, 0, 4, j) || t.size() < 20 || t[4] != '-' || !ziffern(t, 5, 2, mo) || t[7] != '-' ||
      !ziffern(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !ziffern(t, 11, 2, h) || t[13] != ':' ||
      !ziffern(t, 14, 2, mi) || t[16] != ':' || !ziffern(t, 17, 2, s))
    return std::nullopt;
  // Second 60, a leap second, is accepted and lands on the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::size_t pos = 19;
  long long nanos = 0;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    long long faktor = 100000000;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
      // ".5" adds 5 * 100000000 ns. After nine digits faktor is 0, so further digits are read but
      // add nothing.
      nanos += (t[pos] - '0') * faktor;
      faktor /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  long long offset = 0;
  if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
    ++pos;
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    int oh, om;
    if (!ziffern(t, pos + 1, 2, oh) || pos + 3 >= t.size() || t[pos + 3] != ':' || !ziffern(t, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 3600LL + om * 60LL) * (t[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != t.size()) return std::nullopt;
  // Local time minus offset is UTC: 12:00:00+02:00 becomes 10:00:00.
  long long sek = tageSeit1970(j, mo, d) * 86400LL + h * 3600LL + mi * 60LL + s - offset;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(sek) + std::chrono::nanoseconds(nanos)));
}

std::string dezimal(std::string_view z) {
  std::string aus(z);
  if (deutsch.load()) {
    auto p = aus.find('.');
    if (p != std::string::npos) aus[p] = ',';
  }
  return aus;
}

std::string mehrzahl(long long n, std::string_view einzahl, std::string_view format) {
  // The singular is returned as it stands, without replacing "%d"; 0 and negative numbers take the
  // format.
  if (n == 1) return std::string(einzahl);
  std::string aus;
  std::string zahl = std::to_string(n);
  // Only "%d" and "%%" have a meaning, any other '%' is copied. With n = 3, "%d Dateien" gives "3
  // Dateien"; "%%d" gives a literal "%d".
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      aus += zahl;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      aus += '%';
      ++i;
    } else {
      aus += format[i];
    }
  }
  return aus;
}

// Doubles quotes for use inside a single-quoted PowerShell string: it's becomes it''s. The
// enclosing quotes are left to the caller.
std::string psText(std::string_view t) {
  std::string aus;
  aus.reserve(t.size() + 8);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\'') {
      aus += "''";
      continue;
    }
    // U+2018..U+201B are E2 80 98..9B in UTF-8; PowerShell treats each as a quote.
    if (static_cast<unsigned char>(t[i]) == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        static_cast<unsigned char>(t[i + 2]) >= 0x98 && static_cast<unsigned char>(t[i + 2]) <= 0x9B) {
      // The character is doubled as a whole, since repeating single bytes would break the UTF-8.
      // The loop's own step skips the third byte.
      std::string_view zeichen = t.substr(i, 3);
      aus += zeichen;
      aus += zeichen;
      i += 2;
      continue;
    }
    aus += t[i];
  }
  return aus;
}

std::string sauberDateiname(std::string_view name) {
  std::string aus(name);
  // Works bytewise without harming UTF-8, whose multi-byte characters contain no ASCII bytes.
  // Different names can become equal: "a/b" and "a:b" both give "a_b".
  for (char& c : aus) {
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  return aus;
}

// ASCII letters only, independent of the locale; umlauts in UTF-8 stay unchanged, here and in
// gross().
std::string klein(std::string_view text) {
  std::string aus(text);
  for (char& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

std::string gross(std::string_view text) {
  std::string aus(text);
  for (char& c : aus)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return aus;
}

}  // namespace quorva
