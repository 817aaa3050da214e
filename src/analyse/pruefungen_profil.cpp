// The profile's recording format and reconnect, and OBS's process priority.
#include <fmt/printf.h>

#include "analyse/kontext.h"
#include "basis/sprache.h"

namespace quorva::analyse {

// The change must land where OBS reads the value, so the section and key found here are carried
// through to the finding. Any output mode other than exactly "Advanced", an unset one included, is
// read from SimpleOutput.
std::vector<Befund> pruefeAufnahmeformat(const Kontext& k) {
  if (!k.Profil) return {};
  std::string abschnitt = k.Profil->Wert("Output", "Mode") == "Advanced" ? "AdvOut" : "SimpleOutput";
  // RecFormat2 takes precedence and RecFormat is asked only when it is empty. The variable keeps
  // the name of the key that answered, so the change overwrites that key and not the other one.
  std::string schluessel = "RecFormat2";
  std::string format = k.Profil->Wert(abschnitt, schluessel);
  if (format.empty()) {
    schluessel = "RecFormat";
    format = k.Profil->Wert(abschnitt, schluessel);
  }
  if (format != "mp4" && format != "mov") return {};
  Version v = k.logWerte().version;
  // The minor number matters only within major 30: 30.1 gives mkv, 30.2 gives hybrid_mp4, and 31.0
  // gives hybrid_mp4 although its minor is below 2.
  bool hybrid = v.major > 30 || (v.major == 30 && v.minor >= 2);
  std::string ziel = hybrid ? "hybrid_mp4" : "mkv";
  std::string anzeige = hybrid ? "Hybrid-MP4" : "MKV";
  Befund b;
  b.ID = "aufnahmeformat";
  b.Bereich = bAufnahme();
  b.Stufe = "gelb";
  b.Titel = T("Aufnahmen sind bei einem Absturz verloren", "Recordings are lost if a crash happens");
  b.Was = fmt::sprintf(T("Du nimmst als normales %s auf.", "You are recording as a regular %s."), gross(format));
  b.Warum = T("Stürzt OBS oder Windows während der Aufnahme ab, ist eine normale MP4-Datei unlesbar – die ganze "
              "Aufnahme ist weg.",
              "If OBS or Windows crashes during the recording, a regular MP4 file is unreadable – the whole "
              "recording is gone.");
  b.Loesung = fmt::sprintf(T("Stellt auf %s um: bleibt auch nach einem Absturz lesbar und lässt sich in jedem "
                             "Schnittprogramm öffnen.",
                             "Switches to %s: stays readable even after a crash and opens in any video editor."),
                           anzeige);
  b.Behebbar = b.Vorgewaehlt = true;
  // The change writes the internal format name, while the text shown to the user uses the readable
  // one from anzeige.
  b.Aenderungen = {{.Art = "profil", .Abschnitt = abschnitt, .Schluessel = schluessel, .Wert = ziel}};
  return {b};
}

std::vector<Befund> pruefeReconnect(const Kontext& k) {
  // Only the literal "false" leads to a finding. An unset key returns something else and so counts
  // as reconnecting being on.
  if (!k.Profil || k.Profil->Wert("Output", "Reconnect") != "false") return {};
  Befund b;
  b.ID = "reconnect";
  b.Bereich = bAufnahme();
  b.Stufe = "gelb";
  b.Titel = T("Stream verbindet sich nach einem Abbruch nicht neu", "Your stream does not reconnect after a dropout");
  b.Was = T("„Automatisch erneut verbinden“ ist ausgeschaltet.", "“Automatically reconnect” is turned off.");
  b.Warum = T("Wackelt das Internet kurz, ist der Stream einfach weg – bis du es merkst und neu startest.",
              "When the internet wobbles briefly, the stream is simply gone until you notice and restart it.");
  b.Loesung = T("Schaltet automatisches Neuverbinden ein.", "Turns automatic reconnecting on.");
  b.Behebbar = b.Vorgewaehlt = true;
  b.Aenderungen = {{.Art = "profil", .Abschnitt = "Output", .Schluessel = "Reconnect", .Wert = "true"}};
  return {b};
}

std::vector<Befund> pruefePrioritaet(const Kontext& k) {
  // This setting is looked up in the global configuration, not in the profile, so the check still
  // works when no profile was loaded.
  if (!k.Global) return {};
  std::string p = k.Global->Wert("General", "ProcessPriority");
  // Every value besides these two, an empty one included, goes on to the finding.
  if (p == "AboveNormal" || p == "High") return {};
  Befund b;
  b.ID = "prioritaet";
  b.Bereich = bAufnahme();
  b.Stufe = "info";
  b.Titel = T("OBS hat keinen Vorrang vor anderen Programmen", "OBS has no priority over other programs");
  b.Was = T("OBS läuft mit normaler Priorität.", "OBS is running at normal priority.");
  b.Warum = T("Streiten Spiel und OBS um den Prozessor, verliert OBS. Mit „Höher als normal“ bekommt OBS Vorrang, "
              "ohne das Spiel merklich zu bremsen.",
              "When the game and OBS compete for the processor, OBS loses. With “Above Normal” OBS gets priority "
              "without noticeably slowing the game.");
  b.Loesung = T("Stellt Einstellungen → Erweitert → Prozesspriorität auf „Höher als normal“.",
                "Sets Settings → Advanced → Process Priority to “Above Normal”.");
  b.Behebbar = true;
  // Unlike the other two findings here, this one can be fixed but is left for the user to tick, in
  // line with its info level.
  b.Vorgewaehlt = false;
  b.Aenderungen = {{.Art = "global", .Abschnitt = "General", .Schluessel = "ProcessPriority", .Wert = "AboveNormal"}};
  return {b};
}

}  // namespace quorva::analyse
