#pragma once
// The signed rules from the maker's server. With them the program can reword
// or switch off findings, add findings for log patterns, name recommended
// versions and show notices, without a new program version. Everything works
// without rules: every reader treats a missing record as "no rules".
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/befund.h"
#include "basis/json.h"

namespace quorva::analyse {

using Sprachen = std::map<std::string, std::string>;  // language code -> text

struct TextAenderung {
  std::string Titel, Was, Warum, Loesung;
  std::string Stufe;  // only "rot", "gelb", "info" take effect
  bool Aus = false;   // findings with this ID are dropped
  std::string Link;
  std::string TitelEn, WasEn, WarumEn, LoesungEn;
};

struct LogRegel {
  std::string ID, Bereich, Stufe, Muster;
  std::string Titel, Was, Warum, Loesung;
  std::vector<std::string> Anleitung;
  std::string Link;
  std::string BereichEn, TitelEn, WasEn, WarumEn, LoesungEn;
  std::vector<std::string> AnleitungEn;
};

struct ObsWarnung {
  std::string Version, Text, TextEn;
  std::vector<std::string> Links;
};

struct PluginFreigabe {
  std::string Name, Obs, Ab, Text, TextEn;
};

struct ObsRegeln {
  std::string Empfohlen, Neuste, Download, Seite;
  std::vector<ObsWarnung> Warnung;
  std::vector<PluginFreigabe> Plugins;
};

struct PluginInfo {
  std::string Name, LogMuster, Version, Link;
};

struct Stoerer {
  std::string Name;
  std::vector<std::string> Prozesse;
  Sprachen Warum, Tipp;
};

struct Banner {
  Sprachen Titel, Text, Knopf;
  std::string Link, Bild, Icon;
  std::vector<std::string> Farbe;
  Sprachen Kicker;
  std::vector<Sprachen> Punkte;
  Json roh;  // the banner as the rules file gave it, passed on to the page
};

struct RemoteRegeln {
  std::string Stand;
  std::map<std::string, TextAenderung> Texte;
  std::vector<LogRegel> LogRegelnL;
  std::string ObsVersion;
  std::optional<ObsRegeln> Obs;
  std::vector<PluginInfo> Plugins;
  std::string Hinweis, HinweisEn;
  std::vector<analyse::Stoerer> Stoerer;
  std::vector<analyse::Banner> Banner;
  std::string NeuesteApp, AppSha256;

  // The override of this ID exists and switches its findings off.
  bool IstAus(std::string_view id) const;
  // The recommended OBS version: "obs"."empfohlen", else the older "obsVersion".
  std::string obsEmpfohlen() const;
};

using RegelnZeiger = std::shared_ptr<const RemoteRegeln>;

// Path of "regeln-cache.json" in the data folder.
std::string cachePfad();
// The cached rules file, verified; nullptr when there is no valid cache.
RegelnZeiger LadeRegelnCache();
// Downloads, verifies and caches a fresh rules file; falls back to the cache.
RegelnZeiger LadeRegeln();
// The "daten" bytes of a signed envelope {"daten", "signatur"} (both standard
// Base64) whose Ed25519 signature over them holds under the built-in key;
// nullopt for anything else. The rules and the internal-build manifest share it.
std::optional<std::string> signierteDaten(std::string_view bytes);
// The rules inside a signed envelope whose signature holds under the built-in
// key; nullptr for anything else.
RegelnZeiger pruefeSignatur(std::string_view bytes);
// The rules document itself (no envelope); nullopt when it is not valid JSON
// of the expected shape.
std::optional<RemoteRegeln> leseRegeln(std::string_view json);

// Applies the text override of the finding's ID in the current language.
void Ueberschreibe(const RemoteRegeln& regeln, Befund& befund);
// The findings of the pattern rules that match the log, in rule order.
std::vector<Befund> LogRegeln(const RemoteRegeln& regeln, std::string_view log);

}  // namespace quorva::analyse
