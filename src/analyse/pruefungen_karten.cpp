/*
 * Warns when OBS uses a capture card while Elgato Camera Hub could grab it first.
 * captureKartenOhneElgatoKamera picks the affected sources by their device id, and pruefeCameraHub
 * then checks the process list and the autostart entries. Each hit there becomes an entry of its
 * own, so the user can close the program, stop its autostart or do both. Without such a source, or
 * without a trace of the program, there is no finding.
 */
#include "analyse/pruefungen_karten.h"

#include <re2/re2.h>

#include <algorithm>

#include "basis/sprache.h"
#include "windows/stoerer.h"

namespace quorva::analyse {

// The same record serves the process comparison, the entry ID and the autostart search, so a
// changed name affects all three.
const Stoerer cameraHubStoerer{"Elgato Camera Hub", {"Camera Hub", "CameraHub"}, {}, {}};

namespace {

const RE2& kartenMuster() {
  // Compiled once, on the first call, and reused from then on. The pattern ignores case and is
  // used with PartialMatch, so a part anywhere in the device id is enough: "Cam Link 4K" matches
  // through "cam link".
  static const RE2 re("(?i)cam link|game capture|hd60|4k60|4k x|gc4k|elgato 4k");
  return re;
}

const RE2& elgatoKameraMuster() {
  static const RE2 re("(?i)facecam|prompter|elgato virtual camera|camera hub");
  return re;
}

}  // namespace

std::vector<std::string> captureKartenOhneElgatoKamera(const std::optional<obs::Sammlung>& sammlung) {
  std::vector<std::string> namen;
  if (!sammlung) return namen;
  for (const Json* q : sammlung->Quellen()) {
    if (obs::text((*q)["id"]) != "dshow_input") continue;
    // Tested before the card pattern, so a device that fits both counts as the vendor's camera.
    // The return also drops the names gathered so far, which makes the position of that camera in
    // the collection irrelevant.
    const std::string& geraet = obs::text(obs::einstellungen(*q)["video_device_id"]);
    // With one of the vendor's own cameras Camera Hub has its job: no finding at all.
    if (RE2::PartialMatch(geraet, elgatoKameraMuster())) return {};
    if (RE2::PartialMatch(geraet, kartenMuster())) namen.push_back(obs::text((*q)["name"]));
  }
  return namen;
}

std::vector<Befund> pruefeCameraHub(const Kontext& k) {
  if (!k.System) return {};
  auto karten = captureKartenOhneElgatoKamera(k.Sammlung);
  if (karten.empty()) return {};

  Befund b;
  const auto& prozesse = k.System->Prozesse;
  // Whole names are compared without regard to case; a longer process name that merely contains
  // "Camera Hub" does not count.
  bool laeuft = std::any_of(prozesse.begin(), prozesse.end(), [](const std::string& p) {
    return std::any_of(cameraHubStoerer.Prozesse.begin(), cameraHubStoerer.Prozesse.end(),
                       [&](const std::string& name) { return klein(p) == klein(name); });
  });
  if (laeuft)
    b.Eintraege.push_back({"beenden::" + cameraHubStoerer.Name, T("Camera Hub jetzt beenden", "Close Camera Hub now"),
                           T("Schließt das Programm auch im Infobereich neben der Uhr. Du kannst es jederzeit selbst "
                             "wieder starten.",
                             "Also closes it in the system tray next to the clock. You can start it again yourself "
                             "at any time."),
                           true});
  // One entry per autostart record. Its ID carries place and name, which keeps records of the same
  // name in different places apart.
  for (const auto& a : windows::autostartVon(k.System, cameraHubStoerer))
    b.Eintraege.push_back({"autostart::" + a.Ort + "::" + a.Name,
                           T("Camera Hub nicht mehr mit Windows starten", "Stop Camera Hub from starting with Windows"),
                           T("Der Eintrag wird vorher als .reg-Datei in den Sicherungen abgelegt. Doppelklick darauf "
                             "stellt ihn wieder her. Das Programm bleibt installiert.",
                             "The entry is saved as a .reg file in the backups first. Double-click it to restore. The "
                             "program stays installed."),
                           true});
  if (b.Eintraege.empty()) return {};

  std::string liste;
  // The separator closes the previous quote and opens the next, and the line after the loop closes
  // the last one: two sources A and B become „A“, „B“ and a full stop. This relies on karten not
  // being empty, which was checked above.
  for (std::size_t i = 0; i < karten.size(); ++i) liste += (i ? "“, „" : "„") + karten[i];
  liste += "“.";
  b.ID = "camerahub";
  b.Bereich = bBild();
  b.Stufe = "gelb";
  b.Titel = T("Camera Hub kann deiner Kamera das Bild wegnehmen", "Camera Hub can take the picture away from your camera");
  b.Was = T("Elgato Camera Hub läuft im Hintergrund mit. Diese Quellen hängen aber an einer Capture-Karte: ",
            "Elgato Camera Hub runs in the background. But these sources are connected through a capture card: ") +
          liste;
  b.Warum = T("Eine Capture-Karte kann immer nur ein Programm gleichzeitig öffnen. Schnappt sich Camera Hub sie beim "
              "Windows-Start zuerst, bekommt OBS ein schwarzes Bild oder „No Signal“, obwohl Kamera und Kabel in "
              "Ordnung sind. Für eine Kamera an einer Capture-Karte braucht es Camera Hub nicht: Es ist für Elgatos "
              "Facecam und Prompter gedacht.",
              "A capture card can be opened by only one program at a time. When Camera Hub takes it first at Windows "
              "start, OBS gets a black picture or “No Signal” although camera and cable are fine. A camera on a "
              "capture card does not need Camera Hub: it is meant for Elgato's Facecam and Prompter.");
  b.Loesung = T("Camera Hub beenden und nicht mehr mit Windows starten lassen. Bleibt das Bild danach trotzdem einmal "
                "weg, liegt es nicht an Camera Hub.",
                "Close Camera Hub and stop it from starting with Windows. If the picture still disappears afterwards, "
                "Camera Hub is not the cause.");
  b.Behebbar = true;
  b.Vorgewaehlt = true;
  // Selects the executor for interfering programs.
  b.Aenderungen = {{.Art = "stoerer"}};
  return {b};
}

}  // namespace quorva::analyse
