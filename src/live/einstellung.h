#pragma once
// OBS's own settings of its remote-control server (obs-websocket):
// plugin_config/obs-websocket/config.json below the OBS configuration folder.
// Read for the client (is it on, which port, which password) and rewritten to
// switch the server on. Nothing here touches OBS's process; the caller closes
// OBS before a rewrite.
#include <optional>
#include <string>
#include <utility>

#include "basis/fehler.h"
#include "basis/json.h"

namespace quorva::live {

struct wsEinstellung {
  bool AlertsEnabled = false;
  bool AuthRequired = false;
  bool FirstLoad = false;
  bool ServerEnabled = false;
  std::string ServerPassword;
  int ServerPort = 4455;  // 0 or absent in the file reads as 4455
};

// The path of the settings file below an OBS configuration folder.
std::string wsDatei(const std::string& obsOrdner);

struct wsGelesen {
  std::optional<wsEinstellung> einstellung;
  std::optional<Json> roh;  // the whole file as an object, for rewrites that keep unknown keys
};

// Never fails: a missing or unreadable file, text that is not a JSON object,
// or a known key with a value of the wrong type all give none for both.
wsGelesen leseWS(const std::string& obsOrdner);

// Switches the server on with authentication: keeps every other key and an
// existing password, makes a new 24-digit hex password when there is none,
// and writes the file through the safe write. Returns only that write's error.
Ergebnis<> WSEinschalten(const std::string& obsOrdner);

}  // namespace quorva::live
