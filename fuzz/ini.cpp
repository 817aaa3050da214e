// OBS's INI files: read, asked, changed and written back.
// Input: the file, then optionally "\n--\n" section, key and value to set.
#include "fuzz/gemeinsam.h"
#include "obs/ini.h"

using namespace quorva;

namespace {

bool leer(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
std::string_view trimme(std::string_view s) {
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return s;
}
bool zeilenfrei(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  fuzz::Eingabe e(d, n);
  std::string_view text = e.stueck();
  std::string_view sektion = e.stueck(), schluessel = e.stueck(), wert = e.stueck();
  if (schluessel.empty()) sektion = "Video", schluessel = "FPSCommon", wert = "60";

  obs::Ini ini = obs::IniAusText("fuzz.ini", text);
  // Reading what was written gives the same bytes again.
  std::string bytes = ini.Bytes();
  if (obs::IniAusText("fuzz.ini", bytes).Bytes() != bytes) fuzz::befund("INI bytes change on a second pass");
  // Every key line can be asked for.
  std::string_view aktuell;
  for (const std::string& z : ini.zeilen) {
    auto t = trimme(z);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') aktuell = t.substr(1, t.size() - 2);
    else if (auto p = t.find('='); p != std::string_view::npos && p > 0) (void)ini.Wert(aktuell, t.substr(0, p));
  }

  ini.Setze(sektion, schluessel, wert);
  // A key that a key line can hold reads back as set (the line is trimmed, so the value's trailing blanks go).
  // A key that begins with "[" can make the line a section header, and one that begins with a byte order
  // mark loses it on the first line of the file; the program's keys are plain names.
  bool lesbar = !schluessel.empty() && trimme(schluessel) == schluessel && schluessel.find('=') == std::string_view::npos &&
                zeilenfrei(schluessel) && schluessel.front() != '[' && !schluessel.starts_with("\xEF\xBB\xBF");
  std::string erwartet(wert);
  std::erase_if(erwartet, [](char c) { return c == '\r' || c == '\n'; });
  while (!erwartet.empty() && leer(erwartet.back())) erwartet.pop_back();
  if (lesbar && ini.Wert(sektion, schluessel) != erwartet) fuzz::befund("INI value set is not read back");
  // ... also from the written file, when the section name fits on its line.
  if (lesbar && zeilenfrei(sektion) && obs::IniAusText("fuzz.ini", ini.Bytes()).Wert(sektion, schluessel) != erwartet)
    fuzz::befund("INI value set is not read back from the written file");
  return 0;
}
