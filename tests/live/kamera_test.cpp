// The live camera switch and its black-picture guard against the scripted fake server.
#include <gtest/gtest.h>

#include <png.h>

#include "basis/krypto.h"
#include "basis/uhr.h"
#include "hilfe/falsches_obs.h"
#include "live/kamera.h"
#include "live/ws.h"

namespace quorva::live {
namespace {

using test::FalschesObs;
using Antwort = FalschesObs::Antwort;
using namespace std::chrono_literals;

// A PNG whose pixel (x, y) has the grey value f(x, y), with alpha a.
std::string png(int w, int h, const std::function<int(int, int)>& f, int alpha = 255) {
  png_image bild{};
  bild.version = PNG_IMAGE_VERSION;
  bild.width = w;
  bild.height = h;
  bild.format = PNG_FORMAT_RGBA;
  // Four bytes per pixel and no padding between rows, which is what the row stride of 0 in the
  // libpng calls below stands for.
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // With three equal channels a weighted luma comes out as f(x, y) itself, so the tests can
      // state the expected mean directly.
      p[0] = p[1] = p[2] = static_cast<unsigned char>(f(x, y));
      p[3] = static_cast<unsigned char>(alpha);
    }
  png_alloc_size_t groesse = 0;
  // Without a buffer libpng only works out the size needed and stores it in groesse; the second
  // call then writes into a string of that size.
  png_image_write_to_memory(&bild, nullptr, &groesse, 0, px.data(), 0, nullptr);
  std::string aus(groesse, '\0');
  png_image_write_to_memory(&bild, aus.data(), &groesse, 0, px.data(), 0, nullptr);
  aus.resize(groesse);
  return aus;
}
std::string bildUrl(const std::string& p) { return "data:image/png;base64," + base64(p); }

TEST(Helligkeit, StichprobenUndSchwarz) {
  auto grau = pngHelligkeit(png(8, 6, [](int, int) { return 128; }));
  ASSERT_TRUE(grau.ok);
  // A uniform 128 has mean 128 and no spread, whichever pixels are sampled.
  EXPECT_NEAR(grau.mittel, 128, 1e-9);
  EXPECT_NEAR(grau.abweichung, 0, 1e-6);
  // Only even rows and columns count: a pattern lit on odd pixels reads black.
  auto ungerade = pngHelligkeit(png(8, 8, [](int x, int y) { return (x % 2 || y % 2) ? 255 : 0; }));
  ASSERT_TRUE(ungerade.ok);
  EXPECT_EQ(ungerade.mittel, 0);
  EXPECT_TRUE(istSchwarz(ungerade));
  // Two sampled columns, 0 and 20: mean 10, deviation 10.
  auto streifen = pngHelligkeit(png(3, 1, [](int x, int) { return x == 0 ? 0 : 20; }));
  EXPECT_NEAR(streifen.mittel, 10, 1e-9);
  EXPECT_NEAR(streifen.abweichung, 10, 1e-9);
  EXPECT_FALSE(istSchwarz(streifen));
  // These three pin the limits, both exclusive: black needs a mean below 6 and a deviation below
  // 3. A mean of 6 without any spread is already a picture, and so is a mean of 0 with a deviation
  // of 3.
  EXPECT_TRUE(istSchwarz({true, 5.9, 2.9}));
  EXPECT_FALSE(istSchwarz({true, 6, 0}));
  EXPECT_FALSE(istSchwarz({true, 0, 3}));
  // Transparent pixels count as black, as premultiplied colours.
  EXPECT_NEAR(pngHelligkeit(png(2, 2, [](int, int) { return 255; }, 0)).mittel, 0, 1e-9);
  // Bytes that are no PNG give ok = false, which keeps "no picture" apart from "black picture".
  EXPECT_FALSE(pngHelligkeit("kein png").ok);
}

// A capture source whose screenshots follow a script.
struct Kamera {
  std::string art = "dshow_input";
  std::vector<std::string> bilder;  // one per screenshot; "" = request fails
  bool live = false, setztFehl = false;
  // The target resolution is taken from this base size, here "1920x1080". A null Json makes the
  // request fail instead.
  Json video = Json::objekt({{"baseWidth", 1920}, {"baseHeight", 1080}});
  // What the source was set to before the switch; a rollback has to send exactly this object back.
  Json frueher = Json::objekt({{"video_device_id", "cam:1"}, {"res_type", 0}, {"last_resolution", "3840x2160"}});
  // Counts the screenshots asked for and thereby picks the next picture; past the end of bilder
  // the request fails, as for "".
  std::size_t n = 0;

  Antwort operator()(const FalschesObs::Auftrag& a) {
    if (a.typ == "GetStreamStatus") return {.daten = Json::objekt({{"outputActive", live}})};
    if (a.typ == "GetVideoSettings") return video.istNull() ? Antwort{.ok = false} : Antwort{.daten = video};
    if (a.typ == "GetInputSettings") {
      if (a.daten["inputName"].text() != "Cam") return {.ok = false, .kommentar = "No source"};
      return {.daten = Json::objekt({{"inputKind", art}, {"inputSettings", frueher}})};
    }
    if (a.typ == "SetInputSettings") return setztFehl ? Antwort{.ok = false, .kommentar = "busy"} : Antwort{};
    if (a.typ == "GetSourceScreenshot") {
      std::string b = n < bilder.size() ? bilder[n] : "";
      ++n;
      if (b.empty()) return {.ok = false};
      return {.daten = Json::objekt({{"imageData", b}})};
    }
    // A request the script does not know is refused rather than answered with empty success.
    return {.ok = false};
  }
};

// A pattern spread over 0 to 255, far above both black limits.
const std::string hell = bildUrl(png(96, 54, [](int x, int y) { return (x * 7 + y * 3) % 256; }));
// A uniform 2 instead of 0: mean 2 and deviation 0 lie below the limits, so nearly black counts as
// black too.
const std::string schwarz = bildUrl(png(96, 54, [](int, int) { return 2; }));

// In the order the server received them, so the first entry is the switch and a second one the
// rollback.
std::vector<Json> setzungen(const FalschesObs& f) {
  std::vector<Json> s;
  for (auto& a : f.auftraege())
    if (a.typ == "SetInputSettings") s.push_back(a.daten);
  return s;
}

TEST(KameraUmstellen, BildBleibtNeueAufloesungBleibt) {
  Kamera k{.bilder = {hell, hell}};
  FalschesObs f;
  // std::ref passes k itself and not a copy, so the script and its counter live in the test's
  // object. k is declared before f and therefore outlives it.
  f.bearbeite = std::ref(k);
  std::vector<std::string> marken;
  uhr::TestUhr u;
  // Read after the TestUhr is set up, so that both readings come from the same clock.
  auto v0 = uhr::stetig();
  // Appends instead of assigning: a second call of the callback would show up as an extra mark in
  // the comparison below.
  auto e = KameraUmstellen(f.konfigOrdner(), "Cam", [&](auto& m) { marken.insert(marken.end(), m.begin(), m.end()); });
  ASSERT_TRUE(e) << e.error().text;
  // The picture after the switch may be judged only once the device has had time to restart, so at
  // least 4 s must pass.
  EXPECT_GE(uhr::stetig() - v0, 4s);
  EXPECT_TRUE(e->OK);
  EXPECT_EQ(e->Text, "„Cam“ läuft jetzt mit 1920x1080 und liefert weiter ein Bild. OBS speichert das beim Beenden. "
                     "Zum Rückgängig-Machen in den Eigenschaften der Quelle „Auflösung/FPS-Typ“ wieder auf "
                     "„Geräte-Standard“ stellen.");
  EXPECT_EQ(marken, (std::vector<std::string>{"kamera_live"}));
  auto s = setzungen(f);
  ASSERT_EQ(s.size(), 1u);
  // overlay true lays the two keys over the present settings, so the device id and the rest stay
  // untouched.
  EXPECT_EQ(schreibeJson(s[0]),
            R"({"inputName":"Cam","inputSettings":{"res_type":1,"resolution":"1920x1080"},"overlay":true})");
  for (auto& a : f.auftraege()) {
    if (a.typ == "GetSourceScreenshot") {
      // Only the width is given; the height is left to OBS, which keeps the source's proportions.
      EXPECT_EQ(schreibeJson(a.daten), R"({"sourceName":"Cam","imageFormat":"png","imageWidth":96})");
    }
  }
  EXPECT_EQ(schreibeJson(zuJson(*e)).substr(0, 12), R"({"ok":true,")");
}

TEST(KameraUmstellen, SchwarzVorherUndNachherBleibtMitHinweis) {
  // Three ways of having no usable picture beforehand: a black one, image data that is not base64,
  // and a failed screenshot. They are treated alike.
  for (std::string vorher : {schwarz, std::string("data:image/png;base64,!!!"), std::string()}) {
    Kamera k{.bilder = {vorher, schwarz}};
    FalschesObs f;
    f.bearbeite = std::ref(k);
    std::vector<std::string> marken;
    uhr::TestUhr u;
    auto e = KameraUmstellen(f.konfigOrdner(), "Cam", [&](auto& m) { marken = m; });
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_TRUE(e->OK);
    EXPECT_TRUE(e->Text.ends_with(
        " Achtung: Die Quelle war schon vorher schwarz, prüf das Bild bitte selbst in OBS."));
    EXPECT_EQ(marken, (std::vector<std::string>{"kamera_live"}));
    // One request means no rollback: a source that was black before gives no proof that the switch
    // took its picture away.
    EXPECT_EQ(setzungen(f).size(), 1u);
  }
}

TEST(KameraUmstellen, SchwarzNachherOderKeinBildStelltZurueck) {
  struct Fall {
    std::string vorher, nachher;
  };
  // Bright then black, black then no screenshot at all, and bright then image data without the
  // comma that precedes the base64 part. The second case differs from the test above: black after
  // black is kept, but a failed screenshot afterwards is rolled back even if the source was black
  // before.
  for (const Fall& fall : {Fall{hell, schwarz}, Fall{schwarz, ""}, Fall{hell, "ohne komma"}}) {
    Kamera k{.bilder = {fall.vorher, fall.nachher}};
    FalschesObs f;
    f.bearbeite = std::ref(k);
    std::vector<std::string> marken;
    uhr::TestUhr u;
    auto e = KameraUmstellen(f.konfigOrdner(), "Cam", [&](auto& m) { marken = m; });
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_FALSE(e->OK);
    EXPECT_EQ(e->Text, "„Cam“ hat mit 1920x1080 kein Bild mehr geliefert. Der OBS Quorva hat sofort alles "
                       "zurückgestellt. Dein Gerät kann nicht selbst verkleinern: Stell stattdessen am Gerät die "
                       "Ausgabe auf 1080p (Kamera: HDMI-Ausgabe, Konsole: Einstellungen → TV-Ausgabe/Bildschirm → "
                       "Auflösung).");
    // On failure the mark carries the source's name, and "kamera_live" is not set.
    EXPECT_EQ(marken, (std::vector<std::string>{"kamera_geraet::Cam"}));
    auto s = setzungen(f);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1]["inputSettings"], k.frueher);
    // Without overlay OBS resets the input before applying the old settings, so the added
    // "resolution" key goes away again.
    EXPECT_FALSE(s[1]["overlay"].wahr());
    // A missing key would read as false too, but obs-websocket then defaults to overlay true; the
    // flag must really be sent.
    EXPECT_TRUE(s[1]["overlay"].istBool());
  }
}

TEST(KameraUmstellen, AblehnungenAendernNichts) {
  struct Fall {
    std::function<void(Kamera&)> setze;
    std::string quelle, text;
  };
  // A base width of 0 is refused like an unreadable size, and "dshow_input_x" shows that the kind
  // has to match as a whole, not just by its beginning.
  const Fall faelle[] = {
      {[](Kamera& k) { k.live = true; }, "Cam",
       "Du bist gerade live. Beim Umstellen ist die Kamera kurz weg, das bitte nur machen, wenn du nicht streamst."},
      {[](Kamera& k) { k.video = Json(); }, "Cam", "OBS-Größe konnte nicht gelesen werden."},
      {[](Kamera& k) { k.video = Json::objekt({{"baseWidth", 0}, {"baseHeight", 1080}}); }, "Cam",
       "OBS-Größe konnte nicht gelesen werden."},
      {[](Kamera&) {}, "Weg", "Quelle nicht gefunden: Weg"},
      {[](Kamera& k) { k.art = "image_source"; }, "Cam",
       "Das geht nur bei Videoaufnahmegeräten (Kamera, Capture-Karte)."},
      {[](Kamera& k) { k.art = "dshow_input_x"; }, "Cam",
       "Das geht nur bei Videoaufnahmegeräten (Kamera, Capture-Karte)."},
      {[](Kamera& k) { k.setztFehl = true; }, "Cam", "SetInputSettings: busy"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.text);
    Kamera k{.bilder = {hell, hell}};
    fall.setze(k);
    FalschesObs f;
    f.bearbeite = std::ref(k);
    bool gemerkt = false;
    auto e = KameraUmstellen(f.konfigOrdner(), fall.quelle, [&](auto&) { gemerkt = true; });
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text, fall.text);
    EXPECT_FALSE(gemerkt);
    // One is allowed because the fake records the refused SetInputSettings of the last case as
    // well; a second would mean that a rollback was sent.
    EXPECT_LE(setzungen(f).size(), 1u);
  }
}

}  // namespace
}  // namespace quorva::live
