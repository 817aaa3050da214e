/*
 * Judges whether the upload carries the user's stream and the show camera together, and writes one
 * finding about it. pruefeUploadBitrate measures the upload, looks up the stream bitrate in the
 * profile or the log, asks whether a stream is running, and passes all three to uploadBefund,
 * which gets its limit from empfehleBitrate. Measurements are cached behind a mutex for ten
 * minutes. The measuring and the live test are called through replaceable function objects.
 * setzeStreamBitrateJSON is the writing side, for profiles in advanced mode.
 */
#include "analyse/uploadcheck.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <thread>

#include "basis/http.h"
#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "obs/prozess.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"

namespace quorva::analyse {

namespace {

using namespace std::chrono_literals;

// Upper bound of one request and at the same time the size of the random buffer it is cut from; a
// request larger than this would find too few bytes.
constexpr std::size_t pufferBytes = 8 * 1024 * 1024;
constexpr long long kleinstesStueck = 64 * 1024;
constexpr long long msNs = 1'000'000;

// The last measurement. An unset zeit means none was made yet, and a kbit of 0 marks a failed one.
struct Zwischenspeicher {
  long long kbit = 0;
  std::optional<Fehler> fehler;
  std::optional<uhr::Zeit> zeit;
};

std::mutex messMu;  // held for a whole measurement and the cache update
Zwischenspeicher zwischen;

// A decimal number cut to an integer, held inside the range of long long.
long long ganz(double d) {
  // Written as a negated comparison so that NaN ends up here too and gives 0. Without the two
  // bounds the cast below would be undefined for values outside long long.
  if (!(d > -9.2e18)) return d < 0 ? -9'200'000'000'000'000'000LL : 0;
  if (d >= 9.2e18) return 9'200'000'000'000'000'000LL;
  return static_cast<long long>(d);
}

std::string warum() {
  return T("In den Shows schickt dein Browser zusätzlich deine Kamera (etwa 1 Mbit/s). Füllt dein eigener Stream den "
           "Upload, muss die Show-Kamera zurückstecken und wird unscharf. Live lässt sich die Bitrate schlecht ändern, "
           "deshalb wird sie vorher geprüft.",
           "In the shows your browser also sends your camera (about 1 Mbit/s). When your own stream fills the upload, "
           "the show camera backs off and gets blurry. The bitrate is hard to change while you are live, so it is "
           "checked beforehand.");
}

// The encoder settings header of the log: "[label: 'name'] settings" (or
// "update settings"), group 1 the encoder's name.
const RE2& encoderKopf() {
  // For "12:00:00.123: [x264 encoder: 'simple_video_stream'] settings:" group 1 is
  // simple_video_stream. The expression is built once and then shared by all calls.
  static const RE2 re(R"(^\d\d:\d\d:\d\d\.\d{3}: \[[^\]]+: '(.+?)'\] (?:settings|update settings):?\s*$)",
                      logMuster());
  return re;
}

// The stream bitrate the log's encoder blocks name; 0 when none.
long long bitrateAusLog(std::string_view log) {
  // A small state machine over the lines: a header opens a block and keeps its name, key lines
  // belong to the open block, and any other line closes it. A later block overwrites an earlier
  // one, so the last stream start in the log decides.
  long long bitrate = 0;
  bool offen = false;
  std::string block;
  jedeZeile(log, [&](std::string_view z) {
    std::string_view schluessel, wert;
    // A key line never starts its bracket where a header has it, so the two
    // patterns cannot both match one line.
    if (istBlockZeile(z, schluessel, wert)) {
      // Only blocks whose encoder name contains "stream" count. Recording encoders and names
      // beginning with "multitrack" are passed over, since their bitrate is not the one the user
      // sets for the stream.
      if (offen && ohneRand(schluessel) == "bitrate" && block.find("stream") != std::string::npos &&
          block.find("recording") == std::string::npos && !block.starts_with("multitrack")) {
        long long b = ganz(zahl(wert));
        // A value of zero or below leaves the bitrate found earlier in place.
        if (b > 0) bitrate = b;
      }
      return true;
    }
    re2::StringPiece name;
    // The plain text search comes first so that the regular expression runs only on the few lines
    // that can be a header.
    if (z.find("settings") != std::string_view::npos &&
        RE2::FullMatch(re2::StringPiece(z.data(), z.size()), encoderKopf(), &name)) {
      // A copy, because name only points into the current line while block is needed for the lines
      // after it.
      block.assign(name.data(), name.size());
      offen = true;
      return true;
    }
    // Without this, key lines further down the log would be credited to an encoder block that
    // ended long before.
    offen = false;
    return true;
  });
  return bitrate;
}

// The value "bitrate" held before, as the result line shows it.
std::string alterWert(const Json* w) {
  if (!w) return "–";
  if (w->istZahl()) return fmt::format("{}", w->alsDouble());
  if (w->istText()) return w->text();
  return schreibeJson(*w, jsonKompakt);
}

}  // namespace

std::function<Ergebnis<long long>()> uploadMesser = messeUpload;

// The log alone is not enough: when OBS crashes while streaming, its log has a start without a
// stop. The stream therefore counts as live only while OBS is running as well.
std::function<bool(const Kontext&)> liveJetzt = [](const Kontext& k) {
  if (!uploadMessungAn(k) || !obs::ObsLaeuft()) return false;
  return streamOffenImLog(k.Log);
};

// The lock is held during the whole measurement, so a second caller waits and then takes the fresh
// value from the cache instead of competing for the same upload. Only a positive result younger
// than ten minutes is reused; after a failure the next call measures again.
Ergebnis<long long> messeUpload() {
  std::lock_guard l(messMu);
  if (zwischen.zeit && uhr::jetzt() - *zwischen.zeit < 10min && zwischen.kbit > 0) return zwischen.kbit;
  std::string endpunkt = plattform::umgebung("RIREVEDUD_UPLOAD_URL");
  if (endpunkt.empty()) endpunkt = http::makerUrl("/api/uploadtest");
  auto r = messeUploadGegen(endpunkt, 5s, 4);
  zwischen.kbit = r ? *r : 0;
  zwischen.fehler = r ? std::nullopt : std::optional<Fehler>(r.error());
  zwischen.zeit = uhr::jetzt();
  return r;
}

// Takes the same lock, so it waits for a running measurement and then drops that result too.
void vergissUploadMessung() {
  std::lock_guard l(messMu);
  zwischen = {};
}

// Compares the last start with the last stop: start, stop, start is open, start, stop is not. A
// log without a start line is never open.
bool streamOffenImLog(std::string_view log) {
  auto start = log.rfind("==== Streaming Start ");
  if (start == std::string_view::npos) return false;
  auto stopp = log.rfind("==== Streaming Stop ");
  return stopp == std::string_view::npos || start > stopp;
}

// True only for a chosen OBS folder with its own log that is not just being viewed. It guards the
// measurement, the live test and the reading of the profile bitrate alike.
bool uploadMessungAn(const Kontext& k) {
  return !k.OBS.Ordner.empty() && !k.fremderLog && k.OBS.LogInhalt.empty() && !k.OBS.Ansicht;
}

// Sends chunks from several threads until dauer has passed, and computes the rate from the chunks
// that were answered with 200. dauer limits only the start of requests, so the call can take
// longer by up to the time of the last ones. It fails when no rate above zero comes out.
Ergebnis<long long> messeUploadGegen(const std::string& endpunkt, std::chrono::milliseconds dauer, int arbeiter,
                                     std::chrono::milliseconds zeitlimit) {
  // Random bytes, since they cannot be compressed on the way, which would make the upload look
  // faster than it is.
  auto puffer = zufallsBytes(pufferBytes);
  if (!puffer) return std::unexpected(puffer.error());
  auto kennung = zufallsHex(6);
  if (!kennung) return std::unexpected(kennung.error());
  // Every request of one measurement goes to the same address; an endpoint
  // that has a query already gets the tag as one more key.
  const std::string adresse =
      endpunkt + (endpunkt.find('?') == std::string::npos ? "?" : "&") + "m=oq" + *kennung;

  const auto t0 = uhr::stetig();
  const auto frist = t0 + dauer;
  // Guards gestartet, status and stuecke, which all workers share.
  std::mutex mu;
  int gestartet = 0;
  long status = 0;  // 0: none; -1: transport failure; else the HTTP status that ended it
  std::vector<uploadStueck> stuecke;

  auto arbeite = [&] {
    // The chunk size belongs to each worker and follows the speed that worker sees.
    long long c = 256 * 1024;
    // One connection for all of a worker's requests: a new one per request
    // would put its set-up (a round trip for TCP, more for TLS) into every
    // request's time, and on a distant server read the upload low.
    http::Sitzung sitzung;
    while (uhr::stetig() < frist) {
      {
        std::lock_guard l(mu);
        // The limit on requests applies to all workers together. A failure noted by one of them
        // also keeps the others from starting anything new.
        if (gestartet >= uploadHoechstAnfragen || status != 0) return;
        ++gestartet;
      }
      http::Anfrage a;
      a.methode = "POST";
      a.url = adresse;
      a.kopf = {{"Content-Type", "application/octet-stream"}};
      a.koerper = puffer->substr(0, static_cast<std::size_t>(c));
      a.zeitlimit = zeitlimit;
      // The answer means nothing; a long one is cut, not waited for.
      a.maxBytes = 4096;
      a.kappen = true;
      const auto t1 = uhr::stetig();
      auto r = sitzung.sende(a);
      const auto t2 = uhr::stetig();
      std::lock_guard l(mu);
      if (!r) {
        // The first failure is kept: a transport error that follows a 429 must not hide it,
        // because the message to the user depends on it.
        if (status == 0) status = -1;
        return;
      }
      // The chunk is not recorded, so refused data never counts as uploaded. Chunks finished
      // earlier stay in the result.
      if (r->status != 200) {
        status = r->status;
        return;
      }
      auto ns = [&](auto t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count(); };
      stuecke.push_back({ns(t1), ns(t2), c});
      // Each request should take about 0.7 s.
      double dt = static_cast<double>(
          std::max<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count(), msNs));
      // Scales the last chunk to the target time: 262144 bytes in 0.1 s give 1835008 bytes next.
      // dt is at least one millisecond, which rules out a division by zero, and the clamp keeps
      // the size between 64 KiB and the whole buffer.
      double neu = std::floor(static_cast<double>(c) * 0.7e9 / dt);
      c = static_cast<long long>(std::clamp(neu, static_cast<double>(kleinstesStueck), static_cast<double>(pufferBytes)));
    }
  };
  std::vector<std::thread> faeden;
  for (int i = 0; i < arbeiter; ++i) faeden.emplace_back(arbeite);
  // After the joins nobody else touches stuecke and status, so they can be read without the lock.
  for (auto& f : faeden) f.join();

  // The first second is left out as run-up. A usable rate wins over a failure: when some chunks
  // went through before a 429, their result is still returned.
  long long kbit = rechneUploadKbit(stuecke, 1000 * msNs);
  if (kbit > 0) return kbit;
  // Returned as the bare constant, not as a translated sentence, because uploadBefund compares the
  // error text with it to choose its wording.
  if (status == 429) return fehler(std::string(uploadBremse));
  return fehler(T("Messpunkt auf Zelvo nicht erreichbar", "Test server on Zelvo not reachable"));
}

// Takes bytes and nanoseconds and returns kbit/s; w is the end of the run-up. A chunk that spans w
// counts by its share after it: 1,000,000 bytes sent from 0.5 s to 1.5 s add 500,000 with w at 1
// s. No chunks give 0.
long long rechneUploadKbit(const std::vector<uploadStueck>& stuecke, long long w) {
  if (stuecke.empty()) return 0;
  long long ende = stuecke[0].e, anfang = stuecke[0].s;
  double n = 0, a = 0;
  for (const auto& p : stuecke) {
    ende = std::max(ende, p.e);
    anfang = std::min(anfang, p.s);
    n += static_cast<double>(p.n);
    if (p.e > w)
      a += static_cast<double>(p.n) * static_cast<double>(p.e - std::max(p.s, w)) /
           static_cast<double>(std::max(p.e - p.s, msNs));
  }
  double kbit = 0;
  // Bytes times 8 divided by milliseconds is kbit/s: 5,000,000 bytes in the 4000 ms after w give
  // 10,000. With less than 500 ms after w the figure would be too shaky, so the average over the
  // whole span is used, and a span under one millisecond gives 0.
  if (ende - w >= 500 * msNs && a > 0) kbit = 8 * a / static_cast<double>((ende - w) / msNs);
  else if (ende - anfang >= msNs) kbit = 8 * n / static_cast<double>((ende - anfang) / msNs);
  return std::llround(kbit);
}

// Takes upload u, current bitrate b (0 or less: unknown) and reserve r, all in kbit/s. A quarter
// of the upload stays unused, the reserve is taken off, and the rest is rounded down to steps of
// 500 and capped at 6000. With r = 1000, u = 6000 gives 4500 - 1000 = 3500, while u = 10000 gives
// 6500 and is capped. An empty result comes only for u below 1.
std::optional<UploadEmpfehlung> empfehleBitrate(long long u, long long b, long long r) {
  if (u < 1) return std::nullopt;
  double frei = 0.75 * static_cast<double>(u);
  double g = std::floor((frei - static_cast<double>(r)) / 500) * 500;
  UploadEmpfehlung e;
  e.Grenze = static_cast<long long>(std::clamp(g, 0.0, 6000.0));
  // Under 1000 no stream is recommended at all. With r = 1000, u = 2500 leaves 1875, enough for
  // the reserve (nurKamera); u = 1200 leaves 900, which is not (zuWenig).
  if (e.Grenze < 1000) {
    e.K = frei >= static_cast<double>(r) ? "nurKamera" : "zuWenig";
    return e;
  }
  // A bitrate exactly at the limit still fits.
  if (b <= 0) e.K = "empfehlung", e.Empfehlung = e.Grenze;
  else if (b > e.Grenze) e.K = "zuHoch", e.Empfehlung = e.Grenze;
  else e.K = "passt", e.Empfehlung = b;
  return e;
}

// The profile comes before the log, because it holds what the next stream will use and can be
// changed from here. The log is the fallback when the profile may not be used or has no clear
// value.
StreamBitrate leseStreamBitrate(const Kontext& k) {
  StreamBitrate sb;
  sb.multitrack = k.Log.find("Preparing enhanced broadcasting stream") != std::string::npos ||
                  k.Log.find("multitrack video") != std::string::npos;
  if (k.Profil && uploadMessungAn(k)) {
    // Any mode other than "Advanced" is treated as simple mode, including an empty one.
    if (k.Profil->Wert("Output", "Mode") != "Advanced") {
      std::string t = trimme(k.Profil->Wert("SimpleOutput", "VBitrate"));
      long long b = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), b);
      // The whole text has to be a number of at least 1. "6000 kbps", "0", an empty value and a
      // number too large for long long all end at 2500.
      if (ec != std::errc() || p != t.data() + t.size() || b < 1) b = 2500;
      sb.kbit = b;
      sb.quelle = T("Einfach-Modus", "Simple mode");
      // A template without its value: uploadBefund fills in Wert once the limit is known.
      sb.aenderung = Aenderung{.Art = "profil", .Abschnitt = "SimpleOutput", .Schluessel = "VBitrate"};
      sb.gefunden = true;
      return sb;
    }
    auto pfad = pfadText(zuPfad(k.OBS.ProfilPfad).parent_path() / "streamEncoder.json");
    if (auto text = plattform::leseDatei(pfad))
      if (auto j = leseJson(*text); j && j->istObjekt()) {
        const Json* b = j->finde("bitrate");
        const Json* rc = j->finde("rate_control");
        // A missing, null or empty rate_control is accepted. Another type, or a mode besides the
        // three below, sends the search on to the log, since in modes such as CQP the bitrate does
        // not steer the encoder.
        bool artOk = !rc || rc->istNull() || rc->istText();
        std::string art = artOk && rc && rc->istText() ? gross(rc->text()) : "";
        if (b && b->istZahl() && b->alsDouble() > 0 && artOk &&
            (art.empty() || art == "CBR" || art == "VBR" || art == "ABR")) {
          sb.kbit = ganz(b->alsDouble());
          sb.quelle = T("Erweitert-Modus, streamEncoder.json", "Advanced mode, streamEncoder.json");
          sb.aenderung = Aenderung{.Art = "stream_bitrate_json"};
          sb.gefunden = true;
          return sb;
        }
      }
  }
  // aenderung stays unset here, which makes uploadBefund offer steps by hand instead of a button.
  if (long long b = bitrateAusLog(k.Log); b > 0) {
    sb.kbit = b;
    sb.quelle = T("OBS-Protokoll", "OBS log");
    sb.gefunden = true;
  }
  return sb;
}

std::string tausend(long long n) {
  std::string ziffern = std::to_string(n);
  std::string vorzeichen;
  // The sign comes off first, or -600 would count as four characters and turn into "-.600".
  if (!ziffern.empty() && ziffern[0] == '-') vorzeichen = "-", ziffern.erase(0, 1);
  if (ziffern.size() < 4) return vorzeichen + ziffern;
  const char trenner = aktuelleSprache() == "de" ? '.' : ',';
  std::string aus;
  for (std::size_t i = 0; i < ziffern.size(); ++i) {
    // A separator goes in wherever the number of digits left is a multiple of three: 1234567 gets
    // one before the 2 and one before the 5.
    if (i > 0 && (ziffern.size() - i) % 3 == 0) aus += trenner;
    aus += ziffern[i];
  }
  return vorzeichen + aus;
}

std::string mbit(long long kbit) {
  // Rounds to tenths of a Mbit: 12345 kbit/s becomes 123 tenths, shown as 12.3.
  double zehntel = static_cast<double>(std::llround(static_cast<double>(kbit) / 100.0)) / 10.0;
  return dezimal(fmt::format("{:.1f}", zehntel)) + " Mbit/s";
}

std::vector<std::string> bitrateAnleitung(long long grenze) {
  return {T("OBS → Einstellungen → Ausgabe.", "OBS → Settings → Output."),
          fmt::sprintf(T("Einfach-Modus: „Videobitrate“ auf höchstens %s. Erweitert: Reiter „Streaming“ → „Bitrate“ auf "
                         "höchstens %s.",
                         "Simple mode: set “Video Bitrate” to at most %s. Advanced: “Streaming” tab → “Bitrate” to at "
                         "most %s."),
                       tausend(grenze), tausend(grenze)),
          T("Übernehmen, dann wie gewohnt live gehen.", "Apply, then go live as usual.")};
}

// The order of the cases matters: no measurement first, then Twitch's own bitrate choice, then the
// verdict of empfehleBitrate. The level starts at "info", and branches that set no other keep it.
Befund uploadBefund(const Ergebnis<long long>& upload, const StreamBitrate& sb, bool live) {
  Befund b;
  b.ID = "upload_bitrate";
  b.Bereich = bAufnahme();
  b.Stufe = "info";
  b.Warum = warum();
  // Also ensures that the upload is at least 1 below, which the unchecked dereference of
  // empfehleBitrate's result relies on.
  if (!upload || *upload < 1) {
    b.Titel = T("Upload für Stream + Show-Kamera: nicht geprüft", "Upload for stream + show camera: not checked");
    b.Was = !upload && upload.error().text == uploadBremse
                ? T("Gerade wurde zu oft gemessen. In einer Minute nochmal untersuchen.",
                    "Too many tests just now. Check again in a minute.")
                : T("Der Upload ließ sich gerade nicht messen (Zelvo nicht erreichbar oder zu viele Tests). Später "
                    "nochmal untersuchen.",
                    "Your upload could not be measured right now (Zelvo not reachable or too many tests). Check again "
                    "later.");
    return b;
  }
  const std::string gemessen = fmt::sprintf(T("Dein Upload: %s.", "Your upload: %s."), mbit(*upload));
  auto satz = [&](std::string s) { b.Was = gemessen + " " + s; };
  // An unknown bitrate is passed as 0 and leads to a plain recommendation. The 1000 kbit/s held
  // back are the show camera's share that warum names.
  const UploadEmpfehlung e = *empfehleBitrate(*upload, sb.gefunden ? sb.kbit : 0, 1000);
  const std::string grenze = tausend(e.Grenze);
  const std::string hoechstens =
      fmt::sprintf(T("Stell deine Stream-Bitrate auf höchstens %s kbit/s, dann bleibt genug für deine Kamera in der Show.",
                     "Set your stream bitrate to at most %s kbit/s, then there is enough left for your camera in the "
                     "show."),
                   grenze);
  // Below 1000 this branch is skipped on purpose: with no room for a stream, turning Enhanced
  // Broadcasting off would not help, and the cases further down say so.
  if (sb.multitrack && e.Grenze >= 1000) {
    b.Titel = T("Upload für Stream + Show-Kamera: Twitch wählt die Bitrate",
                "Upload for stream + show camera: Twitch picks the bitrate");
    satz(fmt::sprintf(T("Mit Twitch Enhanced Broadcasting stellt Twitch die Bitrate selbst ein. Für Shows mit Kamera: "
                        "Enhanced Broadcasting aus und höchstens %s kbit/s.",
                        "With Twitch Enhanced Broadcasting, Twitch sets the bitrate itself. For shows with camera: turn "
                        "Enhanced Broadcasting off and use at most %s kbit/s."),
                      grenze));
    return b;
  }
  if (e.K == "passt") {
    b.Stufe = "gut";
    b.Titel = T("Upload reicht für Stream + Show-Kamera", "Upload is enough for stream + show camera");
    satz(fmt::sprintf(T("Deine Stream-Bitrate %s kbit/s ist nicht höher als %s kbit/s, es bleibt genug für deine Kamera "
                        "in der Show.",
                        "Your stream bitrate of %s kbit/s is not above %s kbit/s, so there is enough left for your "
                        "camera in the show."),
                      tausend(sb.kbit), grenze));
  } else if (e.K == "zuHoch") {
    b.Stufe = "gelb";
    b.Titel = fmt::sprintf(T("Stream-Bitrate zu hoch für Stream + Show-Kamera: %s kbit/s",
                             "Stream bitrate too high for stream + show camera: %s kbit/s"),
                           tausend(sb.kbit));
    satz(hoechstens);
    b.Anleitung = bitrateAnleitung(e.Grenze);
    // No button while live, because the change requires OBS to be closed and would cut the stream.
    if (live) {
      b.Loesung = T("Du streamst gerade. Nach dem Stream ändern: dann kann der OBS Quorva die Bitrate auf Knopfdruck "
                    "umstellen.",
                    "You are live right now. Change it after the stream: then OBS Quorva can switch the bitrate with "
                    "one click.");
    } else if (sb.aenderung) {
      Aenderung a = *sb.aenderung;
      // Plain digits, unlike the texts around it: a thousands separator would end up in the stored
      // setting.
      a.Wert = std::to_string(e.Grenze);
      b.Aenderungen.push_back(std::move(a));
      b.Behebbar = true;
      b.Knopf = fmt::sprintf(T("Bitrate auf %s stellen", "Set bitrate to %s"), grenze);
      b.Loesung = fmt::sprintf(T("Stellt die Stream-Bitrate im OBS-Profil von %s auf %s kbit/s (%s). OBS wird dafür "
                                 "geschlossen, vorher wird alles gesichert; unter „Sicherungen“ machst du es rückgängig.",
                                 "Sets the stream bitrate in the OBS profile from %s to %s kbit/s (%s). OBS is closed "
                                 "for this and everything is backed up first; undo it under “Backups”."),
                               tausend(sb.kbit), grenze, sb.quelle);
    } else {
      b.Loesung = T("Die Bitrate steht nur im Protokoll, nicht im Profil. Bitte von Hand in OBS ändern (Anleitung oben).",
                    "The bitrate only shows in the log, not in the profile. Please change it in OBS by hand (steps "
                    "above).");
    }
  } else if (e.K == "nurKamera") {
    b.Stufe = "gelb";
    b.Titel = T("Upload reicht nur für die Show-Kamera", "Upload is only enough for the show camera");
    satz(T("Für unsere Kamera reicht das, für einen eigenen Stream daneben nicht. In Shows mit Kamera am besten ohne "
           "eigenen Stream mitmachen.",
           "That is enough for our camera, but not for your own stream next to it. In shows with camera, best join "
           "without streaming yourself."));
  } else if (e.K == "empfehlung") {
    b.Titel = fmt::sprintf(T("Stream-Bitrate höchstens %s kbit/s", "Stream bitrate at most %s kbit/s"), grenze);
    satz(hoechstens);
    b.Anleitung = bitrateAnleitung(e.Grenze);
  } else {
    b.Stufe = "rot";
    b.Titel = T("Upload zu schwach für Stream + Show-Kamera", "Upload too weak for stream + show camera");
    satz(T("Das reicht nicht einmal sicher für unsere Kamera. Andere Uploads (Cloud-Sync, Video-Uploads) pausieren und "
           "nochmal untersuchen.",
           "That is not even safely enough for our camera. Pause other uploads (cloud sync, video uploads) and check "
           "again."));
  }
  return b;
}

std::vector<Befund> pruefeUploadBitrate(const Kontext& k) {
  // A handed-in log or a viewed backup is not this PC's upload.
  if (!uploadMessungAn(k)) return {};
  // Blocks the run of checks for about five seconds or longer unless a recent value is cached.
  auto upload = uploadMesser();
  auto bitrate = leseStreamBitrate(k);
  bool live = liveJetzt(k);
  return {uploadBefund(upload, bitrate, live)};
}

// Changes the bitrate in the streamEncoder.json beside the given ini, the same file
// leseStreamBitrate reads. A file that is missing or not a JSON object is reported and left as it
// is. kbit is written without a range check, so the caller answers for it. On success the returned
// line shows the old and the new value.
Ergebnis<std::string> setzeStreamBitrateJSON(const std::string& basicIni, long long kbit) {
  const std::string pfad = pfadText(zuPfad(basicIni).parent_path() / "streamEncoder.json");
  auto text = plattform::leseDatei(pfad);
  if (!text)
    return fehler(T("streamEncoder.json nicht lesbar: ", "streamEncoder.json cannot be read: ") + text.error().text);
  auto j = leseJson(*text);
  if (!j || !j->istObjekt())
    return fehler(T("streamEncoder.json ist kein lesbares JSON-Objekt, es wurde nichts geändert",
                    "streamEncoder.json is not a readable JSON object, nothing was changed") +
                  (j ? std::string() : ": " + j.error().text));
  // Has to be taken before the next line overwrites the value.
  std::string alt = alterWert(j->finde("bitrate"));
  j->setze("bitrate", Json(kbit));
  // Written as OBS writes it: compact, keys in their order, numbers as they
  // were written, nothing escaped that OBS leaves plain.
  constexpr SchreibArt wieObs{.einzug = 0, .sortiert = false, .htmlEscape = false, .zeilenende = false};
  if (auto w = obs::schreibeSicher(pfad, schreibeJson(*j, wieObs)); !w)
    return fehler(T("streamEncoder.json konnte nicht geschrieben werden: ", "streamEncoder.json could not be written: ") +
                  w.error().text);
  return fmt::sprintf(T("Stream-Bitrate (streamEncoder.json): %s → %d kbit/s",
                        "Stream bitrate (streamEncoder.json): %s → %d kbit/s"),
                      alt, kbit);
}

}  // namespace quorva::analyse
