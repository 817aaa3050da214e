// Lost frames, encoder load, recording drive and administrator rights.
#include <fmt/printf.h>
#include <re2/re2.h>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "basis/sprache.h"

namespace quorva::analyse {

// Turns each kind of frame loss found in the log into a finding of its own. bildVerluste supplies
// the texts and verluste the values, matched by position alone, so both have to keep the same
// order and a new kind needs a place in each.
std::vector<Befund> pruefeFrames(const Kontext& k) {
  std::vector<Befund> aus;
  for (std::size_t i = 0; i < bildVerluste.size(); ++i) {
    const BildVerlust& z = bildVerluste[i];
    auto [wert, gefunden] = k.logWerte().verluste[i];
    // gefunden tells a missing value from a real zero; neither leads to a finding. 0.05 is
    // ignored, 0.4 gives "gelb" and 1 gives "rot".
    if (!gefunden || wert < 0.1) continue;
    Befund b;
    b.ID = std::string(z.ID);
    b.Bereich = bBild();
    b.Stufe = wert >= 1 ? "rot" : "gelb";
    b.AusLog = true;
    b.Titel = T(z.TitelDe, z.TitelEn);
    b.Was = fmt::sprintf(T("Beim letzten Stream bzw. der letzten Aufnahme: %s der Bilder.",
                           "During your last stream or recording: %s of the frames."),
                         prozent(wert));
    b.Warum = T(z.WarumDe, z.WarumEn);
    b.Loesung = T(z.LoesungDe, z.LoesungEn);
    aus.push_back(std::move(b));
  }
  return aus;
}

// Lists all encoders of the last session, but reports them only if there are several on the
// graphics card or an expensive one. How serious that is depends on the frames actually lost, not
// on the number of encoders.
std::vector<Befund> pruefeEncoderLast(const Kontext& k) {
  const std::vector<Encoder>& encoder = k.logWerte().encoder;
  if (encoder.empty()) return {};
  Befund b;
  int gpu = 0, teuer = 0;
  for (const Encoder& e : encoder) {
    std::string zeile = e.Name + ": ";
    std::string teile;
    // Empty parts are left out together with their separator: with a codec "H.264", no resolution
    // and the bitrate "6000 kbps", the line reads "H.264 · 6000 kbps" after the name.
    for (const std::string* t : {&e.Codec, &e.Aufloesung, &e.Bitrate}) {
      if (t->empty()) continue;
      if (!teile.empty()) teile += " · ";
      teile += *t;
    }
    zeile += teile;
    if (!e.Preset.empty()) zeile += " · Preset " + e.Preset;
    if (!e.Extras.empty()) zeile += " · " + e.Extras;
    if (e.Teuer) zeile += " ⚠";
    b.Eintraege.push_back({e.Name, zeile, "", false});
    if (e.GPU) ++gpu;
    if (e.Teuer) ++teuer;
  }
  auto [render, kodieren] = k.lag();
  // A single inexpensive encoder is normal and ends here. Two on the graphics card are enough, and
  // so is one expensive encoder. The entries built so far are discarded with b.
  if (gpu < 2 && teuer < 1) return {};
  b.ID = "encoder_last";
  b.Bereich = bAufnahme();
  b.AusLog = true;
  b.Titel = fmt::sprintf(T("%s kodiert %d Videos gleichzeitig", "%s is encoding %d videos at the same time"),
                         grafikkarte(k.logWerte()), gpu);
  b.Was = T("Diese Encoder liefen bei deinem letzten Stream bzw. deiner letzten Aufnahme (⚠ = besonders teure "
            "Einstellung):",
            "These encoders were running during your last stream or recording (⚠ = particularly demanding "
            "setting):");
  b.Warum = T("Jedes Video kostet die Grafikkarte Rechenzeit – zusätzlich zu Spiel, Szenen, Filtern und Greenscreen. "
              "Teure Extras wie Preset P6/P7, Multipass und Lookahead verbessern das Bild nur wenig, kosten aber "
              "viel. Wird es knapp, gehen Bilder verloren und der Stream ruckelt.",
              "Every video costs the graphics card processing time – on top of game, scenes, filters and green "
              "screen. Demanding extras such as preset P6/P7, multipass and lookahead improve the picture only "
              "slightly but cost a lot. When it gets tight, frames are lost and the stream stutters.");
  std::vector<std::string> saetze;
  bool twitch = false;
  // However many expensive Twitch tracks there are, their advice appears once, because the user
  // cannot set them individually. The other expensive encoders get a sentence each further down,
  // with their name.
  for (const Encoder& e : encoder)
    if (e.Teuer && e.Twitch) twitch = true;
  if (twitch)
    saetze.push_back(T("Die Twitch-Spuren stellt die Plattform selbst ein, daran kannst du nichts ändern. Ruckelt "
                       "es, begrenze in den Stream-Einstellungen die „Maximale Anzahl an Videospuren“ oder schalte "
                       "Enhanced Broadcasting aus.",
                       "The platform sets these tracks itself; you cannot change them. If it stutters, limit the "
                       "“Maximum Video Tracks” in the stream settings or turn enhanced broadcasting off."));
  for (const Encoder& e : encoder)
    if (e.Teuer && !e.Twitch)
      saetze.push_back(fmt::sprintf(
          T("Bei „%s“ reicht Preset P4 oder P5 ohne Multipass und Lookahead (Einstellungen → Ausgabe). Den "
            "Unterschied sieht man im Stream praktisch nicht.",
            "For “%s”, preset P4 or P5 without multipass and lookahead is enough (Settings → Output). You will "
            "hardly see the difference in the stream."),
          e.Name));
  // From three encoders on the graphics card upwards, sharing one between stream and recording is
  // worth suggesting.
  if (gpu > 2)
    saetze.push_back(T("Stell eine parallele Aufnahme wenn möglich auf „Stream-Encoder verwenden“. Das spart der "
                       "Grafikkarte ein ganzes Video.",
                       "Where possible, set a parallel recording to “Use stream encoder”. That saves the graphics "
                       "card a whole video."));
  // Reached with exactly two inexpensive encoders on the graphics card: they pass the test above
  // but trigger none of the earlier sentences. Loesung is therefore never empty.
  if (saetze.empty())
    saetze.push_back(T("Solange keine Bilder verloren gehen, ist das in Ordnung.",
                       "As long as no frames are lost, this is fine."));
  for (std::size_t i = 0; i < saetze.size(); ++i) b.Loesung += (i ? " " : "") + saetze[i];
  // The worse of the two losses decides, with the same limits as in pruefeFrames. Rendering at 0.3
  // and encoding at 0 gives "gelb"; as soon as one of them reaches 1, it is "rot".
  if (render >= 1 || kodieren >= 1) b.Stufe = "rot";
  else if (render >= 0.1 || kodieren >= 0.1) b.Stufe = "gelb";
  else b.Stufe = "info";
  // Replaces the neutral text set above once frames were really lost, so the level has to be
  // decided before this point.
  if (b.Stufe != "info")
    b.Was = fmt::sprintf(T("Beim letzten Stream gingen Bilder verloren (%s beim Zeichnen, %s beim Kodieren). "
                           "Gleichzeitig liefen diese Encoder (⚠ = besonders teuer):",
                           "Frames were lost during your last stream (%s while rendering, %s while encoding). "
                           "These encoders were running at the same time (⚠ = particularly demanding):"),
                         prozent(render), prozent(kodieren));
  return {b};
}

// Judges the profile's settings and not the log, so it also applies before anything has been
// recorded.
std::vector<Befund> pruefeAufnahmeOrt(const Kontext& k) {
  if (!k.Profil) return {};
  bool erweitert = k.Profil->Wert("Output", "Mode") == "Advanced";
  // OBS keeps a separate path for each output mode, and only that of the active mode counts. Any
  // mode other than "Advanced" is read as simple output.
  std::string pfad = erweitert ? k.Profil->Wert("AdvOut", "RecFilePath") : k.Profil->Wert("SimpleOutput", "FilePath");
  // Upper case is used for the comparison only, so "c:/Videos" is recognised and still shown as
  // the user wrote it. An empty path does not match and gives no finding.
  if (!gross(pfad).starts_with("C:")) return {};
  Befund b;
  b.ID = "aufnahme_c";
  b.Bereich = bAufnahme();
  b.Stufe = "info";
  b.Titel = T("Aufnahmen landen auf der Windows-Festplatte", "Recordings are saved to your Windows drive");
  b.Was = T("Speicherort: ", "Save location: ") + pfad;
  b.Warum = T("Auf C: schreiben auch Windows, Spiele und OBS selbst. Wird die Platte voll oder ist sie beschäftigt, "
              "kann die Aufnahme stocken (im Protokoll: „recording stalled“). Eine zweite Platte nur für "
              "Aufnahmen ist sicherer.",
              "Windows, games and OBS itself also write to C:. When the drive fills up or is busy, the recording "
              "can stall (in the log: “recording stalled”). A second drive only for recordings is safer.");
  b.Loesung = T("Stell unter Einstellungen → Ausgabe → Aufnahme den Aufnahmepfad auf ein anderes Laufwerk, am "
                "besten eine SSD mit viel freiem Platz.",
                "Set Settings → Output → Recording → Recording Path to another drive, ideally an SSD with plenty "
                "of free space.");
  return {b};
}

// Missing rights alone are no reason to warn; frames must also have been lost while rendering.
std::vector<Befund> pruefeAdmin(const Kontext& k) {
  const auto& wort = k.logWerte().admin;
  // The order matters: wort may be empty and must be tested before it is read. Without a word from
  // the log nothing is claimed, while any word other than "true" counts as running without the
  // rights. Only the first value of lag(), the rendering loss, is used, since the GPU priority
  // mentioned below concerns drawing; lost frames in encoding do not lead here.
  if (!wort || *wort == "true" || k.lag().first < 0.1) return {};
  Befund b;
  b.ID = "admin";
  b.Bereich = bBild();
  b.Stufe = "gelb";
  b.AusLog = true;
  b.Titel = T("OBS läuft ohne Administratorrechte", "OBS is running without administrator rights");
  b.Was = T("OBS wurde normal gestartet, und beim letzten Stream gingen Bilder beim Zeichnen verloren.",
            "OBS was started normally, and frames were lost while rendering during your last stream.");
  b.Warum = T("Nur mit Administratorrechten kann OBS Windows sagen, dass es auf der Grafikkarte Vorrang vor dem "
              "Spiel braucht. Ohne sie nimmt sich ein Spiel oft die ganze Grafikkarte, und OBS kommt nicht mehr "
              "hinterher.",
              "Only with administrator rights can OBS tell Windows to give it priority over the game on the "
              "graphics card. Without them a game often takes the whole graphics card and OBS cannot keep up.");
  b.Loesung = T("Starte OBS mit Rechtsklick → „Als Administrator ausführen“. Dauerhaft geht das über die "
                "Eigenschaften der OBS-Verknüpfung → Kompatibilität → „Programm als Administrator ausführen“.",
                "Start OBS with right-click → “Run as administrator”. To make it permanent, use the OBS shortcut's "
                "properties → Compatibility → “Run this program as an administrator”.");
  return {b};
}

}  // namespace quorva::analyse
