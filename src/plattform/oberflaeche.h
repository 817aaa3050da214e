#pragma once
// What the program shows outside its page: the one error box, the default
// browser, the folder picker, the UI language and the native window.
#include <functional>
#include <string>
#include <string_view>

#include "basis/fehler.h"

namespace quorva::plattform {

// The user's display language as a Windows language id (0x0407 German, 0x0409
// English, ...); 0 when the system reports none. The primary language is the
// low 10 bits (7 = German).
int uiSprachId();

// The one native error box; waits until it is closed.
void meldung(std::string_view text);

// Opens a web address in the default browser. Replaceable for tests.
extern std::function<Ergebnis<>(const std::string& url)> linkOeffner;

// The folder picker with a title; "" when the user cancelled.
Ergebnis<std::string> waehleOrdner(std::string_view titel);

struct FensterArt {
  std::string titel;
  int breite = 1180;
  int hoehe = 860;
  std::string datenOrdner;
};
// Shows the page in a native window and returns when it is closed. Fails
// when no window host (WebView2) is available; the caller then uses the browser.
Ergebnis<> zeigeFenster(const FensterArt& art, const std::string& adresse);

}  // namespace quorva::plattform
