// One pass over the log for every check. A handed-in log can be hundreds of
// megabytes, so each line is looked at once: the line readers take it, and
// the facts of the log's head are looked for only until they are found.
#include <re2/re2.h>

#include <charconv>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "basis/sprache.h"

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

// "HH:MM:SS.mmm: adding N milliseconds of audio buffering, total audio
// buffering is now M milliseconds" with an optional " (source: name)".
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
  aus.quelle.clear();
  if (z.substr(p, quelle.size()) == quelle) {
    std::string_view rest = z.substr(p + quelle.size());
    std::size_t zu = rest.rfind(')');
    if (zu != std::string_view::npos) {
      aus.mitQuelle = true;
      aus.quelle = std::string(rest.substr(0, zu));
    }
  }
  return true;
}

std::string stueck(re2::StringPiece s) { return std::string(s.data(), s.size()); }

// Every match of a one-group pattern in a line that holds its literal part.
template <class F>
void jederTreffer(std::string_view z, std::string_view literal, const RE2& re, F&& f) {
  if (z.find(literal) == std::string_view::npos) return;
  re2::StringPiece rest(z.data(), z.size()), g;
  while (RE2::FindAndConsume(&rest, re, &g)) f(stueck(g));
}

// The head facts: found once, then no longer looked for.
struct Kopf {
  std::string_view literal;
  const RE2* muster;
  std::optional<std::string> LogWerte::*ziel;
};

}  // namespace

std::string grafikkarte(const LogWerte& w) {
  if (!w.grafikkarten.empty()) return w.grafikkarten.front().first;
  return T("deine Grafikkarte", "your graphics card");
}

LogWerte leseLogWerte(std::string_view log, LogBloecke* bloecke, bool nvidia) {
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

  LogWerte w;
  BlockLeser bl;
  VerlustLeser vl;
  EncoderLeser el;
  LeinwandLeser ll;
  BasisLeser basis;
  bool version = false;
  // The driver line belongs to the adapter above it when it follows within a
  // few lines and before the next adapter.
  std::size_t treiberAbstand = std::string_view::npos;
  PufferZeile pz;
  std::size_t offeneKoepfe = koepfe.size();

  jedeZeile(log, [&](std::string_view z) {
    if (bloecke) bl.zeile(z);
    vl.zeile(z);
    el.zeile(z);
    ll.zeile(z);
    basis.zeile(z);

    if (!w.start) {
      int h, m, s;
      std::size_t p;
      if (zeitAmAnfang(z, h, m, s, p)) w.start = h * 3600LL + m * 60LL + s;
    }
    if (pufferZeile(z, pz)) w.puffer.push_back(pz);

    if (offeneKoepfe > 0) {
      for (const Kopf& k : koepfe) {
        if (w.*k.ziel || z.find(k.literal) == std::string_view::npos) continue;
        re2::StringPiece g;
        if (RE2::PartialMatch(z, *k.muster, &g)) {
          w.*k.ziel = trimme(std::string_view(g.data(), g.size()));
          --offeneKoepfe;
        }
      }
    }
    if (!w.kerne && z.find("Physical Cores: ") != std::string_view::npos) {
      re2::StringPiece p, l;
      if (RE2::PartialMatch(z, kerne, &p, &l)) w.kerne = std::pair{stueck(p), stueck(l)};
    }
    if (!w.windows && z.find("Windows Version: ") != std::string_view::npos) {
      re2::StringPiece v, b, r;
      if (RE2::PartialMatch(z, windows, &v, &b, &r)) w.windows = std::array{stueck(v), stueck(b), stueck(r)};
    }
    if (!version && z.find("OBS ") != std::string_view::npos) {
      w.version = obsVersion(z);
      version = w.version.major || w.version.minor || w.version.patch;
    }
    if (!w.twitch)
      w.twitch = z.find("Preparing enhanced broadcasting stream") != std::string_view::npos ||
                 z.find("multitrack video") != std::string_view::npos;

    bool neuerAdapter = false;
    jederTreffer(z, "Adapter ", adapter, [&](std::string name) {
      w.grafikkarten.emplace_back(trimme(name), "");
      neuerAdapter = true;
    });
    if (neuerAdapter) {
      treiberAbstand = 0;
    } else if (treiberAbstand < 400 && z.find("Driver Version: ") != std::string_view::npos) {
      re2::StringPiece v;
      if (RE2::PartialMatch(z, treiber, &v)) {
        w.grafikkarten.back().second = stueck(v);
        treiberAbstand = std::string_view::npos;
      }
    }
    if (treiberAbstand != std::string_view::npos && !neuerAdapter) treiberAbstand += z.size() + 2;

    jederTreffer(z, "Source ID '", quelltyp, [&](std::string art) { w.fehlendeQuelltypen.insert(std::move(art)); });
    jederTreffer(z, "Module '", modul, [&](std::string pfad) { w.nichtGeladen.push_back(std::move(pfad)); });
    jederTreffer(z, "MP: Failed to open media: '", medien, [&](std::string eingabe) { ++w.fehlversuche[eingabe]; });
    if (nvidia && !w.nvidiaFehler) w.nvidiaFehler = RE2::PartialMatch(z, nvidiaRe);
    return true;
  });

  if (bloecke) *bloecke = std::move(bl.bloecke);
  w.verluste = vl.werte;
  w.encoder = std::move(el).ergebnis();
  w.leinwand = ll.fps();
  w.basis = basis.gefunden;
  w.basisBreite = basis.breite;
  w.basisHoehe = basis.hoehe;
  return w;
}

}  // namespace quorva::analyse
