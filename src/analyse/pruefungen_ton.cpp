/*
 * Looks for causes of delayed or damaged audio in the log, the scene collection, the profile and
 * the global settings. The buffer check does most of the work: it rates the largest delay, lists
 * the sources that added to it and, where they are video capture devices or the buffer grew while
 * running, appends findings with repairs. The sample rate check and the NVIDIA check stand on
 * their own and share no state with it. All three return an empty list when the data they need is
 * absent, and they only describe changes without carrying them out.
 */
#include "analyse/pruefungen_ton.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <optional>

#include "basis/sprache.h"
#include "reparatur/reparaturen.h"

namespace quorva::analyse {

namespace {


// Returns a reference so that no text is copied. For a missing key it refers to the static empty
// string, which outlives every call; otherwise the result is valid only as long as the map is.
// Callers cannot tell a missing key from an empty value.
const std::string& wertVon(const std::map<std::string, std::string>& zeilen, const std::string& schluessel) {
  static const std::string leer;
  auto it = zeilen.find(schluessel);
  return it == zeilen.end() ? leer : it->second;
}

// An empty rate means the log did not state one, which is not treated as a deviation: "44100"
// gives true, "48000" and "" give false.
bool andereRate(const std::string& rate) { return !rate.empty() && rate != "48000"; }

}  // namespace

// Returns nothing for an empty log, a single good finding below 80 ms, and otherwise the delay
// finding, followed where they apply by the one for camera audio and the one for limiting the
// buffer. The delay finding itself has no automatic repair, only instructions; the repairs sit in
// the two that follow.
std::vector<Befund> pruefeTonpuffer(const Kontext& k) {
  if (k.Log.empty()) return {};
  const TonPuffer& t = k.logWerte().ton;
  long long groesster = t.groesster, spaetSumme = t.spaetSumme;
  const std::map<std::string, long long>& summen = t.summen;
  std::map<std::string, std::string> spaetNotiz;
  // Holds a note for each source that added delay late. Besides its text, the mere presence of a
  // name is used further down to decide whether a camera is ticked.
  for (const auto& [name, s] : t.spaet)
    spaetNotiz[name] = fmt::sprintf(T("zuletzt um %02d:%02d Uhr, %d Min. nach dem Start", "last at %02d:%02d, %d min after start"),
                                    s.h, s.m, s.minuten);

  std::vector<logBlock> kameras;
  if (auto it = k.LogBloecke.find("DShow Device"); it != k.LogBloecke.end()) kameras = letzteBloecke(it->second);
  // The map points into the kameras vector, so that vector must neither grow nor be reassigned
  // from here to the end of the method.
  std::map<std::string, const logBlock*> blockVon;
  std::vector<std::string> raten;
  for (const auto& b : kameras) {
    // try_emplace keeps the first block if a name turns up more than once, whereas raten collects
    // a line for every block with a deviating rate.
    blockVon.try_emplace(b.Name, &b);
    const auto& rate = wertVon(b.Zeilen, "sample rate");
    if (andereRate(rate)) raten.push_back(b.Name + " (" + rate + " Hz)");
  }

  // Leaves before any source is listed, so a camera running at 44100 Hz is not mentioned as long
  // as the delay stays small.
  if (groesster < 80) {
    Befund b;
    b.ID = "tonpuffer";
    b.Bereich = bTon();
    b.Stufe = "gut";
    b.AusLog = true;
    b.Titel = fmt::sprintf(T("Tonverzögerung in OBS: %d ms", "Audio delay in OBS: %d ms"), groesster);
    b.Was = T("OBS muss kaum auf langsame Tonquellen warten. Das ist gut.",
              "OBS hardly has to wait for slow audio sources. That is good.");
    return {b};
  }

  Befund puffer;
  puffer.ID = "tonpuffer";
  puffer.Bereich = bTon();
  // Values from 80 to 149 ms are gelb, 150 ms and above are rot.
  puffer.Stufe = groesster >= 150 ? "rot" : "gelb";
  puffer.AusLog = true;
  puffer.Titel = fmt::sprintf(T("Dein ganzer Ton hängt %d ms hinterher", "All of your audio is running %d ms behind"), groesster);
  puffer.Was = fmt::sprintf(T("OBS wartet %d ms auf die langsamste Tonquelle, bevor es den Ton mischt.",
                              "OBS waits %d ms for the slowest audio source before it mixes the audio."),
                            groesster);
  puffer.Warum = T(
      "Diese Wartezeit gilt für alle Tonquellen, auch für dein Mikrofon. Das braucht dann einen großen Versatz, und Bild "
      "und Ton laufen leichter auseinander. Die Ursache ist fast immer eine einzige Quelle, oft der Ton einer Kamera oder "
      "Capture-Karte mit 44,1 kHz statt 48 kHz.",
      "This wait applies to every audio source, your microphone too. It then needs a large sync offset, and picture and "
      "sound drift apart more easily. The cause is almost always a single source, often the audio of a camera or capture "
      "card at 44.1 kHz instead of 48 kHz.");
  puffer.Loesung = T(
      "Bring die unten genannte Quelle auf 48 kHz oder hol ihren Ton über ein eigenes Audiogerät. Danach OBS neu starten: "
      "Der Puffer wird nur bei einem Neustart wieder kleiner.",
      "Bring the source named below to 48 kHz or take its audio through its own audio device. Then restart OBS: the buffer "
      "only shrinks when OBS restarts.");
  puffer.Anleitung = {
      T("In OBS mit der rechten Maustaste auf die genannte Quelle klicken und „Eigenschaften“ öffnen.",
        "In OBS, right-click the named source and open “Properties”."),
      T("Bei Kameras und Capture-Karten ganz unten „Benutzerdefiniertes Audiogerät verwenden“ anhaken und das passende Gerät wählen.",
        "For cameras and capture cards, tick “Use custom audio device” at the bottom and choose the matching device."),
      T("Sonst: Windows-Taste + R, mmsys.cpl, Reiter „Aufnahme“, Eigenschaften des Geräts, „Erweitert“, 48000 Hz wählen.",
        "Otherwise: Windows key + R, mmsys.cpl, “Recording” tab, the device's properties, “Advanced”, choose 48000 Hz."),
      T("OBS ganz neu starten und das Programm noch einmal untersuchen lassen.",
        "Restart OBS completely and let the program examine again."),
  };
  // These entries are for information and explain where the delay came from. The ones that can be
  // ticked are built in the second loop over the same sums.
  for (const auto& [name, summe] : summen) {
    Eintrag e;
    e.ID = name;
    e.Text = fmt::sprintf(T("„%s“ hat %d ms dazugegeben", "“%s” added %d ms"), name, summe);
    if (auto it = spaetNotiz.find(name); it != spaetNotiz.end()) e.Text += " (" + it->second + ")";
    // The advice about the custom audio device only makes sense for video capture sources, so
    // other kinds get no hint.
    if (quellTyp(k, name) == "dshow_input")
      e.Hinweis = T("Kamera/Capture-Karte: Eigenschaften öffnen, ganz unten Haken bei „Benutzerdefiniertes Audiogerät verwenden“ und das Gerät mit dem gleichen Namen wählen.",
                    "Camera/capture card: open Properties, tick “Use custom audio device” at the bottom and pick the device with the same name.");
    puffer.Eintraege.push_back(std::move(e));
  }
  // Here r already contains name and rate, such as "Cam (44100 Hz)". The "sr:" prefix keeps these
  // IDs apart from the plain source names used in the loop above, as one source may appear in
  // both.
  for (const auto& r : raten)
    puffer.Eintraege.push_back({"sr:" + r, fmt::sprintf(T("Ton kommt mit %s statt 48000 Hz", "Audio arrives at %s instead of 48000 Hz"), r), "", false});
  std::stable_sort(puffer.Eintraege.begin(), puffer.Eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.Text < b.Text; });

  std::vector<Eintrag> kamera;
  // Builds the repair choices for every video capture source that added delay. Each gets an entry
  // for turning its audio off, preceded by one for fetching it through Windows if a matching audio
  // device was found.
  for (const auto& [name, summe] : summen) {
    if (quellTyp(k, name) != "dshow_input") continue;
    // Asking contains first avoids inserting an empty entry through the index operator. Without a
    // log block, rate and video device stay empty and the source can be marked only by its late
    // note.
    const logBlock* block = blockVon.contains(name) ? blockVon[name] : nullptr;
    std::string rate = block ? wertVon(block->Zeilen, "sample rate") : "";
    // A source is suspected if it added delay after the start or if its rate is known and differs
    // from 48000. Others are still listed but left unticked.
    bool markiert = spaetNotiz.contains(name) || andereRate(rate);
    std::string h = T("Die Videoquelle hat danach keinen Ton mehr, dein Mikrofon ist nicht betroffen. Wer den Kamera-Ton "
                      "irgendwo braucht, legt dort eine „Audioeingabeaufnahme“ mit dem Gerät der Capture-Karte an; die "
                      "läuft über Windows mit 48 kHz.",
                      "The video source then has no audio; your microphone is not affected. If you need the camera's "
                      "audio somewhere, add an “Audio Input Capture” with the capture card's device there; it runs "
                      "through Windows at 48 kHz.");
    // A "no" here means the sound already comes from a separately chosen device. If that device
    // has a deviating rate too, the general advice alone would puzzle the user, so this
    // explanation is put in front of it.
    if (block && wertVon(block->Zeilen, "using video device audio").starts_with("no") && andereRate(rate))
      h = fmt::sprintf(T("Hier ist schon „Benutzerdefiniertes Audiogerät“ an, aber das gewählte Gerät liefert selbst %s Hz. Deshalb hat das nicht gereicht. ",
                         "“Use custom audio device” is already on here, but the chosen device itself delivers %s Hz. That is why it was not enough. "),
                       rate) +
          h;
    std::string video = block ? wertVon(block->Zeilen, "video device") : "";
    // An empty device means no counterpart was found for the card. Then only the entry for turning
    // the audio off is offered, and markiert alone decides its tick.
    auto [geraet, bezeichnung] = reparatur::passendesAudiogeraet(k, video);
    if (!geraet.empty()) {
      bool cam = reparatur::istKameraName(name + " " + video);
      Eintrag w;
      // The ID carries everything needed to set up the replacement: source name, device and its
      // label. The prefix distinguishes it from the turn-off entry, whose ID is the bare source
      // name.
      w.ID = "wasapi::" + name + "::" + geraet + "::" + bezeichnung;
      w.Text = fmt::sprintf(T("Ton von „%s“ über Windows holen (%s)", "Get audio of “%s” through Windows (%s)"), name, bezeichnung);
      w.Hinweis = T("Die Videoquelle bekommt keinen Ton mehr. Stattdessen legt das Programm in jeder Szene mit dieser Quelle "
                    "eine „Audioeingabeaufnahme“ mit dem Gerät der Karte an. Windows liefert den Ton mit 48 kHz, und OBS "
                    "bleibt im Takt.",
                    "The video source gets no audio any more. Instead the program adds an “Audio Input Capture” with the "
                    "card's device to every scene that contains the source. Windows delivers the audio at 48 kHz and OBS "
                    "stays in step.");
      // The two entries for one source exclude each other, so at most one starts ticked. If the
      // source is marked and istKameraName does not match, this one is ticked and the line below
      // clears markiert; if it does match, this one stays unticked and turning off is ticked
      // instead. An unmarked source has neither ticked.
      w.Vorgewaehlt = markiert && !cam;
      kamera.push_back(std::move(w));
      markiert = markiert && cam;
    }
    kamera.push_back({name, fmt::sprintf(T("Ton von „%s“ abschalten", "Turn off audio of “%s”"), name), h, markiert});
  }

  std::vector<Befund> aus;
  // Limiting is proposed only if at least 100 ms were added while running, the global settings are
  // available and the option is not already on. A key that was never set counts as off.
  bool begrenzen = spaetSumme >= 100 && k.Global &&
                   klein(k.Global->Wert("Audio", "LowLatencyAudioBuffering")) != "true";
  // The extra sentence must be added before puffer is moved into the result below; the same
  // condition later adds the finding it prepares for.
  if (begrenzen)
    puffer.Warum += " " + fmt::sprintf(T("Bei dir sind %d ms erst mitten im Betrieb dazugekommen: Eine Quelle hat zwischendurch kurz ausgesetzt (z. B. Kamera-Ton über eine Capture-Karte). OBS vergrößert dann den Puffer und behält ihn bis zum Neustart.",
                                         "In your case %d ms were only added while running: a source briefly dropped out (e.g. camera audio via a capture card). OBS then enlarges the buffer and keeps it until restart."),
                                       spaetSumme);
  aus.push_back(std::move(puffer));

  // Stays out when none of the sources in the sums is a video capture device, for example if only
  // a microphone caused the delay.
  if (!kamera.empty()) {
    Befund b;
    b.ID = "kamera_ton_aus";
    b.Bereich = bTon();
    b.Stufe = "gelb";
    b.Behebbar = b.Vorgewaehlt = true;
    b.Titel = T("Kamera-Ton verzögert deinen ganzen Ton", "Camera audio delays all of your audio");
    b.Was = T("Diese Kamera bzw. Capture-Karte bringt OBS mit ihrem Ton aus dem Takt:",
              "This camera or capture card throws OBS off with its audio:");
    b.Warum = T("Kamera-Ton über Capture-Karten kommt oft mit 44,1 kHz oder setzt kurz aus. OBS verzögert dann allen Ton, "
                "auch das Mikrofon, bis zum nächsten Neustart. Die meisten Streamer brauchen den Kamera-Ton gar nicht, "
                "weil sie ein eigenes Mikrofon haben.",
                "Camera audio through capture cards often arrives at 44.1 kHz or briefly drops out. OBS then delays all "
                "audio, the microphone too, until the next restart. Most streamers do not need the camera's audio because "
                "they have a microphone of their own.");
    b.Loesung = T("Schaltet den Ton der angehakten Videoquellen ab (OBS-Einstellung „Benutzerdefiniertes Audiogerät“ ohne "
                  "Gerät). Das Bild bleibt. Rückgängig: in den Eigenschaften der Quelle „Benutzerdefiniertes Audiogerät“ "
                  "wieder abhaken.",
                  "Turns off the audio of the ticked video sources (OBS setting “Use custom audio device” with no device). "
                  "The picture stays. To undo, untick “Use custom audio device” in the source's properties.");
    b.Eintraege = std::move(kamera);
    // One kind of change covers both sorts of entry; the form of the entry ID tells whether the
    // audio is turned off or fetched through Windows.
    b.Aenderungen = {{.Art = "dshow_ton_aus"}};
    aus.push_back(std::move(b));
  }

  if (begrenzen) {
    Befund b;
    b.ID = "tonpuffer_begrenzen";
    b.Bereich = bTon();
    b.Stufe = "gelb";
    b.AusLog = true;
    b.Behebbar = b.Vorgewaehlt = true;
    b.Titel = T("Tonpuffer wächst mitten im Stream", "Audio buffer grows mid-stream");
    b.Was = fmt::sprintf(T("%d ms Verzögerung sind erst nach dem Start dazugekommen, weil eine Tonquelle kurz ausgesetzt hat.",
                           "%d ms of delay were added only after start because an audio source briefly dropped out."),
                         spaetSumme);
    b.Warum = T("Ohne Grenze wächst der Puffer mit jedem Aussetzer und wird erst beim nächsten OBS-Start wieder klein. "
                "Darum kommt die Warnung nach langen Streams immer wieder.",
                "Without a limit the buffer grows with every dropout and only shrinks at the next OBS start. That is why "
                "the warning keeps coming back after long streams.");
    b.Loesung = T("Schaltet in OBS die „Audiopufferung mit niedriger Latenz“ ein (Einstellungen → Erweitert → Audio). Der "
                  "Puffer bleibt dann klein; ein Aussetzer kostet schlimmstenfalls ein winziges Stück Ton dieser einen "
                  "Quelle, statt allen Ton zu verzögern. Wirkt ab dem nächsten OBS-Start.",
                  "Turns on OBS's “Low latency audio buffering mode” (Settings → Advanced → Audio). The buffer then stays "
                  "small; a dropout at worst loses a tiny piece of that one source's audio instead of delaying all audio. "
                  "Takes effect from the next OBS start.");
    // Writes the same section and key that begrenzen tested, so the finding no longer appears once
    // the value is set, even if an old log still shows the growth.
    b.Aenderungen = {{.Art = "global", .Abschnitt = "Audio", .Schluessel = "LowLatencyAudioBuffering", .Wert = "true"}};
    aus.push_back(std::move(b));
  }
  return aus;
}

// Reads the rate OBS itself mixes at, not that of a device as in the buffer check. It comes from
// the profile, so no log is needed.
std::vector<Befund> pruefeAbtastrate(const Kontext& k) {
  if (!k.Profil) return {};
  std::string rate = k.Profil->Wert("Audio", "SampleRate");
  // An unset rate gives no finding, because the profile then does not say which rate is in use.
  if (rate.empty() || rate == "48000") return {};
  Befund b;
  b.ID = "abtastrate";
  b.Bereich = bTon();
  b.Stufe = "gelb";
  b.Behebbar = b.Vorgewaehlt = true;
  b.Titel = fmt::sprintf(T("OBS arbeitet mit %s Hz statt 48000 Hz", "OBS is running at %s Hz instead of 48000 Hz"), rate);
  b.Was = fmt::sprintf(T("Die Ton-Abtastrate von OBS steht auf %s Hz.", "The audio sample rate of OBS is set to %s Hz."), rate);
  b.Warum = T("Mikrofone, Sprach-Chat, Kameras und die Streaming-Plattform arbeiten alle mit 48000 Hz. Eine andere Rate "
              "lässt OBS dauernd umrechnen; das kostet Leistung und kann knacksen oder verzögern.",
              "Microphones, voice chat, cameras and the streaming platform all use 48000 Hz. A different rate makes OBS "
              "convert constantly, which costs performance and can crackle or delay.");
  b.Loesung = T("Stellt Einstellungen → Audio → Abtastrate auf 48 kHz.", "Sets Settings → Audio → Sample Rate to 48 kHz.");
  b.Aenderungen = {{.Art = "profil", .Abschnitt = "Audio", .Schluessel = "SampleRate", .Wert = "48000"}};
  return {b};
}

// Needs two signs together: an error from the effect in the log and the filter on a source in the
// collection. The filter alone may be working well, and an error alone leaves nothing to replace.
std::vector<Befund> pruefeNvidiaAudio(const Kontext& k) {
  if (!k.Sammlung) return {};
  if (!k.logWerte().nvidiaFehler) return {};
  std::vector<Eintrag> eintraege;
  for (const Json* q : k.Sammlung->Quellen()) {
    const std::string& quelle = obs::text((*q)["name"]);
    // Filters are stored with the source they belong to, so the search covers each source's own
    // list. List elements that are not objects are skipped before their id is read.
    for (const auto& f : obs::liste((*q)["filters"])) {
      if (!f.istObjekt() || obs::text(f["id"]) != "nvidia_audiofx_filter") continue;
      // The ID is the source name, while the change below states the filter type. Together they
      // say where to replace and what.
      eintraege.push_back({quelle, fmt::sprintf(T("„%s“ an „%s“", "“%s” on “%s”"), obs::text(f["name"]), quelle), "", true});
    }
  }
  if (eintraege.empty()) return {};
  Befund b;
  b.ID = "nvidia_audio";
  b.Bereich = bTon();
  b.Stufe = "gelb";
  b.AusLog = true;
  b.Behebbar = b.Vorgewaehlt = true;
  b.Titel = T("NVIDIA-Rauschfilter laufen nicht richtig", "NVIDIA noise filters are not working properly");
  b.Was = T("Im Log meldet der NVIDIA-Audioeffekt Fehler. Der Filter hängt an diesen Quellen:",
            "The NVIDIA audio effect reports errors in the log. The filter is attached to these sources:");
  b.Warum = T("Ein kaputter NVIDIA-Filter filtert nichts, belastet aber trotzdem die Grafikkarte, die du für Spiel und "
              "Stream brauchst.",
              "A broken NVIDIA filter filters nothing but still loads the graphics card you need for your game and stream.");
  b.Loesung = T("Ersetzt ihn durch die eigene Rauschunterdrückung von OBS (RNNoise). Die läuft auf dem Prozessor und "
                "klingt sehr ähnlich.",
                "Replaces it with OBS's own noise suppression (RNNoise), which runs on the processor and sounds very similar.");
  b.Eintraege = std::move(eintraege);
  b.Aenderungen = {{.Art = "filter_ersetzen", .FilterTyp = "nvidia_audiofx_filter"}};
  return {b};
}

}  // namespace quorva::analyse
