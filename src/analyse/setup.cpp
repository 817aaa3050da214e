/*
 * Reads the encoder blocks of an OBS log and builds the set-up summary with its JSON form.
 * EncoderLeser takes lines in log order and holds at most one block open; a header opens it, and
 * the first line that isn't a key with a value closes it. Raw entries are collected first, and
 * ergebnis turns them into display values once reading is over. Kontext::Setup joins log values,
 * cameras and profile settings into named rows, and leaves out the local profile and collection
 * when the log is a foreign one.
 */
#include "analyse/setup.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "basis/sprache.h"

namespace quorva::analyse {

namespace {

std::string anAus(bool an) { return an ? T("an", "on") : T("aus", "off"); }

}  // namespace

namespace {

// True for empty text as well, so a caller that needs at least one character must check the length
// itself.
bool istWortOderStrich(std::string_view s) {
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

// "amf-" needs something after the dash, while "QSV" also passes alone. The comparison is
// case-sensitive.
bool istEncoderModul(std::string_view m) {
  for (std::string_view fest : {"obs-nvenc", "jim-nvenc", "x264 encoder", "obs_x264", "obs-qsv11", "obs-amf", "texture-amf"})
    if (m == fest) return true;
  if (m.starts_with("amf-") && m.size() > 4 && istWortOderStrich(m.substr(4))) return true;
  return m.starts_with("QSV") && istWortOderStrich(m.substr(3));
}

}  // namespace

// Lines that belong to no open block fall through without effect. A line with a key but an empty
// value also ends the block, so keys after it are ignored until the next header.
void EncoderLeser::zeile(std::string_view z) {
  std::string_view modul, name, schluessel, wert;
  if (istKopfMit(z, {"settings", "update settings"}, modul, name) && istEncoderModul(modul)) {
    // The previous block must be closed before offen_, reihe_ and stelle_ are pointed at the new
    // one, because closing trims its entries by them.
    schliesse();
    // A repeated name keeps its place and starts afresh; its map of entries
    // is reused, so that a log that repeats its encoder blocks allocates nothing.
    auto alt = std::find_if(liste_.begin(), liste_.end(), [&](const Encoder& x) { return x.Name == name; });
    wiederholt_ = alt != liste_.end();
    if (wiederholt_) {
      // Resets the derived fields but carries the old map over. Its old entries remain until
      // schliesse removes those the new block didn't set. Moving a std::map keeps iterators to its
      // elements valid, so the stored row still fits.
      Encoder frisch;
      frisch.Name = std::move(alt->Name);
      frisch.roh = std::move(alt->roh);
      *alt = std::move(frisch);
      offen_ = &*alt;
    } else {
      liste_.emplace_back();
      reihen_.emplace_back();
      offen_ = &liste_.back();
      offen_->Name = std::string(name);
    }
    // reihen_ runs parallel to liste_: the row at an index holds iterators into the roh map of the
    // encoder at that index, in the order its keys were read.
    reihe_ = &reihen_[wiederholt_ ? static_cast<std::size_t>(alt - liste_.begin()) : liste_.size() - 1];
    stelle_ = 0;
    Encoder& e = *offen_;
    std::string m = klein(modul);
    // The order decides: whatever isn't NVENC, x264 or AMF falls to QuickSync, which is right only
    // because istEncoderModul let just these families in. AMF is searched in lower case.
    if (modul.find("nvenc") != std::string_view::npos) {
      e.Chip = T("NVENC (Grafikkarte)", "NVENC (graphics card)");
      e.GPU = true;
    } else if (modul.find("x264") != std::string_view::npos) {
      e.Chip = T("x264 (Prozessor)", "x264 (CPU)");
    } else if (m.find("amf") != std::string::npos) {
      e.Chip = T("AMF (AMD-Grafikkarte)", "AMF (AMD graphics card)");
      e.GPU = true;
    } else {
      e.Chip = "QuickSync (Intel)";
    }
    return;
  }
  if (!offen_) return;
  if (istBlockZeile(z, schluessel, wert)) {
    std::string_view w = ohneRand(wert);
    if (!w.empty()) {
      std::string_view k = ohneRand(schluessel);
      // A repeated block mostly lists its keys in the order of the last one:
      // the entry at the same place is tried before the map is searched.
      auto& reihe = *reihe_;
      std::map<std::string, std::string>::iterator it;
      // If the last block gave codec, bitrate and this one does too, both hits come from the row
      // without a map search. If the order differs, the search finds the entry and the row is
      // corrected at this place, so the next repeat is fast again.
      if (stelle_ < reihe.size() && reihe[stelle_]->first == k) {
        it = reihe[stelle_];
      } else {
        schluessel_.assign(k);
        it = offen_->roh.try_emplace(schluessel_).first;
        if (stelle_ < reihe.size())
          reihe[stelle_] = it;
        else
          reihe.push_back(it);
      }
      ++stelle_;
      // A key that comes twice in a block keeps its last value.
      if (it->second != w) it->second.assign(w);
      return;
    }
  }
  schliesse();
}

// Can be called with no block open, and then only resets the state.
void EncoderLeser::schliesse() {
  if (offen_) {
    auto& reihe = *reihe_;
    // Must come before the removal below: with codec, bitrate, cqp from the last block and only
    // two keys now, stelle_ is 2, the row loses cqp, and the loop then erases cqp from the map.
    // Left in the row, the stale value would survive.
    reihe.resize(stelle_);
    // A repeated block keeps only the entries it has set itself.
    if (wiederholt_ && offen_->roh.size() > 0)
      for (auto it = offen_->roh.begin(); it != offen_->roh.end();) {
        if (std::find(reihe.begin(), reihe.end(), it) == reihe.end())
          it = offen_->roh.erase(it);
        else
          ++it;
      }
  }
  offen_ = nullptr;
  reihe_ = nullptr;
  wiederholt_ = false;
}

// Joins a reader of later log text to this one. Both are closed first, so neither has an open
// block while entries move. Encoder and row move together to keep the two lists parallel, and
// danach is left with moved-from entries.
void EncoderLeser::anhaengen(EncoderLeser&& danach) {
  schliesse();
  danach.schliesse();
  for (std::size_t i = 0; i < danach.liste_.size(); ++i) {
    Encoder& e = danach.liste_[i];
    // A later block of a name replaces the earlier one's values at its place.
    auto alt = std::find_if(liste_.begin(), liste_.end(), [&](const Encoder& x) { return x.Name == e.Name; });
    if (alt != liste_.end()) {
      *alt = std::move(e);
      reihen_[static_cast<std::size_t>(alt - liste_.begin())] = std::move(danach.reihen_[i]);
    } else {
      liste_.push_back(std::move(e));
      reihen_.push_back(std::move(danach.reihen_[i]));
    }
  }
}

std::vector<Encoder> leseEncoder(std::string_view log) {
  EncoderLeser l;
  jedeZeile(log, [&](std::string_view z) { return l.zeile(z), true; });
  return std::move(l).ergebnis();
}

// Consumes the reader. It closes the last block first, since a log may end inside one. The raw
// names had to last until here because zeile and anhaengen match blocks by them; only now are they
// replaced by display names.
std::vector<Encoder> EncoderLeser::ergebnis() && {
  schliesse();
  std::vector<Encoder> liste(std::make_move_iterator(liste_.begin()), std::make_move_iterator(liste_.end()));
  liste_.clear();
  reihen_.clear();
  for (Encoder& e : liste) {
    auto r = [&](const char* k) {
      auto it = e.roh.find(k);
      return it == e.roh.end() ? std::string() : it->second;
    };
    e.Codec = r("codec");
    if (e.Codec.empty() && e.Chip.find("x264") != std::string::npos) e.Codec = "H264";
    std::string bitrate = r("bitrate"), modus = r("rate_control");
    if (!bitrate.empty()) e.Bitrate = bitrate + " kbit/s";
    // A bitrate of 6000 with CBR stays "6000 kbit/s". CQP without a bitrate but with cqp 20 gives
    // "CQP 20". With a bitrate and a mode other than CBR or VBR, the mode alone is shown.
    if (!modus.empty()) {
      if (bitrate.empty()) {
        e.Bitrate = modus;
        if (!r("cqp").empty()) e.Bitrate += " " + r("cqp");
      } else if (modus != "CBR" && modus != "VBR") {
        e.Bitrate = modus;
      }
    }
    if (!r("width").empty()) e.Aufloesung = r("width") + "x" + r("height");
    e.Preset = gross(r("preset"));
    std::vector<std::string> extras;
    std::string mp = r("multipass");
    if (!mp.empty() && mp != "disabled") extras.push_back("Multipass (" + mp + ")");
    if (r("lookahead").starts_with("true")) extras.push_back("Lookahead");
    for (std::size_t i = 0; i < extras.size(); ++i) e.Extras += (i ? ", " : "") + extras[i];
    // Preset is already in upper case here, so "p7" and "slow" in the log match too.
    e.Teuer = !extras.empty() || e.Preset == "P6" || e.Preset == "P7" || e.Preset == "SLOW" || e.Preset == "SLOWER" ||
              e.Preset == "VERYSLOW";
    constexpr std::string_view twitch = "multitrack video video encoder ";
    std::string roh = e.Name, k = klein(roh);
    // The first match wins, so the Twitch prefix comes before the looser searches. Tracks are
    // shown counting from 1: a name ending in "encoder 0" becomes "Twitch track 1". A name that
    // matches nothing stays as it is.
    if (roh.starts_with(twitch)) {
      e.Name = T("Twitch-Spur ", "Twitch track ") + fmt::format("{}", zahl(roh.substr(twitch.size())) + 1);
      e.Twitch = true;
    } else if (roh.find("recording") != std::string::npos) {
      e.Name = T("Aufnahme", "Recording");
    } else if (roh.find("stream") != std::string::npos) {
      e.Name = T("Stream bzw. Aufnahme", "Stream or recording");
    } else if (k.find("vertical") != std::string::npos || k.find("aitum") != std::string::npos) {
      e.Name = T("Hochkant (", "Vertical (") + roh + ")";
    }
  }
  return liste;
}

// Each row is added only when its value is known, so a sparse log gives a shorter summary, not
// blank rows.
SetupDaten Kontext::Setup() const {
  const Kontext& k = *this;
  SetupDaten s;
  // Also true when the log came in as text. The collection and profile on this computer might then
  // not belong to it, so both sections are skipped.
  bool fremderLog = k.fremderLog || !k.OBS.LogInhalt.empty();
  const LogWerte& w = k.logWerte();

  if (w.cpu) {
    std::string wert = *w.cpu;
    if (w.kerne)
      wert += fmt::sprintf(T(" (%s Kerne / %s Threads)", " (%s cores / %s threads)"), w.kerne->first, w.kerne->second);
    s.PC.push_back({T("Prozessor", "Processor"), wert});
  }
  if (w.speicher)
    s.PC.push_back({T("Arbeitsspeicher", "Memory"), fmt::sprintf("%.0f GB", zahl(*w.speicher) / 1024)});
  {
    // The log's adapters, each once, with the driver version right below it.
    auto karten = w.grafikkarten;
    if (!karten.empty() && w.treiber &&
        std::all_of(karten.begin(), karten.end(), [](const auto& k) { return k.second.empty(); }))
      // No version right below an adapter: the log's first driver line names the first adapter's.
      karten[0].second = *w.treiber;
    for (const auto& [name, version] : karten) {
      std::string wert = name;
      if (!version.empty()) wert += T(" · Treiber ", " · driver ") + version;
      s.PC.push_back({T("Grafikkarte", "Graphics card"), wert});
    }
  }
  if (w.windows) {
    const auto& [ver, build, release] = *w.windows;
    // Windows 11 begins at build 22000, so 19045 is shown as Windows 10.
    std::string name = zahl(build) >= 22000 ? "Windows 11" : "Windows 10";
    s.PC.push_back({"System", name + " " + trimme(release)});
  }
  if (w.hags) s.PC.push_back({T("Hardware-GPU-Planung", "Hardware-accelerated GPU scheduling"), anAus(*w.hags == "Enabled")});
  if (w.spielmodus) s.PC.push_back({T("Spielmodus", "Game Mode"), anAus(*w.spielmodus == "On")});

  const Version& v = w.version;
  if (v.major > 0) s.OBS.push_back({T("OBS-Version", "OBS version"), fmt::format("{}.{}.{}", v.major, v.minor, v.patch)});
  if (w.admin) s.OBS.push_back({T("Als Administrator", "Run as administrator"), anAus(*w.admin == "true")});
  double bb = 0, bh = 0;
  if (k.basisAufloesung(bb, bh)) {
    std::string wert = fmt::sprintf("%.0fx%.0f", bb, bh);
    double fps = k.leinwandFps();
    if (fps > 0) wert += T(" mit ", " at ") + bildrate(fps) + T(" Bildern/s", " fps");
    s.OBS.push_back({T("Leinwand", "Canvas"), wert});
  }
  if (w.tonRate) s.OBS.push_back({T("Ton", "Audio"), *w.tonRate + " Hz"});
  if (k.Sammlung && !fremderLog) {
    int szenen = 0, quellen = 0;
    for (const Json* q : k.Sammlung->Quellen()) {
      const Json& id = (*q)["id"];
      // Everything that isn't a scene counts as a source.
      if (id.istText() && id.text() == "scene") ++szenen;
      else ++quellen;
    }
    s.OBS.push_back({T("Szenensammlung", "Scene collection"),
                     fmt::sprintf(T("„%s“: %d Szenen, %d Quellen", "“%s”: %d scenes, %d sources"), k.OBS.Sammlung,
                                  szenen, quellen)});
  }
  if (w.twitch)
    s.OBS.push_back({"Twitch Enhanced Broadcasting",
                     T("an (Twitch wählt die Encoder-Werte selbst)", "on (Twitch picks the encoder values itself)")});

  if (auto it = k.LogBloecke.find("DShow Device"); it != k.LogBloecke.end()) {
    for (const logBlock& b : letzteBloecke(it->second)) {
      auto r = [&](const char* key) {
        auto f = b.Zeilen.find(key);
        return f == b.Zeilen.end() ? std::string() : f->second;
      };
      std::string wert = r("resolution");
      double fps = zahl(r("fps"));
      if (fps > 0) wert += " · " + bildrate(fps) + T(" Bilder/s", " fps");
      if (!r("sample rate").empty()) wert += T(" · Ton ", " · audio ") + r("sample rate") + " Hz";
      // Without a resolution the text would begin with the separator. Its length is taken from the
      // view because the dot takes more than one byte in UTF-8.
      if (wert.starts_with(" · ")) wert.erase(0, std::string_view(" · ").size());
      s.Kameras.push_back({b.Name, wert});
    }
  }

  s.Encoder = w.encoder;

  if (k.Profil && !fremderLog) {
    const obs::Ini& p = *k.Profil;
    std::string modus = p.Wert("Output", "Mode");
    // Any other mode, an unset one included, reads the SimpleOutput section. The two sections also
    // name the recording path differently.
    bool erweitert = modus == "Advanced";
    std::string abschnitt = erweitert ? "AdvOut" : "SimpleOutput";
    std::string ort = p.Wert(abschnitt, erweitert ? "RecFilePath" : "FilePath");
    if (!ort.empty()) s.Aufnahme.push_back({T("Speicherort", "Save location"), ort});
    // RecFormat2 wins, and RecFormat is only the fallback for profiles without it.
    std::string format = p.Wert(abschnitt, "RecFormat2");
    if (format.empty()) format = p.Wert(abschnitt, "RecFormat");
    if (!format.empty()) {
      struct F {
        std::string_view wert, de, en;
      };
      static constexpr F formate[] = {{"hybrid_mp4", "Hybrid-MP4", "Hybrid-MP4"},
                                      {"mkv", "MKV", "MKV"},
                                      {"mp4", "MP4", "MP4"},
                                      {"mov", "MOV", "MOV"},
                                      {"flv", "FLV", "FLV"},
                                      {"ts", "TS", "TS"},
                                      {"fragmented_mp4", "Fragmentiertes MP4", "Fragmented MP4"},
                                      {"fragmented_mov", "Fragmentiertes MOV", "Fragmented MOV"}};
      // A format missing from the table is shown as the profile spells it.
      std::string anzeige = format;
      for (const F& f : formate)
        if (f.wert == format) anzeige = T(f.de, f.en);
      s.Aufnahme.push_back({"Format", anzeige});
    }
    if (!modus.empty()) s.Aufnahme.push_back({T("Einstellungsmodus", "Output mode"), erweitert ? T("Erweitert", "Advanced") : T("Einfach", "Simple")});
  }
  return s;
}

// The raw entries and the GPU and Twitch marks are not passed on.
Json zuJson(const Encoder& e) {
  return Json::objekt({{"name", e.Name},
                       {"codec", e.Codec},
                       {"chip", e.Chip},
                       {"bitrate", e.Bitrate},
                       {"aufloesung", e.Aufloesung},
                       {"preset", e.Preset},
                       {"teuer", e.Teuer},
                       {"extras", e.Extras}});
}

Json zuJson(const SetupDaten& s) {
  auto zeilen = [](const std::vector<Zeile>& z) {
    // An empty section becomes a default Json value, not an empty list, and the encoders below
    // follow the same rule. A reader of this JSON must expect both forms.
    if (z.empty()) return Json();
    Json l = Json::liste();
    for (const Zeile& r : z) l.anhaengen(Json::objekt({{"name", r.Name}, {"wert", r.Wert}}));
    return l;
  };
  Json enc;
  if (!s.Encoder.empty()) {
    enc = Json::liste();
    for (const Encoder& e : s.Encoder) enc.anhaengen(zuJson(e));
  }
  return Json::objekt({{"pc", zeilen(s.PC)},
                       {"obs", zeilen(s.OBS)},
                       {"kameras", zeilen(s.Kameras)},
                       {"encoder", std::move(enc)},
                       {"aufnahme", zeilen(s.Aufnahme)}});
}

}  // namespace quorva::analyse
