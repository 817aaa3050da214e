// What the program shows outside its page on Windows. Every helper here is a
// program Windows ships (mshta, rundll32, PowerShell), started from an
// argument vector like every other child.
#include "plattform/oberflaeche.h"

#include "basis/json.h"
#include "basis/sprache.h"
#include "plattform/prozesse.h"
#include "plattform/windows/win.h"

namespace quorva::plattform {

int uiSprachId() { return static_cast<int>(GetUserDefaultUILanguage()); }

std::string win::meldungsArgument(std::string_view text) { return "javascript:alert(" + jsonText(text) + ");close()"; }

void meldung(std::string_view text) {
  // The one box the user must see: not hidden, and we wait until it is closed.
  Befehl b{.programm = "mshta",
           .argumente = {win::meldungsArgument(text)},
           .ordner = "",
           .umgebung = {},
           .versteckt = false};
  auto kind = win::erzeuge(b);
  if (kind) WaitForSingleObject(kind->prozess.get(), INFINITE);
}

std::function<Ergebnis<>(const std::string& url)> linkOeffner = [](const std::string& url) -> Ergebnis<> {
  return starteLosgeloest(
      Befehl{.programm = "rundll32", .argumente = {"url.dll,FileProtocolHandler", url}, .ordner = "", .umgebung = {},
             .versteckt = true});
};

std::string win::ordnerWahlSkript() {
  return "[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
         "Add-Type -AssemblyName System.Windows.Forms;"
         "$d=New-Object System.Windows.Forms.FolderBrowserDialog;"
         "$d.Description=$env:OBSQ_TITEL;"
         "$d.ShowNewFolderButton=$false;"
         "$f=New-Object System.Windows.Forms.Form;"
         "$f.TopMost=$true;"
         "if($d.ShowDialog($f) -eq [System.Windows.Forms.DialogResult]::OK){[Console]::Out.Write($d.SelectedPath)};"
         "$f.Dispose()";
}

Ergebnis<std::string> waehleOrdner(std::string_view titel) {
  // The title travels in the environment, never inside the script text.
  Befehl b{.programm = "powershell",
           .argumente = {"-NoProfile", "-STA", "-NonInteractive", "-Command", win::ordnerWahlSkript()},
           .ordner = "",
           .umgebung = {{"OBSQ_TITEL", std::string(titel)}},
           .versteckt = true};
  // The user decides how long the dialog stays open; a day stands for "no limit".
  auto aus = fuehreAus(b, std::chrono::hours(24));
  if (!aus || aus->code != 0) {
    return fehler(T("Das Fenster zur Ordnerwahl ließ sich nicht öffnen.", "The folder picker could not be opened."));
  }
  return win::trimme(aus->aus);
}

Ergebnis<> zeigeFenster(const FensterArt&, const std::string&) {
  // Hosting the page needs the WebView2 SDK, which this build does not have;
  // the caller opens the page in the default browser instead.
  return fehler(T("Das Programmfenster (WebView2) ist in diesem Build nicht verfügbar.",
                  "The program window (WebView2) is not available in this build."));
}

}  // namespace quorva::plattform
