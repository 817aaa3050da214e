#include "obs/ini.h"

#include <optional>

#include "obs/daten.h"

namespace quorva::obs {

namespace {

bool leer(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimme(std::string_view s) {
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return s;
}

// The section name when the line is a header.
std::optional<std::string_view> kopf(std::string_view zeile) {
  auto t = trimme(zeile);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return t.substr(1, t.size() - 2);
  return std::nullopt;
}

struct Schluesselzeile {
  std::string_view schluessel, wert;
};

// A key line holds "=" after at least one character of its trimmed text; the
// key is everything before the first "=", blanks included.
std::optional<Schluesselzeile> schluesselzeile(std::string_view zeile) {
  auto t = trimme(zeile);
  auto p = t.find('=');
  if (p == std::string_view::npos || p == 0) return std::nullopt;
  return Schluesselzeile{t.substr(0, p), t.substr(p + 1)};
}

}  // namespace

Ini IniAusText(std::string pfad, std::string_view s) {
  Ini ini;
  ini.Pfad = std::move(pfad);
  if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") {
    ini.bom = true;
    s.remove_prefix(3);
  }
  ini.crlf = s.find("\r\n") != std::string_view::npos;
  // Lines of any length are kept whole: cutting one would lose OBS's data.
  std::size_t start = 0;
  while (start < s.size()) {
    auto ende = s.find('\n', start);
    auto zeile = s.substr(start, ende == std::string_view::npos ? std::string_view::npos : ende - start);
    while (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    ini.zeilen.emplace_back(zeile);
    if (ende == std::string_view::npos) break;
    start = ende + 1;
  }
  return ini;
}

Ergebnis<Ini> LeseIni(const std::string& pfad) {
  auto inhalt = leseDatei(pfad);
  if (!inhalt) return std::unexpected(inhalt.error());
  return IniAusText(pfad, *inhalt);
}

std::string Ini::Wert(std::string_view sektion, std::string_view schluessel) const {
  std::string_view aktuell;
  for (const auto& z : zeilen) {
    if (auto k = kopf(z)) {
      aktuell = *k;
      continue;
    }
    if (aktuell != sektion) continue;
    if (auto sz = schluesselzeile(z); sz && sz->schluessel == schluessel) return std::string(sz->wert);
  }
  return "";
}

void Ini::Setze(std::string_view sektion, std::string_view schluessel, std::string_view wert) {
  // A line end inside the key or value would split the line and write keys
  // or sections nobody asked for; an INI line cannot hold one anyway.
  std::string neu;
  for (std::string_view teil : {schluessel, std::string_view("="), wert})
    for (char c : teil)
      if (c != '\r' && c != '\n') neu += c;
  std::string aktuell;  // a copy: inserting lines below must not leave it dangling
  std::optional<std::size_t> blockEnde;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (auto k = kopf(zeilen[i])) {
      if (aktuell == sektion && !blockEnde) blockEnde = i;
      aktuell = std::string(*k);
      continue;
    }
    if (aktuell != sektion) continue;
    if (auto sz = schluesselzeile(zeilen[i]); sz && sz->schluessel == schluessel) {
      zeilen[i] = std::move(neu);
      return;
    }
  }
  if (blockEnde) {
    zeilen.insert(zeilen.begin() + static_cast<std::ptrdiff_t>(*blockEnde), std::move(neu));
    return;
  }
  if (aktuell == sektion) {
    // Blank lines at the end of the file stay below the new line.
    std::size_t pos = zeilen.size();
    while (pos > 0 && trimme(zeilen[pos - 1]).empty()) --pos;
    zeilen.insert(zeilen.begin() + static_cast<std::ptrdiff_t>(pos), std::move(neu));
    return;
  }
  if (!zeilen.empty() && !trimme(zeilen.back()).empty()) zeilen.emplace_back();
  zeilen.push_back("[" + std::string(sektion) + "]");
  zeilen.push_back(std::move(neu));
}

std::string Ini::Bytes() const {
  std::string_view nl = crlf ? "\r\n" : "\n";
  std::string aus;
  if (bom) aus = "\xEF\xBB\xBF";
  // A file without lines stays empty instead of gaining a lone line end.
  for (const auto& z : zeilen) {
    aus += z;
    aus += nl;
  }
  return aus;
}

Ergebnis<> Ini::Speichern() const { return schreibeSicher(Pfad, Bytes()); }

}  // namespace quorva::obs
