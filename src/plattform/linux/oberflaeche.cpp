// The visible side on Linux: zenity for the error box and the folder picker,
// xdg-open for the browser, the locale variables for the language. There is no
// native window host, so the browser fallback always runs.
#include "plattform/oberflaeche.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "basis/sprache.h"
#include "plattform/linux/intern.h"
#include "plattform/ordner.h"
#include "plattform/prozesse.h"

namespace quorva::plattform {

namespace {

// Dialogs wait for the user, who may take a long time.
constexpr auto dialogZeit = std::chrono::hours(24);

bool hatAnzeige() { return !umgebung("DISPLAY").empty() || !umgebung("WAYLAND_DISPLAY").empty(); }

std::string zenity() { return hatAnzeige() ? intern::programmAufPfad("zenity") : ""; }

Ergebnis<> oeffneImBrowser(const std::string& url) {
  // xdg-open would read a leading "-" as one of its options.
  if (url.empty() || url.front() == '-')
    return fehler(T("Ungültige Adresse: ", "Invalid address: ") + url);
  bool gestartet = false;
  if (!intern::programmAufPfad("xdg-open").empty()) {
    Befehl b;
    b.programm = "xdg-open";
    b.argumente = {url};
    gestartet = starteLosgeloest(b).has_value();
  }
  if (!gestartet) {
    // Nothing can open it here: the user opens the address by hand.
    std::fputs((url + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  return {};
}

}  // namespace

int uiSprachId() {
  // The same order in which the C library picks the language of messages.
  std::string wert;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    wert = umgebung(name);
    if (!wert.empty()) break;
  }
  if (wert.empty() || wert == "C" || wert.starts_with("C.") || wert == "POSIX") return 0;
  if (wert.size() >= 2 && std::tolower(static_cast<unsigned char>(wert[0])) == 'd' &&
      std::tolower(static_cast<unsigned char>(wert[1])) == 'e')
    return 0x0407;
  return 0x0409;
}

void meldung(std::string_view text) {
  std::fputs((std::string(text) + "\n").c_str(), stderr);
  std::fflush(stderr);
  if (zenity().empty()) return;
  Befehl b;
  b.programm = "zenity";
  // --no-markup: zenity would otherwise read <, > and & in the text as Pango markup.
  b.argumente = {"--error", "--no-markup", "--text=" + std::string(text)};
  (void)fuehreAus(b, dialogZeit);
}

std::function<Ergebnis<>(const std::string& url)> linkOeffner = oeffneImBrowser;

Ergebnis<std::string> waehleOrdner(std::string_view titel) {
  auto kannNicht = [] {
    return fehler(T("Das Fenster zur Ordnerwahl ließ sich nicht öffnen.", "The folder picker could not be opened."));
  };
  if (zenity().empty()) return kannNicht();
  Befehl b;
  b.programm = "zenity";
  b.argumente = {"--file-selection", "--directory", "--title=" + std::string(titel)};
  auto aus = fuehreAus(b, dialogZeit);
  if (!aus) return kannNicht();
  if (aus->code == 1) return std::string();  // cancelled or closed
  if (aus->code != 0) return kannNicht();
  std::string pfad = aus->aus;
  while (!pfad.empty() && (pfad.back() == '\n' || pfad.back() == '\r')) pfad.pop_back();
  return pfad;
}

Ergebnis<> zeigeFenster(const FensterArt&, const std::string&) {
  return fehler(T("Kein Fenster verfügbar", "No window available"));
}

}  // namespace quorva::plattform
