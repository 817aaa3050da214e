#include "analyse/log.h"

#include <fmt/printf.h>
#include <re2/re2.h>
#include <re2/filtered_re2.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>

#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "basis/textgruppe.h"

namespace quorva::analyse {

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }

// "HH:MM:SS.mmm: " at the start: the cheap test before the patterns.
bool hatZeitstempel(std::string_view z) {
  if (z.size() < 14) return false;
  if constexpr (std::endian::native == std::endian::little) {
    // Every line is asked this several times: eight bytes at once.
    // "HH:MM:SS" and "SS.mmm: ", byte i in bits 8i.
    std::uint64_t a, b;
    std::memcpy(&a, z.data(), 8);
    std::memcpy(&b, z.data() + 6, 8);
    // The bytes of m hold digits: each minus '0' is below 10 (no byte reaches
    // 0x80, so no carry crosses into its neighbour unnoticed).
    auto ziffern = [](std::uint64_t x, std::uint64_t m) {
      std::uint64_t y = (x ^ 0x3030303030303030u) & m;
      return ((y | (y + 0x7676767676767676u)) & 0x8080808080808080u & m) == 0;
    };
    return (a & 0x0000FF0000FF0000u) == 0x00003A00003A0000u && ziffern(a, 0xFFFF00FFFF00FFFFu) &&
           (b & 0xFFFF000000FF0000u) == 0x203A0000002E0000u && ziffern(b, 0x0000FFFFFF00FFFFu);
  } else {
    return istZiffer(z[0]) && istZiffer(z[1]) && z[2] == ':' && istZiffer(z[3]) && istZiffer(z[4]) && z[5] == ':' &&
           istZiffer(z[6]) && istZiffer(z[7]) && z[8] == '.' && istZiffer(z[9]) && istZiffer(z[10]) &&
           istZiffer(z[11]) && z[12] == ':' && z[13] == ' ';
  }
}

// White space as a set of bits by byte value (tab, LF, VT, FF, CR, space):
// one test per byte in the loops that trim every key and value.
bool istWeiss(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((0x100003E00ull >> b) & 1u);
}
// \s of the patterns: no vertical tab.
bool istS(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= ' ' && ((0x100003600ull >> b) & 1u);
}

// A strict decimal: the whole text must be the number; out of range or not
// finite gives nothing.
bool leseDouble(std::string_view t, double& aus) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  // Most numbers of a log are short plain decimals ("2.1", "6000"): with at
  // most 15 digits, those digits and the power of ten are exact doubles, and
  // one division rounds correctly, as from_chars does.
  {
    constexpr double zehner[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t ziffern = 0;
    int anzahl = 0, nachkomma = -1;
    bool schlicht = true;
    for (char c : t) {
      if (c >= '0' && c <= '9') {
        ziffern = ziffern * 10 + static_cast<std::uint64_t>(c - '0');
        ++anzahl;
        if (nachkomma >= 0) ++nachkomma;
      } else if (c == '.' && nachkomma < 0) {
        nachkomma = 0;
      } else {
        schlicht = false;
        break;
      }
    }
    if (schlicht && anzahl > 0 && anzahl <= 15) {
      aus = static_cast<double>(ziffern) / zehner[nachkomma < 0 ? 0 : nachkomma];
      return true;
    }
  }
  double w = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), w);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(w)) return false;
  aus = w;
  return true;
}

bool leseGanz(std::string_view t, long long& aus) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  long long w = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), w);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  aus = w;
  return true;
}

}  // namespace

RE2::Options logMuster() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

namespace {

// Which of the texts occur in s, in any case of their ASCII letters. A text
// with other bytes counts as found (the patterns' atoms are lower-cased in
// the Unicode sense, which the byte search does not follow), and so does one
// with "k" or "s" when unicode is set and s holds the Kelvin sign or the long
// s, which RE2 takes for those letters in any case. Each text is looked for
// only until it is found: a stretch at a time, and the group is made anew of
// the texts still missing.
std::vector<bool> vorhanden(std::string_view s, const std::vector<std::string>& texte, bool unicode) {
  const bool fremdeFaltung =
      unicode && (findeText(s, "\xE2\x84\xAA") != std::string_view::npos || findeText(s, "\xC5\xBF") != std::string_view::npos);
  std::vector<bool> da(texte.size());
  std::vector<std::size_t> offen;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const std::string& t = texte[i];
    if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
        (fremdeFaltung && t.find_first_of("ks") != std::string::npos))
      da[i] = true;
    else
      offen.push_back(i);
  }
  constexpr std::size_t strecke = 1u << 20;
  std::vector<TextGruppe::Treffer> treffer;
  for (std::size_t erster = 0; erster < offen.size(); erster += 64) {  // at most 64 texts to a group
    std::vector<std::size_t> suche(offen.begin() + static_cast<std::ptrdiff_t>(erster),
                                   offen.begin() + static_cast<std::ptrdiff_t>(std::min(offen.size(), erster + 64)));
    std::size_t pos = 0;
    while (!suche.empty() && pos < s.size()) {
      std::vector<TextGruppe::Text> gruppe;
      for (std::size_t i : suche) gruppe.emplace_back(texte[i], true);
      const TextGruppe g(std::move(gruppe));
      for (treffer.clear(); treffer.empty() && pos < s.size(); pos = std::min(s.size(), pos + strecke))
        g.finde(s, pos, pos + strecke, treffer);
      for (const auto& t : treffer) da[suche[t.text]] = true;
      std::erase_if(suche, [&](std::size_t i) { return da[i]; });
    }
  }
  return da;
}

}  // namespace

std::vector<bool> trefferIrgendwo(std::string_view text, const std::vector<std::string_view>& muster,
                                  const RE2::Options& optionen) {
  // Each pattern yields the texts (atoms) a text it matches must hold; one
  // pass finds which of them the log holds, and only the patterns those allow
  // are matched, each on its own. Atoms shorter than three bytes are not
  // used (such a pattern is always matched).
  std::vector<bool> aus(muster.size());
  re2::FilteredRE2 filter(3);
  std::vector<std::size_t> nachIndex;  // the filter's index -> the pattern's
  for (std::size_t i = 0; i < muster.size(); ++i) {
    int id = 0;
    if (filter.Add(muster[i], optionen, &id) == RE2::NoError) nachIndex.push_back(i);
  }
  if (nachIndex.empty()) return aus;
  std::vector<std::string> atome;
  filter.Compile(&atome);
  const std::vector<bool> da = vorhanden(text, atome, optionen.encoding() == RE2::Options::EncodingUTF8);
  std::vector<int> gefunden, treffer;
  for (std::size_t i = 0; i < da.size(); ++i)
    if (da[i]) gefunden.push_back(static_cast<int>(i));
  filter.AllMatches(text, gefunden, &treffer);
  for (int t : treffer)
    if (t >= 0 && static_cast<std::size_t>(t) < nachIndex.size()) aus[nachIndex[static_cast<std::size_t>(t)]] = true;
  return aus;
}

std::string_view ohneRand(std::string_view s) {
  // The values of a settings block are aligned with runs of blanks: eight at a time.
  constexpr std::uint64_t acht = 0x2020202020202020u;
  for (std::uint64_t x; s.size() >= 8 && (std::memcpy(&x, s.data(), 8), x == acht);) s.remove_prefix(8);
  while (!s.empty() && istWeiss(s.front())) s.remove_prefix(1);
  while (!s.empty() && istWeiss(s.back())) s.remove_suffix(1);
  return s;
}

std::string trimme(std::string_view s) { return std::string(ohneRand(s)); }


bool istKopfMit(std::string_view z, std::initializer_list<std::string_view> endungen, std::string_view& label,
                std::string_view& name) {
  if (z.size() < 15 || z[14] != '[' || !hatZeitstempel(z)) return false;
  // A header ends with one of the endings (then perhaps ":" and white space):
  // most "[" lines do not, and are passed before the name is looked for.
  std::string_view schluss = z;
  while (!schluss.empty() && istS(schluss.back())) schluss.remove_suffix(1);
  if (!schluss.empty() && schluss.back() == ':') schluss.remove_suffix(1);
  if (std::none_of(endungen.begin(), endungen.end(), [&](std::string_view e) { return schluss.ends_with(e); }))
    return false;
  std::string_view rest = z.substr(15);
  std::size_t l = 0;
  while (l < rest.size() && rest[l] != ':' && rest[l] != ']') ++l;
  if (l == 0 || !rest.substr(l).starts_with(": '")) return false;
  label = rest.substr(0, l);
  std::string_view n = rest.substr(l + 3);
  // The shortest name after which "'] " and an ending reach the line's end.
  for (std::size_t p = findeText(n, "'] ", 1); p != std::string_view::npos; p = findeText(n, "'] ", p + 1)) {
    std::string_view danach = n.substr(p + 3);
    for (std::string_view e : endungen) {
      if (!danach.starts_with(e)) continue;
      std::string_view r = danach.substr(e.size());
      if (!r.empty() && r.front() == ':') r.remove_prefix(1);
      bool weiss = true;
      for (char c : r) weiss = weiss && istS(c);
      if (weiss) {
        name = n.substr(0, p);
        return true;
      }
    }
  }
  return false;
}

bool istBlockKopf(std::string_view z, std::string_view& label, std::string_view& name) {
  return istKopfMit(z, {"settings updated", "update settings"}, label, name);
}

bool istBlockZeile(std::string_view z, std::string_view& schluessel, std::string_view& wert) {
  if (z.size() < 15 || (z[14] != '\t' && z[14] != ' ') || !hatZeitstempel(z)) return false;
  std::size_t n = 14;
  while (n < z.size() && (z[n] == '\t' || z[n] == ' ')) ++n;
  std::size_t leer = n - 14;
  // n <= z.size() throughout: the views are cut without substr's checks.
  std::string_view rest(z.data() + n, z.size() - n);
  std::size_t key = 0;
  if (rest.empty() || rest.front() == ':') {
    // The blank run gives its last character to the key (which trims to "").
    if (leer < 2) return false;
    rest = std::string_view(z.data() + n - 1, z.size() - n + 1);
    key = 1;
  } else {
    key = rest.find(':');
    if (key == std::string_view::npos) key = rest.size();
  }
  schluessel = std::string_view(rest.data(), key);
  wert = key < rest.size() ? std::string_view(rest.data() + key + 1, rest.size() - key - 1) : std::string_view();
  return true;
}

void BlockLeser::zeile(std::string_view z) {
  std::string_view label, name, schluessel, wert;
  if (istBlockKopf(z, label, name)) {
    gesetzt_.clear();
    if (zusammen_) {
      schluessel_.assign(label).push_back('\0');
      schluessel_.append(name);
      auto [it, neu] = stelle_.try_emplace(schluessel_);
      if (!neu) {
        offen_ = &(*it->second.first)[it->second.second];
        return;
      }
      auto& liste = bloecke[std::string(label)];
      it->second = {&liste, liste.size()};
    }
    auto& liste = bloecke[std::string(label)];
    liste.push_back(logBlock{std::string(name), {}});
    offen_ = &liste.back();
    return;
  }
  if (!offen_) return;
  if (istBlockZeile(z, schluessel, wert)) {
    if (!zusammen_) {
      offen_->Zeilen.try_emplace(trimme(schluessel), trimme(wert));
      return;
    }
    // Without allocating for a key seen before: one buffer for the key, the
    // value written over the old one.
    schluessel_.assign(ohneRand(schluessel));
    auto [it, neu] = offen_->Zeilen.try_emplace(schluessel_);
    if (!neu && std::find(gesetzt_.begin(), gesetzt_.end(), &it->first) != gesetzt_.end()) return;
    it->second.assign(ohneRand(wert));
    gesetzt_.push_back(&it->first);
    return;
  }
  if (findeText(z, "warning: skipping unsupported chunk") == std::string_view::npos) offen_ = nullptr;
}

void BlockLeser::anhaengen(BlockLeser&& danach) {
  offen_ = nullptr;
  gesetzt_.clear();
  for (auto& [label, liste] : danach.bloecke)
    for (logBlock& b : liste) {
      schluessel_.assign(label).push_back('\0');
      schluessel_.append(b.Name);
      auto [it, neu] = stelle_.try_emplace(schluessel_);
      if (!neu) {
        // The later part's merged values are its latest: they win key by key.
        logBlock& frueher = (*it->second.first)[it->second.second];
        for (auto& [k, v] : b.Zeilen) frueher.Zeilen[k] = std::move(v);
        continue;
      }
      auto& meine = bloecke[label];
      it->second = {&meine, meine.size()};
      meine.push_back(std::move(b));
    }
}

bool trennbar(std::string_view roh) {
  if (!roh.empty() && roh.back() == '\r') roh.remove_suffix(1);
  if (findeByte(roh, '\r') != std::string_view::npos) return false;
  while (!roh.empty() && roh.back() == ' ') roh.remove_suffix(1);
  std::string_view schluessel, wert;
  return !istBlockZeile(roh, schluessel, wert) &&
         findeText(roh, "warning: skipping unsupported chunk") == std::string_view::npos;
}

LogBloecke leseLogBloecke(std::string_view log) {
  BlockLeser l;
  jedeZeile(log, [&](std::string_view z) { return l.zeile(z), true; });
  return std::move(l.bloecke);
}

std::vector<logBlock> letzteBloecke(const std::vector<logBlock>& bloecke) {
  std::vector<logBlock> aus;
  std::map<std::string, std::size_t> stelle;
  for (const logBlock& b : bloecke) {
    auto [it, neu] = stelle.try_emplace(b.Name, aus.size());
    if (neu) {
      aus.push_back(b);
      continue;
    }
    for (const auto& [k, v] : b.Zeilen) aus[it->second].Zeilen[k] = v;
  }
  return aus;
}

double zahl(std::string_view text) {
  std::size_t a = 0;
  while (a < text.size() && istWeiss(text[a])) ++a;
  std::size_t e = a;
  while (e < text.size() && !istWeiss(text[e])) ++e;
  if (a == e) return 0;  // an empty text reads as the appended " 0"
  double w = 0;
  return leseDouble(text.substr(a, e - a), w) ? w : 0;
}

double zahlWert(const Json& wert) {
  if (!wert.istZahl()) return 0;
  double w = 0;
  return leseDouble(wert.zahlText(), w) ? w : 0;
}

bool findeObsVersion(std::string_view text, Version& v) {
  static const RE2 re(R"(OBS (\d+)\.(\d+)\.(\d+))", logMuster());
  re2::StringPiece a, b, c;
  v = Version{};
  if (!RE2::PartialMatch(text, re, &a, &b, &c)) return false;
  long long x = 0;
  // Digits beyond an int's range are no version OBS has; they read as 0.
  auto teil = [&](re2::StringPiece s) {
    return leseGanz(std::string_view(s.data(), s.size()), x) && x <= 1'000'000'000 ? static_cast<int>(x) : 0;
  };
  v.major = teil(a);
  v.minor = teil(b);
  v.patch = teil(c);
  return true;
}

Version obsVersion(std::string_view log) {
  Version v;
  findeObsVersion(log, v);
  return v;
}

bool versionKleiner(std::string_view a, std::string_view b) {
  if (a.starts_with('v')) a.remove_prefix(1);
  if (b.starts_with('v')) b.remove_prefix(1);
  auto teile = [](std::string_view s) {
    std::vector<long long> t;
    std::size_t pos = 0;
    while (true) {
      std::size_t p = s.find('.', pos);
      long long w = 0;
      if (!leseGanz(s.substr(pos, p == std::string_view::npos ? std::string_view::npos : p - pos), w)) w = 0;
      t.push_back(w);
      if (p == std::string_view::npos) break;
      pos = p + 1;
    }
    return t;
  };
  auto x = teile(a), y = teile(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    long long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q;
  }
  return false;
}

std::string grafikkarte(std::string_view log) { return grafikkarte(leseLogWerte(log, nullptr)); }

const std::array<BildVerlust, 3> bildVerluste{{
    {"frames_render", R"(lagged frames due to rendering lag/stalls: \d+ \(([\d.]+)%\))",
     "Bilder gehen beim Zeichnen verloren (Grafikkarte überlastet)", "Frames are lost while rendering (GPU overloaded)",
     "OBS schafft es nicht, die Szenen rechtzeitig zusammenzusetzen, weil die Grafikkarte voll ausgelastet ist. "
     "Der Stream ruckelt dann, auch wenn das Spiel selbst flüssig läuft.",
     "OBS cannot compose the scenes in time because the graphics card is fully loaded. The stream stutters even "
     "when the game itself runs smoothly.",
     "Begrenze die Bildrate des Spiels (zum Beispiel 144 statt unbegrenzt), starte OBS als Administrator (dann hat "
     "es Vorrang auf der Grafikkarte), entferne unnötige Quellen und Filter und nutze keine Kameras in 4K.",
     "Cap the game's frame rate (for example 144 instead of unlimited), run OBS as administrator (it then gets "
     "priority on the graphics card), remove needless sources and filters and do not use cameras in 4K."},
    {"frames_encoder", R"(skipped frames due to encoding lag: \d+/\d+ \(([\d.]+)%\))",
     "Bilder gehen beim Kodieren verloren (Encoder überlastet)", "Frames are lost while encoding (encoder overloaded)",
     "Der Encoder (meist NVENC) kommt mit den Bildern nicht hinterher. Die Zuschauer sehen Ruckler.",
     "The encoder (mostly NVENC) cannot process the frames in time. Viewers see stutters.",
     "Stell in Einstellungen → Ausgabe das Preset eine Stufe schneller (zum Beispiel P5 statt P7), schalte "
     "„Multipass“ aus und nimm nicht zusätzlich mit einem eigenen Encoder auf.",
     "In Settings → Output, set the preset one step faster (for example P5 instead of P7), turn “Multipass” off "
     "and do not run a second recording with its own encoder."},
    {"frames_netz", R"(dropped frames due to insufficient bandwidth/connection stalls: \d+ \(([\d.]+)%\))",
     "Bilder gehen unterwegs verloren (Internet)", "Frames are lost on the way (internet)",
     "Deine Internetverbindung schafft die eingestellte Bitrate nicht immer. Die Plattform bekommt Lücken, die "
     "Zuschauer sehen eingefrorene Bilder.",
     "Your internet connection cannot always carry the set bitrate. The platform gets gaps and viewers see "
     "frozen frames.",
     "Senke die Bitrate etwas, nutze ein LAN-Kabel statt WLAN, wähle einen näheren Server und halte andere "
     "Uploads an, solange du streamst.",
     "Lower the bitrate a little, use a LAN cable instead of Wi-Fi, pick a closer server and stop other uploads "
     "while you stream."},
}};

std::pair<double, bool> groessterWert(std::string_view log, std::string_view muster) {
  RE2 re(muster, logMuster());
  re2::StringPiece rest(log.data(), log.size());
  re2::StringPiece g;
  double max = 0;
  bool gefunden = false;
  while (RE2::FindAndConsume(&rest, re, &g)) {
    gefunden = true;
    max = std::max(max, zahl(std::string_view(g.data(), g.size())));
  }
  return {max, gefunden};
}

namespace {

// "<literal><digits>[/<digits>] (<digits and dots>%)": the lost-frame lines,
// read by hand because a third of a long log can be such lines.
struct VerlustForm {
  std::string_view vor;
  bool mitGesamt;  // "n/m" instead of "n"
};
constexpr std::array<VerlustForm, 3> verlustFormen{{
    {"lagged frames due to rendering lag/stalls: ", false},
    {"skipped frames due to encoding lag: ", true},
    {"dropped frames due to insufficient bandwidth/connection stalls: ", false},
}};

// The text every form holds, and where it lies in each.
constexpr std::string_view verlustKern = "frames due to";
constexpr auto vorKerne = [] {
  std::array<std::size_t, verlustFormen.size()> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = verlustFormen[i].vor.find(verlustKern);
  return a;
}();

std::size_t ziffern(std::string_view s, std::size_t p) {
  std::size_t a = p;
  while (p < s.size() && istZiffer(s[p])) ++p;
  return p - a;
}

// The percentage text of a form's line when its digits follow at q; nullopt when they do not.
std::optional<std::string_view> verlustProzent(std::string_view z, const VerlustForm& f, std::size_t q) {
  std::size_t n = ziffern(z, q);
  if (n == 0) return std::nullopt;
  q += n;
  if (f.mitGesamt) {
    if (q >= z.size() || z[q] != '/' || (n = ziffern(z, q + 1)) == 0) return std::nullopt;
    q += 1 + n;
  }
  if (z.substr(q, 2) != " (") return std::nullopt;
  std::size_t a = q + 2, b = a;
  while (b < z.size() && (istZiffer(z[b]) || z[b] == '.')) ++b;
  if (b == a || z.substr(b, 2) != "%)") return std::nullopt;
  return z.substr(a, b - a);
}

}  // namespace

void VerlustLeser::zeile(std::string_view z) {
  // Every form holds this text: one search finds the places of all three.
  for (std::size_t p = findeText(z, verlustKern); p != std::string_view::npos; p = findeText(z, verlustKern, p + 1))
    for (std::size_t i = 0; i < verlustFormen.size(); ++i) {
      const VerlustForm& f = verlustFormen[i];
      const std::size_t vorKern = vorKerne[i];
      if (p < vorKern || z.substr(p - vorKern, f.vor.size()) != f.vor) continue;
      if (auto g = verlustProzent(z, f, p - vorKern + f.vor.size())) {
        werte[i].second = true;
        werte[i].first = std::max(werte[i].first, zahl(*g));
      }
    }
}

void VerlustLeser::anhaengen(const VerlustLeser& danach) {
  for (std::size_t i = 0; i < werte.size(); ++i) {
    if (!danach.werte[i].second) continue;
    werte[i].first = werte[i].second ? std::max(werte[i].first, danach.werte[i].first) : danach.werte[i].first;
    werte[i].second = true;
  }
}

std::array<std::pair<double, bool>, 3> alleVerluste(std::string_view log) {
  VerlustLeser l;
  jedeZeile(log, [&](std::string_view z) { return l.zeile(z), true; });
  return l.werte;
}

std::pair<double, double> hatLag(std::string_view log) {
  auto v = alleVerluste(log);
  return {v[0].first, v[1].first};
}

void LeinwandLeser::zeile(std::string_view z) {
  // In line order: an "fps:" before a reset marker still belongs to an earlier reset.
  auto lies = [&](std::string_view teil) {
    if (!nachReset_) return;
    // The first "fps:", white space, digits, "/", digits (a camera's
    // "fps: 25.00" is none), read by hand: in a log of many cameras such
    // lines are many.
    std::string_view a, b;
    for (std::size_t p = findeText(teil, "fps:"); p != std::string_view::npos; p = findeText(teil, "fps:", p + 1)) {
      std::size_t q = p + 4, r = q;
      while (r < teil.size() && istS(teil[r])) ++r;
      std::size_t n = ziffern(teil, r);
      if (r == q || n == 0 || r + n >= teil.size() || teil[r + n] != '/') continue;
      std::size_t m = ziffern(teil, r + n + 1);
      if (m == 0) continue;
      a = teil.substr(r, n);
      b = teil.substr(r + n + 1, m);
      break;
    }
    if (a.empty()) return;
    double zaehler = zahl(a), nenner = zahl(b);
    nachReset_ = false;
    if (mitten_) {
      // Belongs to a reset before this reader's lines, if there is one waiting.
      vorZaehler_ = zaehler;
      vorNenner_ = nenner;
      vorResetGefunden_ = true;
      return;
    }
    zaehler_ = zaehler;
    nenner_ = nenner;
    gefunden_ = true;
  };
  constexpr std::string_view marke = "video settings reset:";
  for (std::size_t reset = findeText(z, marke); reset != std::string_view::npos; reset = findeText(z, marke)) {
    lies(z.substr(0, reset));
    nachReset_ = true;
    mitten_ = false;
    z.remove_prefix(reset + marke.size());
  }
  lies(z);
}

void LeinwandLeser::anhaengen(const LeinwandLeser& danach) {
  if (nachReset_ && danach.vorResetGefunden_) {
    zaehler_ = danach.vorZaehler_;
    nenner_ = danach.vorNenner_;
    gefunden_ = true;
    nachReset_ = false;
  }
  if (danach.mitten_) return;  // no reset of its own: nothing more to take
  if (danach.gefunden_) {
    zaehler_ = danach.zaehler_;
    nenner_ = danach.nenner_;
    gefunden_ = true;
  }
  nachReset_ = danach.nachReset_;
}

double LeinwandLeser::fps() const { return !gefunden_ || nenner_ == 0 ? 0 : zaehler_ / nenner_; }

double leinwandFps(std::string_view log) {
  LeinwandLeser l;
  jedeZeile(log, [&](std::string_view z) { return l.zeile(z), true; });
  return l.fps();
}

void BasisLeser::zeile(std::string_view z) {
  static const RE2 re(R"(^base resolution:\s+(\d+)x(\d+))", logMuster());
  for (std::size_t p = findeText(z, "base resolution:"); p != std::string_view::npos; p = findeText(z, "base resolution:", p + 1)) {
    re2::StringPiece b, h;
    if (!RE2::PartialMatch(z.substr(p), re, &b, &h)) continue;
    breite = zahl(std::string_view(b.data(), b.size()));
    hoehe = zahl(std::string_view(h.data(), h.size()));
    gefunden = true;
  }
}

void BasisLeser::anhaengen(const BasisLeser& danach) {
  if (danach.gefunden) *this = danach;
}

bool basisAufloesung(std::string_view log, double& breite, double& hoehe) {
  BasisLeser l;
  jedeZeile(log, [&](std::string_view z) { return l.zeile(z), true; });
  if (!l.gefunden) return false;
  breite = l.breite;
  hoehe = l.hoehe;
  return true;
}

std::string prozent(double wert) {
  if (aktuelleSprache() == "de") return dezimal(fmt::sprintf("%.1f", wert)) + " %";
  return fmt::sprintf("%.1f%%", wert);
}

std::string bildrate(double wert) {
  std::string s = fmt::sprintf("%.2f", wert);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return dezimal(s);
}

}  // namespace quorva::analyse
