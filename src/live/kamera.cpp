/*
 * Switches a capture device in OBS to the canvas resolution and checks by screenshot that it still
 * delivers a picture. KameraUmstellen keeps the old settings, measures the brightness, applies the
 * change, waits and measures again. If the picture is lost, it sends the old settings back. Each
 * measurement takes a small PNG from OBS through bildHelligkeit and reduces it to mean and
 * deviation in pngHelligkeit; istSchwarz judges those two numbers.
 */
#include "live/kamera.h"

#include <png.h>

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "basis/krypto.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "live/ws.h"

namespace quorva::live {

using namespace std::chrono_literals;

Json zuJson(const UmstellErgebnis& e) { return Json::objekt({{"ok", e.OK}, {"text", e.Text}}); }

// Both limits must hold: an even 5 is black, but half 0 and half 10 has the same mean with a
// deviation of 5 and is not. A failed reading also has a mean of 0, so check ok first.
bool istSchwarz(const Helligkeit& h) { return h.mittel < 6 && h.abweichung < 3; }

Helligkeit pngHelligkeit(std::string_view png) {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&bild, png.data(), png.size())) return {};
  // A screenshot is small; anything huge is not one.
  if (bild.width == 0 || bild.height == 0 || bild.width > 16384 || bild.height > 16384 ||
      static_cast<unsigned long long>(bild.width) * bild.height > (64ull << 20)) {
    // The header has been read by now, so the image must be freed on this way out. 8192 by 8192
    // just passes the pixel limit; 16384 by 8192 keeps to both side limits and is still refused.
    png_image_free(&bild);
    return {};
  }
  bild.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixel(PNG_IMAGE_SIZE(bild));
  if (!png_image_finish_read(&bild, nullptr, pixel.data(), 0, nullptr)) {
    png_image_free(&bild);
    return {};
  }
  double summe = 0, quadrate = 0;
  long n = 0;
  // Every second pixel of every second row is enough for a mean, at about a quarter of the work.
  for (png_uint_32 y = 0; y < bild.height; y += 2) {
    for (png_uint_32 x = 0; x < bild.width; x += 2) {
      const unsigned char* p = &pixel[(static_cast<std::size_t>(y) * bild.width + x) * 4];
      // 16-bit colour values, premultiplied by alpha as image decoders report them.
      double a = p[3] / 255.0;
      double r = p[0] * 257 * a, g = p[1] * 257 * a, b = p[2] * 257 * a;
      // Dividing by 257 brings the luma back to 0..255, the scale istSchwarz compares on.
      double luma = (0.299 * r + 0.587 * g + 0.114 * b) / 257;
      summe += luma;
      quadrate += luma * luma;
      ++n;
    }
  }
  if (n == 0) return {};
  double mittel = summe / n;
  // For an even picture, rounding can push the difference slightly below zero, and the square root
  // would then be NaN.
  double varianz = std::max(0.0, quadrate / n - mittel * mittel);
  return {true, mittel, std::sqrt(varianz)};
}

// Any failure on the way (request, Base64, PNG) gives a reading with ok false instead of an error.
Helligkeit bildHelligkeit(obsWS& c, const std::string& quelle) {
  auto r = c.Anfrage("GetSourceScreenshot",
                     Json::objekt({{"sourceName", quelle}, {"imageFormat", "png"}, {"imageWidth", 96}}));
  if (!r) return {};
  std::string daten = (*r)["imageData"].text();
  // The image comes as a data URL; what follows the first comma is the Base64 text.
  if (auto komma = daten.find(','); komma != std::string::npos) daten.erase(0, komma + 1);
  auto bytes = base64Lese(daten);
  if (!bytes) return {};
  return pngHelligkeit(*bytes);
}

// Failures up to and including the change request come back as errors. After it the outcome is an
// UmstellErgebnis, with OK false when the old settings were sent back.
Ergebnis<UmstellErgebnis> KameraUmstellen(const std::string& obsOrdner, const std::string& quelle,
                                          const MerkeBehobenFn& merkeBehoben) {
  auto verbindung = verbindeLive(obsOrdner, maskeKeine);
  if (!verbindung) return std::unexpected(verbindung.error());
  obsWS& c = **verbindung;
  // Checked before anything is altered, because the change interrupts the picture.
  if (istLive(c))
    return fehler(T("Du bist gerade live. Beim Umstellen ist die Kamera kurz weg, das bitte nur machen, wenn du nicht "
                    "streamst.",
                    "You are live right now. The camera briefly drops out while switching, please only do this when "
                    "you are not streaming."));
  auto video = c.Anfrage("GetVideoSettings");
  long long breite = video ? (*video)["baseWidth"].alsInt() : 0, hoehe = video ? (*video)["baseHeight"].alsInt() : 0;
  if (!video || breite == 0)
    return fehler(T("OBS-Größe konnte nicht gelesen werden.", "Could not read the OBS canvas size."));
  auto einst = c.Anfrage("GetInputSettings", Json::objekt({{"inputName", quelle}}));
  if (!einst) return fehler(T("Quelle nicht gefunden: ", "Source not found: ") + quelle);
  // Kept whole, because the way back replaces the settings instead of merging into them.
  Json frueher = (*einst)["inputSettings"];
  if ((*einst)["inputKind"].text() != "dshow_input")
    return fehler(T("Das geht nur bei Videoaufnahmegeräten (Kamera, Capture-Karte).",
                    "This only works for video capture devices (camera, capture card)."));

  // Must be taken before the change: without it, a source that was already black would look like
  // one the change broke.
  Helligkeit vorher = bildHelligkeit(c, quelle);
  std::string aufloesung = fmt::format("{}x{}", breite, hoehe);
  // With overlay true OBS merges these two keys into the settings, so the chosen device and the
  // rest stay as they are.
  auto neu = c.Anfrage("SetInputSettings",
                       Json::objekt({{"inputName", quelle},
                                     {"inputSettings", Json::objekt({{"res_type", 1}, {"resolution", aufloesung}})},
                                     {"overlay", true}}));
  if (!neu) return std::unexpected(neu.error());
  // The device needs time to restart before the second look. Sleeping through uhr lets a test
  // clock skip the wait.
  uhr::schlafe(4s);
  Helligkeit nachher = bildHelligkeit(c, quelle);

  auto merke = [&](std::string schluessel) {
    if (merkeBehoben) merkeBehoben({std::move(schluessel)});
  };
  // No reading afterwards is enough to go back. A black one counts only if there was a picture
  // before; otherwise black says nothing about the change, and it stays. Overlay false drops the
  // keys the change added.
  if (!nachher.ok || (vorher.ok && !istSchwarz(vorher) && istSchwarz(nachher))) {
    (void)c.Anfrage("SetInputSettings",
                    Json::objekt({{"inputName", quelle}, {"inputSettings", frueher}, {"overlay", false}}));
    merke("kamera_geraet::" + quelle);
    return UmstellErgebnis{
        false, fmt::format(fmt::runtime(T("„{}“ hat mit {} kein Bild mehr geliefert. Der OBS Quorva hat sofort alles "
                                          "zurückgestellt. Dein Gerät kann nicht selbst verkleinern: Stell stattdessen "
                                          "am Gerät die Ausgabe auf 1080p (Kamera: HDMI-Ausgabe, Konsole: Einstellungen "
                                          "→ TV-Ausgabe/Bildschirm → Auflösung).",
                                          "“{}” showed no picture at {}. OBS Quorva switched everything back right "
                                          "away. Your device cannot scale down by itself: set its output to 1080p "
                                          "instead (camera: HDMI output, console: settings → TV output/display → "
                                          "resolution).")),
                           quelle, aufloesung)};
  }
  // Failure is noted under a key for this one source, success under a key shared by all sources.
  merke("kamera_live");
  std::string text =
      fmt::format(fmt::runtime(T("„{}“ läuft jetzt mit {} und liefert weiter ein Bild. OBS speichert das beim Beenden. "
                                 "Zum Rückgängig-Machen in den Eigenschaften der Quelle „Auflösung/FPS-Typ“ wieder auf "
                                 "„Geräte-Standard“ stellen.",
                                 "“{}” now runs at {} and still shows a picture. OBS saves this when it closes. To "
                                 "undo, set “Resolution/FPS Type” back to “Device Default” in the source properties.")),
                  quelle, aufloesung);
  // Here the comparison had no picture to start from, so the success text asks the user to look
  // for themselves.
  if (!vorher.ok || istSchwarz(vorher))
    text += " " + T("Achtung: Die Quelle war schon vorher schwarz, prüf das Bild bitte selbst in OBS.",
                    "Note: the source was already black before, please check the picture in OBS yourself.");
  return UmstellErgebnis{true, text};
}

}  // namespace quorva::live
