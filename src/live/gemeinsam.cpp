/*
 * Turns answers from a live OBS connection into plain numbers and tells whether a name is blank. A
 * failed request becomes zeros, so callers cannot tell it from a real zero. The blank test decodes
 * UTF-8 one code point at a time and stops at the first that is not a space.
 */
#include "live/gemeinsam.h"

#include <fmt/format.h>

#include "basis/sprache.h"

namespace quorva::live {

obsStats leseStats(const Json& d) {
  return {.CPU = d["cpuUsage"].alsDouble(),
          .RAM = d["memoryUsage"].alsDouble(),
          .FPS = d["activeFps"].alsDouble(),
          .Render = d["averageFrameRenderTime"].alsDouble(),
          .RenderSkipped = d["renderSkippedFrames"].alsDouble(),
          .RenderTotal = d["renderTotalFrames"].alsDouble(),
          .OutputSkipped = d["outputSkippedFrames"].alsDouble(),
          .OutputTotal = d["outputTotalFrames"].alsDouble()};
}

obsStats statsOderNull(obsWS& c) {
  auto r = c.Anfrage("GetStats");
  return r ? leseStats(*r) : obsStats{};
}

Bildtakt leseBildtakt(obsWS& c) {
  auto v = c.Anfrage("GetVideoSettings");
  if (!v) return {};
  double zaehler = (*v)["fpsNumerator"].alsDouble(), nenner = (*v)["fpsDenominator"].alsDouble();
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(nenner > 0)) return {};
  double fps = zaehler / nenner;
  // 60000 over 1001 gives about 59.94 fps and 16.68 ms a frame.
  return {fps, fps > 0 ? 1000.0 / fps : 0};
}

namespace {

// Decodes one UTF-8 code point at i (advancing i); invalid bytes give U+FFFD.
char32_t naechster(std::string_view s, std::size_t& i) {
  unsigned char c = s[i++];
  if (c < 0x80) return c;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (n < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte: C2 A0 gives 2, then 2 << 6 | 0x20 = 0xA0, the
  // no-break space.
  char32_t cp = c & (0x3F >> n);
  for (int k = 0; k < n; ++k) {
    // The byte that breaks the sequence is not consumed. U+FFFD is no space, so a name with broken
    // bytes does not count as blank.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

bool istLeerzeichen(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool istLeerName(std::string_view name) {
  for (std::size_t i = 0; i < name.size();)
    if (!istLeerzeichen(naechster(name, i))) return false;
  return true;
}

}  // namespace quorva::live
