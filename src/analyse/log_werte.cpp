// One pass over the log for every check. A handed-in log can be hundreds of
// megabytes, so each line is looked at once: the line readers take it, and
// the facts of the log's head are looked for only until they are found.
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "basis/helfer.h"
#include "basis/sprache.h"
#include "basis/textgruppe.h"

namespace quorva::analyse {

namespace {

bool ziffer(char c) { return c >= '0' && c <= '9'; }

int zweiZiffern(std::string_view z, std::size_t p) { return (z[p] - '0') * 10 + (z[p + 1] - '0'); }

// "HH:MM:SS.<digits>: " at the start; its three numbers.
bool zeitAmAnfang(std::string_view z, int& h, int& m, int& s, std::size_t& rest) {
  if (z.size() < 11 || !ziffer(z[0]) || !ziffer(z[1]) || z[2] != ':' || !ziffer(z[3]) || !ziffer(z[4]) ||
      z[5] != ':' || !ziffer(z[6]) || !ziffer(z[7]) || z[8] != '.')
    return false;
  std::size_t p = 9;
  while (p < z.size() && ziffer(z[p])) ++p;
  if (p == 9 || z.substr(p, 2) != ": ") return false;
  h = zweiZiffern(z, 0);
  m = zweiZiffern(z, 3);
  s = zweiZiffern(z, 6);
  rest = p + 2;
  return true;
}

// Digits at p as a number; a number beyond the range of long long counts as 0
// (it is no delay OBS can have). Moves p behind the digits; false without any.
bool ganzeZahl(std::string_view z, std::size_t& p, long long& aus) {
  std::size_t a = p;
  while (p < z.size() && ziffer(z[p])) ++p;
  if (p == a) return false;
  auto [ende, ec] = std::from_chars(z.data() + a, z.data() + p, aus);
  if (ec != std::errc() || ende != z.data() + p) aus = 0;
  return true;
}

// One "HH:MM:SS.mmm: adding N milliseconds of audio buffering, total audio
// buffering is now M milliseconds" line, with an optional " (source: name)".
struct PufferZeile {
  int h = 0, m = 0, s = 0;
  long long dazu = 0, gesamt = 0;
  bool mitQuelle = false;
  std::string_view quelle;
};

bool pufferZeile(std::string_view z, PufferZeile& aus) {
  std::size_t p = 0;
  if (!zeitAmAnfang(z, aus.h, aus.m, aus.s, p)) return false;
  constexpr std::string_view adding = "adding ";
  constexpr std::string_view mitte = " milliseconds of audio buffering, total audio buffering is now ";
  constexpr std::string_view ms = " milliseconds";
  constexpr std::string_view quelle = " (source: ";
  if (z.substr(p, adding.size()) != adding) return false;
  p += adding.size();
  if (!ganzeZahl(z, p, aus.dazu) || z.substr(p, mitte.size()) != mitte) return false;
  p += mitte.size();
  if (!ganzeZahl(z, p, aus.gesamt) || z.substr(p, ms.size()) != ms) return false;
  p += ms.size();
  aus.mitQuelle = false;
  aus.quelle = {};
  if (z.substr(p, quelle.size()) == quelle) {
    std::string_view rest = z.substr(p + quelle.size());
    std::size_t zu = rest.rfind(')');
    if (zu != std::string_view::npos) {
      aus.mitQuelle = true;
      aus.quelle = rest.substr(0, zu);
    }
  }
  return true;
}

// False only for a line that cannot be a buffering line: with the usual
// three-digit milliseconds, "adding" would begin right after ": ".
bool vielleichtPuffer(std::string_view z) {
  if (z.size() < 13 || !ziffer(z[9]) || !ziffer(z[10]) || !ziffer(z[11]) || z[12] != ':') return true;
  return z.size() > 14 && z[14] == 'a';
}

// Adds one buffering line to the sums; start is the log's first time stamp
// (seconds of the day), known before any buffering line since those carry one.
void zaehle(TonPuffer& t, const PufferZeile& p, long long start) {
  std::string name(p.quelle);
  if (p.mitQuelle && p.dazu >= 60) t.summen[name] += p.dazu;
  long long vergangen = p.h * 3600LL + p.m * 60LL + p.s - start;
  if (vergangen < 0) vergangen += 86400;  // past midnight
  if (vergangen > 300 && p.dazu >= 40) {
    t.spaetSumme += p.dazu;
    if (p.mitQuelle) t.spaet[name] = {p.h, p.m, vergangen / 60};
  }
  t.groesster = std::max(t.groesster, p.gesamt);
}

std::string stueck(re2::StringPiece s) { return std::string(s.data(), s.size()); }

// Every match of a one-group pattern in a line that holds its literal part.
template <class F>
void jederTreffer(bool literal, std::string_view z, const RE2& re, F&& f) {
  if (!literal) return;
  re2::StringPiece rest(z.data(), z.size()), g;
  while (RE2::FindAndConsume(&rest, re, &g)) f(stueck(g));
}

// The head facts: found once, then no longer looked for.
struct Kopf {
  std::string_view literal;
  const RE2* muster;
  std::optional<std::string> LogWerte::*ziel;
};

std::uint64_t bit(std::uint32_t text) { return std::uint64_t{1} << text; }

// The places of the looked-for texts in the log, only ever moved forward: a
// line holds a text exactly when one of its places lies inside the line. The
// texts are searched together (TextGruppe), a window at a time just ahead of
// the lines being read, so that the log comes from memory once for all texts
// and lines. Only the few lines that hold a text are looked at closer; most
// lines hold none of the texts still asked for, and are passed with one
// comparison. No text holds a line feed.
class Nadeln {
 public:
  Nadeln(std::string_view log, const TextGruppe& texte) : log_(log), texte_(texte) {}
  Nadeln(const Nadeln&) = delete;
  // The texts log[anfang, ende) holds, as bits by their index; anfang never
  // goes back between calls.
  std::uint64_t in(std::size_t anfang, std::size_t ende) {
    bis(anfang, ende);
    std::uint64_t da = 0;
    for (std::size_t k = k_; k < treffer_.size() && treffer_[k].pos < ende; ++k) da |= bit(treffer_[k].text);
    return da;
  }
  // A text no longer asked for (its value is found), or asked for again.
  void schalte(std::uint32_t text, bool an) {
    if (an)
      aktiv_ |= bit(text);
    else
      aktiv_ &= ~bit(text);
  }
  // The texts still asked for.
  std::uint64_t aktiv() const { return aktiv_; }
  // The first place at or after ab where a text asked for begins, when it
  // begins before grenze; else grenze.
  std::size_t erster(std::size_t ab, std::size_t grenze) {
    bis(ab, ab);
    std::size_t k = 0;  // counted from k_, which mehr() moves when it drops what lies before it
    while (true) {
      for (; k_ + k < treffer_.size(); ++k) {
        const TextGruppe::Treffer& t = treffer_[k_ + k];
        if (t.pos >= grenze) return grenze;
        if (aktiv_ & bit(t.text)) return t.pos;
      }
      if (gesucht_ >= grenze || gesucht_ >= log_.size()) return grenze;
      mehr();
    }
  }

 private:
  static constexpr std::size_t fenster = 64 * 1024;
  // Drops the places before anfang and searches on until every place that
  // begins before ende is known.
  void bis(std::size_t anfang, std::size_t ende) {
    if (gesucht_ <= anfang) {
      treffer_.clear();
      k_ = 0;
      gesucht_ = anfang;
    }
    while (k_ < treffer_.size() && treffer_[k_].pos < anfang) ++k_;
    while (gesucht_ < ende && gesucht_ < log_.size()) mehr();
  }
  void mehr() {
    if (k_ > 0 && 2 * k_ >= treffer_.size()) {
      treffer_.erase(treffer_.begin(), treffer_.begin() + static_cast<std::ptrdiff_t>(k_));
      k_ = 0;
    }
    std::size_t grenze = std::min(log_.size(), gesucht_ + fenster);
    texte_.finde(log_, gesucht_, grenze, treffer_);
    gesucht_ = grenze;
  }

  std::string_view log_;
  const TextGruppe& texte_;
  std::vector<TextGruppe::Treffer> treffer_;  // every place found, from k_ on at or after the last anfang
  std::size_t k_ = 0;
  std::size_t gesucht_ = 0;  // every place that begins before this is in treffer_
  std::uint64_t aktiv_ = ~std::uint64_t{0};
};

}  // namespace

std::string grafikkarte(const LogWerte& w) {
  if (!w.grafikkarten.empty()) return w.grafikkarten.front().first;
  return T("deine Grafikkarte", "your graphics card");
}

namespace {

// What the readers found in one part of the log.
struct Teil {
  explicit Teil(bool mitten) : ll(mitten) {}
  LogWerte w;
  BlockLeser bl{true};
  VerlustLeser vl;
  EncoderLeser el;
  LeinwandLeser ll;
  BasisLeser basis;
  bool version = false;
  std::set<std::string> module;  // those in w.nichtGeladen
};

// What the parts tell each other while they read: a fact of which only the
// first counts need not be looked for in a part behind one that has it, and
// a yes/no that one part has found is found.
struct Gemeinsam {
  // The first part (by place in the log) that has found a value.
  struct Erster {
    std::atomic<std::size_t> teil{std::numeric_limits<std::size_t>::max()};
    bool vor(std::size_t nr) const { return teil.load(std::memory_order_relaxed) < nr; }
    void melde(std::size_t nr) {
      std::size_t alt = teil.load(std::memory_order_relaxed);
      while (nr < alt && !teil.compare_exchange_weak(alt, nr, std::memory_order_relaxed)) {
      }
    }
  };
  std::array<Erster, 7> koepfe;
  Erster kerne, windows, version;
  std::atomic<bool> twitch{false}, nvidia{false};
};

// Reads the lines of log[von, bis); von is the start of a line, and bis the
// start of one or the log's end. start: seconds of the day of the log's first
// time stamp. The readers are told apart from the whole log (Nadel, the look
// ahead for a driver line) by offsets into it.
void liesTeil(std::string_view log, std::size_t von, std::size_t bis, std::optional<long long> start,
              bool mitBloecken, std::size_t nr, Gemeinsam& g, Teil& t) {
  static const RE2 cpu(R"(CPU Name: (.+))", logMuster());
  static const RE2 kerne(R"(Physical Cores: (\d+), Logical Cores: (\d+))", logMuster());
  static const RE2 speicher(R"(Physical Memory: (\d+)MB Total)", logMuster());
  static const RE2 adapter(R"(Adapter \d+: (.+))", logMuster());
  static const RE2 treiber(R"(Driver Version: ([\d.]+))", logMuster());
  static const RE2 windows(R"(Windows Version: ([^ ]+) Build (\d+) \(release: ([^;]*);)", logMuster());
  static const RE2 hags(R"(HAGS Status:\s*(\w+))", logMuster());
  static const RE2 spielmodus(R"(Game Mode: (\w+))", logMuster());
  static const RE2 admin(R"(Running as administrator: (\w+))", logMuster());
  static const RE2 ton(R"(samples per sec: (\d+))", logMuster());
  static const RE2 quelltyp(R"(Source ID '([^']+)' not found)", logMuster());
  static const RE2 modul(R"(Module '([^']+)' not loaded)", logMuster());
  static const RE2 medien(R"(MP: Failed to open media: '([^']+)')", logMuster());
  static const RE2 nvidiaRe(R"((?i)(nvafx|nvidia audio).*(error|fail)|Error - '\(null\)')", logMuster());
  static const std::array<Kopf, 7> koepfe{{
      {"CPU Name: ", &cpu, &LogWerte::cpu},
      {"Physical Memory: ", &speicher, &LogWerte::speicher},
      {"Driver Version: ", &treiber, &LogWerte::treiber},
      {"HAGS Status:", &hags, &LogWerte::hags},
      {"Game Mode: ", &spielmodus, &LogWerte::spielmodus},
      {"Running as administrator: ", &admin, &LogWerte::admin},
      {"samples per sec: ", &ton, &LogWerte::tonRate},
  }};

  LogWerte& w = t.w;
  PufferZeile pz;
  std::size_t offeneKoepfe = koepfe.size();
  std::array<bool, koepfe.size()> zu{};  // found here, or in a part before this one

  // The facts and source errors are matched on the line as read: the values
  // then are what the log says, with any trailing blank or carriage return
  // trimmed where the value is trimmed.
  // The texts looked for: the head facts' first (by their place in koepfe), then these.
  enum : std::uint32_t {
    verlust = koepfe.size(), reset, fps, basisN, kerneN, windowsN, obsN, twitch1, twitch2, adapterN, quelleN, modulN,
    medienN, kopfN, pufferN, nvidia1, nvidia2, nvidia3, anzahlTexte
  };
  // Every header of a settings or encoder block holds "settings", every buffering line "milliseconds of audio
  // buffering": with those, a line that holds none of the texts asked for is read by none of the readers while
  // no block is open, and such lines are not even cut apart (see below). Every line the NVIDIA pattern (which
  // ignores case) matches holds one of its three texts here, in some case.
  static const TextGruppe texte = [] {
    const std::pair<std::uint32_t, TextGruppe::Text> weitere[] = {
        {verlust, "frames due to"}, {reset, "video settings reset:"}, {fps, "fps:"}, {basisN, "base resolution:"},
        {kerneN, "Physical Cores: "}, {windowsN, "Windows Version: "}, {obsN, "OBS "},
        {twitch1, "Preparing enhanced broadcasting stream"}, {twitch2, "multitrack video"}, {adapterN, "Adapter "},
        {quelleN, "Source ID '"}, {modulN, "Module '"}, {medienN, "MP: Failed to open media: '"},
        {kopfN, "settings"}, {pufferN, "milliseconds of audio buffering"}, {nvidia1, {"nvafx", true}},
        {nvidia2, {"nvidia audio", true}}, {nvidia3, {"(null)'", true}}};
    // A text is put at its index: one left out stays empty, which TextGruppe refuses.
    std::vector<TextGruppe::Text> v(anzahlTexte, "");
    for (std::size_t i = 0; i < koepfe.size(); ++i) v[i] = koepfe[i].literal;
    for (const auto& [nr, text] : weitere) v[nr] = text;
    return TextGruppe(std::move(v));
  }();
  Nadeln gruppe(log, texte);
  // A value of which only the first counts is no longer looked for once this
  // part or one before it has it.
  auto schliesseGefundene = [&] {
    for (std::size_t i = 0; i < koepfe.size(); ++i)
      if (!zu[i] && g.koepfe[i].vor(nr)) {
        zu[i] = true;
        --offeneKoepfe;
      }
    for (std::uint32_t i = 0; i < koepfe.size(); ++i) gruppe.schalte(i, !zu[i]);
    gruppe.schalte(kerneN, !w.kerne && !g.kerne.vor(nr));
    gruppe.schalte(windowsN, !w.windows && !g.windows.vor(nr));
    gruppe.schalte(obsN, !t.version && !g.version.vor(nr));
    const bool twitch = !w.twitch && !g.twitch.load(std::memory_order_relaxed);
    gruppe.schalte(twitch1, twitch);
    gruppe.schalte(twitch2, twitch);
    const bool nvidia = !w.nvidiaFehler && !g.nvidia.load(std::memory_order_relaxed);
    for (std::uint32_t i : {nvidia1, nvidia2, nvidia3}) gruppe.schalte(i, nvidia);
  };
  std::size_t zeilen = 0;

  auto zeile = [&](std::string_view z, std::string_view roh) {
    const std::size_t anfang = static_cast<std::size_t>(roh.data() - log.data()), ende = anfang + roh.size();
    if (++zeilen % 1024 == 1) schliesseGefundene();
    gruppe.schalte(fps, t.ll.wartet());
    // z may hold a text roh does not: z is roh without its end, or a copy
    // when the line has a carriage return inside; such rare lines go to every reader.
    const bool kopie = z.data() != roh.data();
    const std::uint64_t da = gruppe.in(anfang, ende);
    const bool ohne = !kopie && !(da & gruppe.aktiv());
    // roh holds the text.
    // A settings block begins with "[" after the time stamp; the block
    // readers need other lines only while a block is open.
    const bool kopf = z.size() > 14 && z[14] == '[';
    if (mitBloecken && (kopf || t.bl.offen())) t.bl.zeile(z);
    if (kopf || t.el.offen()) t.el.zeile(z);
    if (start && vielleichtPuffer(z) && pufferZeile(z, pz)) zaehle(w.ton, pz, *start);
    // The rest reads only lines that hold one of the texts.
    if (ohne) return;

    auto hat = [&](std::uint32_t text) { return (da & bit(text)) != 0; };
    auto hatZ = [&](std::uint32_t text) { return kopie || hat(text); };
    if (hatZ(verlust)) t.vl.zeile(z);
    if (hatZ(reset) || (t.ll.wartet() && hatZ(fps))) t.ll.zeile(z);
    if (hatZ(basisN)) t.basis.zeile(z);

    if (offeneKoepfe > 0) {
      for (std::uint32_t i = 0; i < koepfe.size(); ++i) {
        const Kopf& k = koepfe[i];
        if (zu[i]) continue;
        if (g.koepfe[i].vor(nr)) {
          zu[i] = true;
          --offeneKoepfe;
          continue;
        }
        if (!hat(i)) continue;
        re2::StringPiece wert;
        if (RE2::PartialMatch(roh, *k.muster, &wert)) {
          w.*k.ziel = trimme(std::string_view(wert.data(), wert.size()));
          g.koepfe[i].melde(nr);
          zu[i] = true;
          --offeneKoepfe;
          gruppe.schalte(i, false);
        }
      }
    }
    if (!w.kerne && !g.kerne.vor(nr) && hat(kerneN)) {
      re2::StringPiece a, b;
      if (RE2::PartialMatch(roh, kerne, &a, &b)) {
        w.kerne = std::pair{stueck(a), stueck(b)};
        g.kerne.melde(nr);
        gruppe.schalte(kerneN, false);
      }
    }
    if (!w.windows && !g.windows.vor(nr) && hat(windowsN)) {
      re2::StringPiece v, b, r;
      if (RE2::PartialMatch(roh, windows, &v, &b, &r)) {
        w.windows = std::array{stueck(v), stueck(b), stueck(r)};
        g.windows.melde(nr);
        gruppe.schalte(windowsN, false);
      }
    }
    if (!t.version && !g.version.vor(nr) && hat(obsN) && (t.version = findeObsVersion(roh, w.version))) {
      g.version.melde(nr);
      gruppe.schalte(obsN, false);
    }
    if (!w.twitch && !g.twitch.load(std::memory_order_relaxed) && (w.twitch = hat(twitch1) || hat(twitch2))) {
      g.twitch = true;
      gruppe.schalte(twitch1, false);
      gruppe.schalte(twitch2, false);
    }
    if (!w.nvidiaFehler && !g.nvidia.load(std::memory_order_relaxed) && (hat(nvidia1) || hat(nvidia2) || hat(nvidia3)) &&
        (w.nvidiaFehler = RE2::PartialMatch(roh, nvidiaRe))) {
      g.nvidia = true;
      for (std::uint32_t i : {nvidia1, nvidia2, nvidia3}) gruppe.schalte(i, false);
    }

    jederTreffer(hat(adapterN), roh, adapter, [&](std::string name) {
      name = trimme(name);
      for (const auto& [n, ver] : w.grafikkarten)
        if (n == name) return;
      // The driver line belongs to the adapter when it follows within 400
      // characters and before the next "Adapter ": a short look ahead.
      // Only a next "Adapter " that begins within the 400 characters matters:
      // the search never reads further (a log with one adapter has no next one).
      constexpr std::string_view naechster = "Adapter ";
      std::string_view nach = log.substr(static_cast<std::size_t>(roh.data() + roh.size() - log.data()));
      nach = nach.substr(0, std::min<std::size_t>(
                                findeText(nach.substr(0, 400 + naechster.size() - 1), naechster), 400));
      re2::StringPiece v;
      w.grafikkarten.emplace_back(std::move(name), RE2::PartialMatch(nach, treiber, &v) ? stueck(v) : "");
    });

    jederTreffer(hat(quelleN), roh, quelltyp, [&](std::string art) { w.fehlendeQuelltypen.insert(std::move(art)); });
    jederTreffer(hat(modulN), roh, modul, [&](std::string pfad) {
      if (t.module.insert(pfad).second) w.nichtGeladen.push_back(std::move(pfad));
    });
    jederTreffer(hat(medienN), roh, medien, [&](std::string eingabe) { ++w.fehlversuche[eingabe]; });
  };

  // A carriage return inside a line (not before its line feed) makes the line
  // read as a copy without it, which may hold a text the line as read does
  // not: a part with such a line reads every line.
  const bool springen = findeCrOhneLf(log, von, bis) == std::string_view::npos;
  constexpr std::size_t fenster = 64 * 1024;
  std::string ohneCr;
  std::string_view z, roh;
  for (std::size_t pos = von; pos < bis || (pos == bis && bis == log.size());) {
    // Where no block is open and no line needs to be looked at one by one,
    // the next line that holds a text asked for is the next to read: the
    // lines before it are passed without being cut apart, a window at a time.
    if (springen && !(mitBloecken && t.bl.offen()) && !t.el.offen()) {
      schliesseGefundene();
      gruppe.schalte(fps, t.ll.wartet());
      std::size_t grenze = std::min(bis, pos + fenster), naechster = gruppe.erster(pos, grenze);
      if (naechster == bis) break;
      // From the start of the line that holds it.
      std::size_t lf = findeByteZurueck(log, '\n', pos, naechster);
      pos = lf == std::string_view::npos ? pos : lf + 1;
    }
    std::size_t ende = roheZeile(log, pos, ohneCr, z, roh);
    zeile(z, roh);
    if (ende == log.size()) break;
    pos = ende + 1;
  }
}

// The first value found wins: an earlier part's, else the later one's.
template <class T>
void erster(T& frueher, T&& danach) {
  if (!frueher) frueher = std::move(danach);
}

// Takes in the part read right after t's lines.
void haengeAn(Teil& t, Teil&& d) {
  LogWerte &w = t.w, &n = d.w;
  t.bl.anhaengen(std::move(d.bl));
  t.vl.anhaengen(d.vl);
  t.el.anhaengen(std::move(d.el));
  t.ll.anhaengen(d.ll);
  t.basis.anhaengen(d.basis);
  if (!t.version && d.version) {
    t.version = true;
    w.version = n.version;
  }
  w.ton.groesster = std::max(w.ton.groesster, n.ton.groesster);
  w.ton.spaetSumme += n.ton.spaetSumme;
  for (auto& [name, summe] : n.ton.summen) w.ton.summen[name] += summe;
  for (auto& [name, spaet] : n.ton.spaet) w.ton.spaet[name] = spaet;
  for (auto ziel : {&LogWerte::cpu, &LogWerte::speicher, &LogWerte::treiber, &LogWerte::hags, &LogWerte::spielmodus,
                    &LogWerte::admin, &LogWerte::tonRate})
    erster(w.*ziel, std::move(n.*ziel));
  erster(w.kerne, std::move(n.kerne));
  erster(w.windows, std::move(n.windows));
  for (auto& karte : n.grafikkarten)
    if (std::none_of(w.grafikkarten.begin(), w.grafikkarten.end(), [&](const auto& k) { return k.first == karte.first; }))
      w.grafikkarten.push_back(std::move(karte));
  w.twitch = w.twitch || n.twitch;
  w.fehlendeQuelltypen.merge(n.fehlendeQuelltypen);
  for (auto& pfad : n.nichtGeladen)
    if (t.module.insert(pfad).second) w.nichtGeladen.push_back(std::move(pfad));
  for (auto& [eingabe, anzahl] : n.fehlversuche) w.fehlversuche[eingabe] += anzahl;
  w.nvidiaFehler = w.nvidiaFehler || n.nvidiaFehler;
}

// Where the log is cut into (at most) n parts of about the same size: each
// cut at the start of a line at which no block runs on (trennbar). The first
// entry is 0, the last the log's size.
std::vector<std::size_t> schnitte(std::string_view log, std::size_t n) {
  std::vector<std::size_t> aus{0};
  for (std::size_t i = 1; i < n; ++i) {
    std::size_t p = std::max(aus.back(), log.size() / n * i);
    std::size_t lf = findeByte(log, '\n', p);
    if (lf == std::string_view::npos) break;
    p = lf + 1;
    while (p < log.size()) {
      std::size_t e = findeByte(log, '\n', p);
      if (trennbar(log.substr(p, (e == std::string_view::npos ? log.size() : e) - p))) break;
      p = e == std::string_view::npos ? log.size() : e + 1;
    }
    if (p >= log.size()) break;
    aus.push_back(p);
  }
  aus.push_back(log.size());
  return aus;
}

}  // namespace

LogWerte leseLogWerte(std::string_view log, LogBloecke* bloecke, std::size_t teile) {
  // A few threads read the parts, each taking the next part as it finishes
  // one: up to six parts to a thread, so that a thread the system holds back
  // (other programs share the cores), or one that wakes late, costs only the
  // end of its part, and the threads finish at nearly the same time. Parts of
  // at least a megabyte: below that, a part costs more than it saves.
  const std::size_t faedenHoechstens = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  if (teile == 0) {
    constexpr std::size_t mindestens = 1u << 20;
    teile = std::clamp<std::size_t>(log.size() / mindestens, 1, 6 * faedenHoechstens);
  }
  // The buffering lines count from the log's first time stamp.
  std::optional<long long> start;
  jedeZeile(log, [&](std::string_view z) {
    int h, m, s;
    std::size_t p;
    if (!zeitAmAnfang(z, h, m, s, p)) return true;
    start = h * 3600LL + m * 60LL + s;
    return false;
  });

  std::vector<std::size_t> grenzen = schnitte(log, teile);
  std::vector<Teil> teil;
  teil.reserve(grenzen.size() - 1);
  for (std::size_t i = 0; i + 1 < grenzen.size(); ++i) teil.emplace_back(i > 0);
  Gemeinsam gemeinsam;
  auto lies = [&](std::size_t i) {
    liesTeil(log, grenzen[i], grenzen[i + 1], start, bloecke != nullptr, i, gemeinsam, teil[i]);
  };
  std::vector<std::exception_ptr> fehler(teil.size());
  {
    std::atomic<std::size_t> naechster{0};
    auto arbeite = [&] {
      for (std::size_t i; (i = naechster.fetch_add(1, std::memory_order_relaxed)) < teil.size();) {
        try {
          lies(i);
        } catch (...) {
          fehler[i] = std::current_exception();
        }
      }
    };
    mitHelfern(std::min(teil.size(), faedenHoechstens) - 1, arbeite);
  }
  for (const auto& f : fehler)
    if (f) std::rethrow_exception(f);
  for (std::size_t i = 1; i < teil.size(); ++i) haengeAn(teil[0], std::move(teil[i]));

  Teil& t = teil[0];
  LogWerte w = std::move(t.w);
  if (bloecke) *bloecke = std::move(t.bl.bloecke);
  w.verluste = t.vl.werte;
  w.encoder = std::move(t.el).ergebnis();
  w.leinwand = t.ll.fps();
  w.basis = t.basis.gefunden;
  w.basisBreite = t.basis.breite;
  w.basisHoehe = t.basis.hoehe;
  return w;
}

}  // namespace quorva::analyse
