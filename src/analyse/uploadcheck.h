#pragma once
// The upload against the stream bitrate (internal builds): in the maker's
// live shows the user's browser sends their camera beside their own stream,
// so the upload must carry both. The check measures the upload against the
// maker's test endpoint, reads the stream bitrate of the OBS profile (or of
// the log) and advises a bitrate that leaves about 1 Mbit/s for the camera.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/kontext.h"
#include "basis/fehler.h"

namespace quorva::analyse {

// One timed request of a measurement: start and end counted from the
// measurement's start (nanoseconds), and the bytes sent.
struct uploadStueck {
  long long s = 0;
  long long e = 0;
  long long n = 0;
};

struct UploadEmpfehlung {
  std::string K;           // "passt", "zuHoch", "empfehlung", "nurKamera" or "zuWenig"
  long long Grenze = 0;    // highest advisable stream bitrate, 0 to 6000 in steps of 500
  long long Empfehlung = 0;  // the bitrate to use; 0 when none is given
};

// The stream bitrate as the OBS profile (or, failing that, the log) has it.
struct StreamBitrate {
  long long kbit = 0;
  std::string quelle;                   // where it was read, for the fix's text
  std::optional<Aenderung> aenderung;   // how the profile can be changed; none from the log
  bool multitrack = false;              // Twitch's enhanced broadcasting picks the bitrate
  bool gefunden = false;
};

// The error a measurement gives when the endpoint refused it as one test too
// many (status 429); compared by its text, which no user text equals.
inline constexpr std::string_view uploadBremse = "bremse";
// Requests one measurement sends at most, whatever the speed.
inline constexpr int uploadHoechstAnfragen = 48;

// The upload in kbit/s, or why it could not be measured. The program's own
// measures against RIREVEDUD_UPLOAD_URL (when set) or the maker's server,
// one measurement at a time, and reuses a successful one for 10 minutes.
extern std::function<Ergebnis<long long>()> uploadMesser;
// OBS streams right now (the set-up's OBS runs and its log has an open stream).
extern std::function<bool(const Kontext&)> liveJetzt;

// The program's measurement behind uploadMesser, with its cache.
Ergebnis<long long> messeUpload();
// Forgets the cached measurement, so that the next call measures.
void vergissUploadMessung();

// The last "==== Streaming Start " of the log stands after its last
// "==== Streaming Stop " (or there is no stop). No start: not live.
bool streamOffenImLog(std::string_view log);
// The context is this PC's own set-up: an OBS record, no handed-in log, not a viewed backup.
bool uploadMessungAn(const Kontext& k);

// Sends random bytes to the endpoint for `dauer` from `arbeiter` workers at
// once (each request sized to take about 0.7 s, at most 48 requests in all)
// and works out the upload. Each worker keeps one connection for all its
// requests. The query "m=oq" and 12 hex digits name the measurement.
// `zeitlimit` bounds each request.
Ergebnis<long long> messeUploadGegen(const std::string& endpunkt, std::chrono::milliseconds dauer, int arbeiter,
                                     std::chrono::milliseconds zeitlimit = std::chrono::seconds(12));
// kbit/s of the pieces, each counted with the share of its time after the
// warm-up (nanoseconds); rounded half away from zero.
long long rechneUploadKbit(const std::vector<uploadStueck>& stuecke, long long aufwaermenNs);
// The advice for an upload, the current bitrate (0 when unknown) and the
// camera's reserve, all kbit/s. None for an upload below 1.
std::optional<UploadEmpfehlung> empfehleBitrate(long long upload, long long bitrate, long long reserve);
StreamBitrate leseStreamBitrate(const Kontext& k);

// Thousands separators: "." in German, "," in English.
std::string tausend(long long n);
// kbit/s as Mbit/s with one decimal ("12,3 Mbit/s").
std::string mbit(long long kbit);

std::vector<Befund> pruefeUploadBitrate(const Kontext& k);
// The finding for a measurement, the bitrate read and whether OBS streams now.
Befund uploadBefund(const Ergebnis<long long>& upload, const StreamBitrate& bitrate, bool live);
std::vector<std::string> bitrateAnleitung(long long grenze);

// Sets "bitrate" of the streamEncoder.json beside the profile's basic.ini to
// kbit, leaving every other key and number as written, through the safe
// write. The result line names the old and the new value. A file that cannot
// be read or is no JSON object is an error and stays as it is.
Ergebnis<std::string> setzeStreamBitrateJSON(const std::string& basicIni, long long kbit);

}  // namespace quorva::analyse
