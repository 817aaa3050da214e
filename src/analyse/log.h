#pragma once
// Reading the OBS log: settings blocks of sources, and the small routines the
// checks share (numbers, versions, lost frames, texts for percentages and
// frame rates). All are pure functions of their arguments and the process
// language; none of them fails.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "basis/json.h"
#include "basis/sprache.h"

#include "basis/suche.h"

namespace quorva::analyse {

// One settings block: a header line naming a source, then indented key lines.
struct logBlock {
  std::string Name;
  std::map<std::string, std::string> Zeilen;  // the first value of a key stays
  bool operator==(const logBlock&) const = default;
};

// Module label ("DShow Device") -> that label's blocks in log order.
using LogBloecke = std::map<std::string, std::vector<logBlock>>;

// One encoder of an encoder settings block (read by EncoderLeser, analyse/setup.h).
struct Encoder {
  std::string Name, Codec, Chip, Bitrate, Aufloesung, Preset;
  bool Teuer = false;
  std::string Extras;
  bool GPU = false;
  bool Twitch = false;
  std::map<std::string, std::string> roh;
  bool operator==(const Encoder&) const = default;
};

// Line readers. Each takes the log's lines one by one, as jedeZeile gives
// them, so that one pass over a log of many megabytes feeds every reader at
// once; the whole-log functions below run a single reader over a log.
class BlockLeser {
 public:
  // zusammen: each label keeps one block per source name, at its first place,
  // with every key at its latest value, as letzteBloecke makes of all blocks
  // (the checks read nothing else). A log that repeats its settings blocks
  // thousands of times then costs only the memory of its few sources.
  explicit BlockLeser(bool zusammen = false) : zusammen_(zusammen) {}
  void zeile(std::string_view z);
  // A block is open: the next line may belong to it.
  bool offen() const { return offen_ != nullptr; }
  // After the last line of this reader's part of a log: takes in the blocks
  // of the part right after it, read by a reader of its own that began at a
  // line no block runs over (see trennbar). Both merge (zusammen).
  void anhaengen(BlockLeser&& danach);
  LogBloecke bloecke;

 private:
  logBlock* offen_ = nullptr;
  bool zusammen_;
  // Merging: label and name -> place in bloecke[label]; the keys the open
  // block has set so far (within a block the first value of a key stays).
  std::map<std::string, std::pair<std::vector<logBlock>*, std::size_t>> stelle_;  // key: label, NUL, name
  std::vector<const std::string*> gesetzt_;
  std::string schluessel_;
};
// Lost frames per bildVerluste row: the largest percentage, and whether there was one.
class VerlustLeser {
 public:
  void zeile(std::string_view z);
  void anhaengen(const VerlustLeser& danach);  // the lines right after this reader's
  std::array<std::pair<double, bool>, 3> werte{};
};
// The canvas frame rate: "fps: a/b" after the last "video settings reset:" that has one.
class LeinwandLeser {
 public:
  // mitten: the reader begins inside a log, where it cannot know whether a
  // reset still waits for its "fps:"; it keeps the first "fps:" before its
  // own first reset apart, for anhaengen.
  explicit LeinwandLeser(bool mitten = false) : nachReset_(mitten), mitten_(mitten) {}
  void zeile(std::string_view z);
  double fps() const;
  // After a reset marker, until its "fps:" line: every line counts, not only
  // those with a marker.
  bool wartet() const { return nachReset_; }
  // Goes on with the lines a reader made with mitten = true read right after this one's.
  void anhaengen(const LeinwandLeser& danach);

 private:
  bool nachReset_ = false, gefunden_ = false;
  double zaehler_ = 0, nenner_ = 0;
  // Only with mitten: no reset read yet, and the "fps:" taken before the first.
  bool mitten_ = false, vorResetGefunden_ = false;
  double vorZaehler_ = 0, vorNenner_ = 0;
};
// The last "base resolution: WxH".
class BasisLeser {
 public:
  void zeile(std::string_view z);
  void anhaengen(const BasisLeser& danach);  // the lines right after this reader's
  bool gefunden = false;
  double breite = 0, hoehe = 0;
};

LogBloecke leseLogBloecke(std::string_view log);
// One block per source name at its first place; for each key the latest value wins.
std::vector<logBlock> letzteBloecke(const std::vector<logBlock>& bloecke);

// The first blank-separated field as a decimal number; 0 when it does not
// parse (also for numbers beyond the range of a double).
double zahl(std::string_view text);
// A number of the scene collection; 0 for anything that is not a number.
double zahlWert(const Json& wert);

struct Version {
  int major = 0, minor = 0, patch = 0;
  bool operator==(const Version&) const = default;
};
// The first "OBS a.b.c" in the log; 0.0.0 when there is none.
Version obsVersion(std::string_view log);
// The same, telling whether the text has such a match at all.
bool findeObsVersion(std::string_view text, Version& v);
// Dotted versions compared part by part; a missing or non-numeric part counts as 0.
bool versionKleiner(std::string_view a, std::string_view b);

// The first "Adapter N: name" of the log, else a generic phrase.
std::string grafikkarte(std::string_view log);

// The three kinds of lost frames OBS reports when a stream or recording ends.
struct BildVerlust {
  std::string_view ID;
  std::string_view Muster;  // group 1 = the percentage
  std::string_view TitelDe, TitelEn, WarumDe, WarumEn, LoesungDe, LoesungEn;
};
extern const std::array<BildVerlust, 3> bildVerluste;

// The largest percentage of every match of the pattern's group 1, and whether
// there was a match at all.
std::pair<double, bool> groessterWert(std::string_view log, std::string_view muster);
// groessterWert for every row of bildVerluste at once: only the lines that
// hold "frames due to" are matched, so the log is read once.
std::array<std::pair<double, bool>, 3> alleVerluste(std::string_view log);
// (worst render-lag percentage, worst encoding-lag percentage).
std::pair<double, double> hatLag(std::string_view log);

// Canvas frame rate of the last "video settings reset:" block; 0 without one
// or with a zero denominator.
double leinwandFps(std::string_view log);
// Width and height of the last "base resolution:" line; false without one.
bool basisAufloesung(std::string_view log, double& breite, double& hoehe);

std::string prozent(double wert);   // "1,2 %" / "1.2%"
std::string bildrate(double wert);  // "29,97" / "29.97", "30"

// Small text helpers of the checks.
std::string trimme(std::string_view s);
// The same as a view into s.
std::string_view ohneRand(std::string_view s);
// RE2 options for patterns on the log: its lines are bytes of unknown
// encoding and the patterns ASCII, so matching byte by byte is exact and never
// trips over broken UTF-8.
RE2::Options logMuster();
// For each pattern, whether it matches anywhere in text (false for one that
// does not compile). A log of many megabytes is read once for the texts the
// patterns need, and only the patterns whose texts are there are matched.
std::vector<bool> trefferIrgendwo(std::string_view text, const std::vector<std::string_view>& muster,
                                  const RE2::Options& optionen);
// One line of a log from pos (the start of a line): as read, up to, not
// including, the line feed (`roh`), and without carriage returns and trailing
// blanks (`z`; a copy in `ohne` when the line has a carriage return inside).
// Returns where the line ends: its line feed, or the log's size.
inline std::size_t roheZeile(std::string_view log, std::size_t pos, std::string& ohne, std::string_view& z,
                             std::string_view& roh) {
  // One search finds the line feed or a carriage return before it: in a
  // Windows log that is the CR of the line's CR LF, and the line holds no other.
  std::size_t ende = findeEinesVon(log, '\n', '\r', pos);
  bool crDrin = false;
  if (ende != std::string_view::npos && log[ende] == '\r') {
    if (ende + 1 < log.size() && log[ende + 1] == '\n') {
      ++ende;
    } else {
      crDrin = true;
      ende = findeByte(log, '\n', ende);
    }
  }
  if (ende == std::string_view::npos) ende = log.size();
  roh = log.substr(pos, ende - pos);
  z = roh;
  // Windows logs end every line with CR LF: a final CR costs nothing; only
  // a line with a CR inside is copied.
  if (!z.empty() && z.back() == '\r') z.remove_suffix(1);
  if (crDrin && findeByte(z, '\r') != std::string_view::npos) {
    ohne.clear();
    for (char c : z)
      if (c != '\r') ohne += c;
    z = ohne;
  }
  while (!z.empty() && z.back() == ' ') z.remove_suffix(1);
  return ende;
}
// The lines of a log, each twice (see roheZeile). Calls f(z, roh) for each;
// stops early when f returns false.
template <class F>
void jedeRoheZeile(std::string_view log, F&& f) {
  std::size_t pos = 0;
  std::string ohne;
  std::string_view z, roh;
  while (pos <= log.size()) {
    std::size_t ende = roheZeile(log, pos, ohne, z, roh);
    if (!f(z, roh)) return;
    if (ende == log.size()) break;
    pos = ende + 1;
  }
}
// The lines without carriage returns and trailing blanks: f(z).
template <class F>
void jedeZeile(std::string_view log, F&& f) {
  jedeRoheZeile(log, [&](std::string_view z, std::string_view) { return f(z); });
}

// The patterns of a block's header line and of an indented key line, matched
// by hand (they run on every line of logs of many megabytes). Header:
// "HH:MM:SS.mmm: [label: 'name'] settings updated" (or "update settings",
// optional ":" and white space). Key line: time stamp, blanks or tabs, key,
// optionally ":" and the value.
bool istBlockKopf(std::string_view zeile, std::string_view& label, std::string_view& name);
bool istBlockZeile(std::string_view zeile, std::string_view& schluessel, std::string_view& wert);
// A line (as read, without its line feed) at which a log may be cut into
// parts that readers of their own take apart: no settings or encoder block
// runs on over it, whatever came before (it is no key line and does not keep
// a block open).
bool trennbar(std::string_view roh);
// The shared part of encoder headers: "HH:MM:SS.mmm: [label: 'name'] " followed
// by one of the endings; label may be anything up to the first ":".
bool istKopfMit(std::string_view zeile, std::initializer_list<std::string_view> endungen, std::string_view& label,
                std::string_view& name);

}  // namespace quorva::analyse
