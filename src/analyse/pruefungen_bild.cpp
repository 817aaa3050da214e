// Frame rates and camera resolutions.
#include <fmt/format.h>
#include <fmt/printf.h>

#include <ctime>
#include <set>

#include "analyse/behoben.h"
#include "analyse/kontext.h"
#include "basis/sprache.h"

namespace quorva::analyse {

namespace {

// FPSCommon is compared with these as exact text, so "25 PAL" passes while a plain "25" is
// reported as unknown to OBS.
constexpr std::string_view gueltigeFps[] = {"10", "20", "24 NTSC", "25 PAL", "29.97",
                                            "30", "48", "50 PAL",  "59.94",  "60"};

// Called for values that are not in gueltigeFps. Bare numbers with a labelled counterpart keep
// their rate, such as "50" becoming "50 PAL"; others, "120" for instance, end at "30", the rate
// the finding says OBS falls back to anyway.
std::string fpsZiel(std::string_view wert) {
  if (wert == "24" || wert == "23.976") return "24 NTSC";
  if (wert == "25") return "25 PAL";
  if (wert == "50") return "50 PAL";
  return "30";
}

// A log without camera blocks gives an empty list, so both camera checks can loop over the result
// without testing for it.
std::vector<logBlock> kameras(const Kontext& k) {
  auto it = k.LogBloecke.find("DShow Device");
  if (it == k.LogBloecke.end()) return {};
  return letzteBloecke(it->second);
}

// A missing key and an empty value look the same to the caller: both give "".
std::string wert(const logBlock& b, const std::string& schluessel) {
  auto it = b.Zeilen.find(schluessel);
  return it == b.Zeilen.end() ? "" : it->second;
}

// Both values belong together, because OBS uses FPSCommon only while FPSType is 0. Setting the
// rate alone would have no effect on a profile that uses another type.
std::vector<Aenderung> fpsAenderungen(const std::string& ziel) {
  return {{.Art = "profil", .Abschnitt = "Video", .Schluessel = "FPSType", .Wert = "0"},
          {.Art = "profil", .Abschnitt = "Video", .Schluessel = "FPSCommon", .Wert = ziel}};
}

}  // namespace

std::vector<Befund> pruefeFpsUngueltig(const Kontext& k) {
  if (!k.Profil) return {};
  std::string typ = k.Profil->Wert("Video", "FPSType");
  std::string fps = k.Profil->Wert("Video", "FPSCommon");
  // An empty FPSType is treated like 0, the list of common values. With another type FPSCommon is
  // not in use, and an empty FPSCommon means there is no value to judge, so neither case is
  // reported.
  if (!(typ.empty() || typ == "0") || fps.empty()) return {};
  for (std::string_view g : gueltigeFps)
    if (g == fps) return {};
  std::string ziel = fpsZiel(fps);
  Befund b;
  b.ID = "fps_ungueltig";
  b.Bereich = bBild();
  b.Stufe = "rot";
  b.Titel = fmt::sprintf(T("Bildrate „%s“ kennt OBS nicht", "OBS does not know the frame rate “%s”"), fps);
  b.Was = fmt::sprintf(T("In deinem Profil steht als Bildrate „%s“. Diesen Wert gibt es in OBS nicht.",
                         "Your profile has the frame rate “%s”. That value does not exist in OBS."),
                       fps);
  b.Warum = T("OBS fällt dann still auf 30 Bilder pro Sekunde zurück. Dein Stream ist ruckeliger, als du denkst.",
              "OBS then silently falls back to 30 frames per second. Your stream is choppier than you think.");
  b.Loesung = fmt::sprintf(T("Setzt die Bildrate auf „%s“.", "Sets the frame rate to “%s”."), ziel);
  b.Behebbar = b.Vorgewaehlt = true;
  b.Aenderungen = fpsAenderungen(ziel);
  return {b};
}

// Compares each camera rate from the log with the canvas rate and sorts the devices by the OBS
// setting that would suit them. One common setting gives a finding that can be fixed
// automatically; otherwise the finding becomes "fps_gemischt", which only advises.
std::vector<Befund> pruefeFpsKamera(const Kontext& k) {
  double leinwand = k.leinwandFps();
  // Without a canvas rate there is nothing to compare with; going on would make every ratio below
  // 0.
  if (leinwand == 0) return {};
  struct geraet {
    std::string name;
    double fps;
    bool passt;
    std::string ziel;
  };
  std::vector<geraet> liste;
  for (const logBlock& b : kameras(k)) {
    double rate = zahl(wert(b, "fps"));
    // Devices below 20 fps are left out entirely: they are not listed and have no say in the
    // target.
    if (rate < 20) continue;
    bool passt = false;
    // Half, equal and double rates fit, within 1.5 percent. On a canvas of 60, a camera at 59.94
    // gives 1.001 and one at 30 gives 2.0, so both fit; 50 gives 1.2 and 25 gives 2.4, so neither
    // does. The tolerance is what lets NTSC rates such as 29.97 pass.
    for (double v : {0.5, 1.0, 2.0}) {
      double q = leinwand / rate;
      if (q > 0.985 * v && q < 1.015 * v) passt = true;
    }
    std::string ziel;
    // 25 and 50 lead to "50 PAL", 30 and 60 including 29.97 and 59.94 lead to "60". The bounds are
    // exclusive, so 24 and 48 get no target and later add nothing to ziele.
    if ((rate > 49 && rate < 51) || (rate > 24 && rate < 26)) ziel = "50 PAL";
    else if ((rate > 59 && rate < 61) || (rate > 29 && rate < 31)) ziel = "60";
    liste.push_back({b.Name, rate, passt, ziel});
  }
  // This is also true for an empty list, so a log without usable cameras ends here as well.
  if (std::all_of(liste.begin(), liste.end(), [](const geraet& g) { return g.passt; })) return {};
  Befund b;
  b.ID = "fps_kamera";
  b.Bereich = bBild();
  b.Stufe = "gelb";
  b.AusLog = true;
  b.Titel = T("Kamera und OBS laufen mit unterschiedlicher Bildrate", "Camera and OBS run at different frame rates");
  b.Was = T("Diese Geräte liefern Bilder in einem anderen Takt als OBS:",
            "These devices deliver frames at a different rate than OBS:");
  b.Warum = T("OBS muss dann Bilder doppelt zeigen oder weglassen. Bewegungen wirken leicht ruckelig (Judder), "
              "obwohl alles flüssig laufen könnte.",
              "OBS then has to show frames twice or drop them. Motion looks slightly choppy (judder) although "
              "everything could run smoothly.");
  // Being a set, it keeps one copy of each target, so its size tells whether the devices agree:
  // cameras at 25 and 50 together yield just "50 PAL".
  std::set<std::string> ziele;
  // Matching devices are listed too, and their targets count. With OBS at 60, a console at 60 and
  // a camera at 25, both targets are present, and OBS is not switched to "50 PAL" at the console's
  // expense.
  for (const geraet& g : liste) {
    Eintrag e;
    e.ID = g.name;
    e.Text = fmt::sprintf(T("„%s“: %s Bilder/s", "“%s”: %s fps"), g.name, bildrate(g.fps));
    if (g.passt) e.Text += T(" ✓ passt", " ✓ matches");
    else e.Text += T(", OBS zeichnet ", ", OBS renders ") + bildrate(leinwand) + " ✗";
    b.Eintraege.push_back(std::move(e));
    if (!g.ziel.empty()) ziele.insert(g.ziel);
  }
  if (ziele.size() == 1) {
    std::string ziel = *ziele.begin();
    b.Behebbar = true;
    b.Loesung = fmt::sprintf(T("Stellt OBS auf „%s“ Bilder pro Sekunde, passend zu deinen Geräten.",
                               "Sets OBS to “%s” frames per second, matching your devices."),
                             ziel);
    // The share comes from 10 frames fewer out of 60, which is 16.7 percent.
    if (ziel == "50 PAL")
      b.Loesung += T(" Das spart gegenüber 60 zusätzlich rund 17 % Rechenarbeit.",
                     " Compared to 60, this also saves about 17 % of the workload.");
    b.Aenderungen = fpsAenderungen(ziel);
    return {b};
  }
  // Replaces the ID, stage and title set above, while area, reason and entries stay as they are.
  // No Aenderungen are attached on this path, because there is no single rate to set.
  b.ID = "fps_gemischt";
  b.Stufe = "info";
  b.Titel = T("Deine Geräte laufen mit verschiedenen Bildraten", "Your devices run at different frame rates");
  // The loop above hands out only two targets, so this condition means that devices from both
  // groups are present.
  if (ziele.contains("50 PAL") && ziele.contains("60")) {
    b.Loesung = T(
        "Konsolen und Handys können nur 60 Bilder pro Sekunde ausgeben. Sauber wird es, wenn du auch die Kamera "
        "auf 60 stellst und OBS auf „60“ (im Kameramenü: NTSC/PAL-Umschaltung auf NTSC, Aufnahme/HDMI 60p oder "
        "30p, Verschlusszeit 1/100 – das verhindert das Flackern von Lampen am 50-Hz-Netz). Das kostet etwa 17 % "
        "mehr Rechenarbeit als 50. Wer nur selten Konsolen- oder Handyspiele streamt, lässt OBS und Kamera auf 50 "
        "und nimmt leichtes Ruckeln des Konsolenbilds hin.",
        "Consoles and phones can only output 60 frames per second. The clean way is to set the camera to 60 as "
        "well and OBS to “60” (camera menu: NTSC/PAL switch to NTSC, recording/HDMI 60p or 30p, shutter 1/100 – "
        "this avoids the flicker of lamps on a 50 Hz grid). That costs about 17 % more work than 50. If you "
        "rarely stream console or phone games, leave OBS and the camera at 50 and accept slight judder of the "
        "console picture.");
    b.Anleitung = {T("Kamera: NTSC/PAL-Umschaltung auf NTSC stellen (die Kamera startet neu).",
                     "Camera: set the NTSC/PAL switch to NTSC (the camera restarts)."),
                   T("Kamera: Aufnahmeformat/HDMI-Ausgabe auf 1080p mit 60p, Verschlusszeit 1/100.",
                     "Camera: set the recording format/HDMI output to 1080p with 60p, shutter 1/100."),
                   T("OBS: Einstellungen → Video → Gängige FPS-Werte: 60.",
                     "OBS: Settings → Video → Common FPS Values: 60."),
                   T("Nach dem nächsten OBS-Start erneut prüfen.", "Examine again after the next OBS start.")};
  } else {
    // Since a single target has already returned, this branch runs when ziele is empty, meaning no
    // listed device had a target, for example a camera at 24 fps on a canvas of 60.
    b.Loesung = T("Deine Geräte wollen unterschiedliche Bildraten, OBS kann aber nur eine nutzen. Stell OBS "
                  "passend zur Hauptkamera ein: „50 PAL“ für 25 oder 50 Bilder, „60“ für 30 oder 60 Bilder "
                  "(Einstellungen → Video → Gängige FPS-Werte). Oder stell die Kamera selbst auf die Bildrate der "
                  "anderen Geräte.",
                  "Your devices want different frame rates, but OBS can only use one. Match OBS to your main "
                  "camera: “50 PAL” for 25 or 50 frames, “60” for 30 or 60 frames (Settings → Video → Common FPS "
                  "Values). Or set the camera itself to the rate of the other devices.");
  }
  return {b};
}

// Reports cameras whose log resolution is far above the canvas size. Entries are collected first
// and the rest of the finding is filled in only if there are some. No Aenderungen are attached;
// the solution text points to switching while OBS runs.
std::vector<Befund> pruefeKameraAufloesung(const Kontext& k) {
  double bb = 0, bh = 0;
  if (!k.basisAufloesung(bb, bh)) return {};
  // Time stamps of earlier attempts, looked up per device below so that one already tried gets
  // different advice.
  auto stempel = leseBehoben();
  Befund b;
  for (const logBlock& blk : kameras(k)) {
    std::string res = wert(blk, "resolution");
    auto x = res.find('x');
    // Exactly one "x" is required, so that both halves can be read as width and height. A missing
    // or differently written resolution skips the device.
    if (x == std::string::npos || res.find('x', x + 1) != std::string::npos) continue;
    double w = zahl(std::string_view(res).substr(0, x)), h = zahl(std::string_view(res).substr(x + 1));
    // Both sides must exceed 1.4 times the canvas. For 1920x1080 the limits are 2688 and 1512, so
    // 3840x2160 is reported while 2560x1440 is not.
    if (!(w > 1.4 * bb && h > 1.4 * bh)) continue;
    Eintrag e;
    e.Text = fmt::sprintf(T("„%s“ liefert %.0fx%.0f, OBS braucht nur %.0fx%.0f",
                            "“%s” delivers %.0fx%.0f, OBS only needs %.0fx%.0f"),
                          blk.Name, w, h, bb, bh);
    auto it = stempel.find("kamera_geraet::" + blk.Name);
    // A stamp means that switching this device by software was already tried. The entry then
    // explains how to change the output on the device, and its ID gets the "geraet::" prefix,
    // which keeps it distinct from the plain name used for an untried one.
    if (it != stempel.end()) {
      std::time_t z = std::chrono::system_clock::to_time_t(it->second);
      std::tm tm{};
      // Writes into the local tm, whereas localtime would return a buffer shared across calls.
      localtime_r(&z, &tm);
      // tm_mon counts from 0, hence the added 1: the fifth of March at 14:07 becomes "05.03.
      // 14:07". The year is left out.
      std::string wann = fmt::format("{:02}.{:02}. {:02}:{:02}", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min);
      e.ID = "geraet::" + blk.Name;
      e.Hinweis = fmt::sprintf(
          T("Am %s probiert: Per Software umgestellt kommt kein Bild, dein Capture-Gerät kann nicht selbst "
            "verkleinern. Stell die Ausgabe am Gerät auf 1080p (Switch: Systemeinstellungen → TV-Ausgabe → "
            "Auflösung; Kamera: HDMI-Ausgabe).",
            "Tried on %s: switched by software there is no picture, your capture device cannot scale down itself. "
            "Set the output on the device to 1080p (Switch: System Settings → TV Output → Resolution; camera: HDMI "
            "output)."),
          wann);
    } else {
      e.ID = blk.Name;
    }
    b.Eintraege.push_back(std::move(e));
  }
  if (b.Eintraege.empty()) return {};
  b.ID = "kamera_4k";
  b.Bereich = bBild();
  b.Stufe = "gelb";
  b.AusLog = true;
  b.Titel = T("Kamera liefert viel mehr Pixel als nötig", "Camera delivers far more pixels than needed");
  b.Was = T("Diese Kameras schicken ein größeres Bild, als OBS am Ende sendet:",
            "These cameras send a larger picture than OBS finally streams:");
  b.Warum = T("Jedes Bild muss erst verkleinert werden. Das kostet Grafikleistung und oft Verzögerung, ohne dass "
              "der Stream schärfer wird. Viele Capture-Karten schaffen in 4K außerdem nur 30 Bilder pro Sekunde.",
              "Every frame must first be scaled down. That costs graphics power and often adds delay without a "
              "sharper stream. Many capture cards also manage only 30 frames per second in 4K.");
  b.Loesung = T("Drück unten „Jetzt umstellen und prüfen“, während OBS läuft: Das Programm stellt die Quelle auf "
                "die OBS-Größe und prüft, ob noch ein Bild ankommt. Wenn nicht, stellt es sofort zurück – dann "
                "kann das Gerät nicht selbst verkleinern, und du stellst seine Ausgabe am Gerät auf 1080p.",
                "Press “Switch now and check” below while OBS runs: the program sets the source to the OBS size "
                "and checks that a picture still arrives. If not, it switches back at once – then the device "
                "cannot scale down itself, and you set its output to 1080p on the device.");
  b.Anleitung = {T("Rechtsklick auf die Quelle → Eigenschaften → Auflösungs-/FPS-Typ: Benutzerdefiniert → eine "
                   "passende Auflösung wählen.",
                   "Right-click the source → Properties → Resolution/FPS Type: Custom → pick a matching "
                   "resolution."),
                 T("Die Ausgabe des Geräts auf 1080p stellen (Kamera: Menü → Externe Ausgabe → HDMI-Auflösung; "
                   "Konsole: Einstellungen → TV-Ausgabe bzw. Bildschirm → Auflösung).",
                   "Set the device's output to 1080p (camera: menu → external output → HDMI resolution; console: "
                   "settings → TV output or display → resolution).")};
  return {b};
}

}  // namespace quorva::analyse
