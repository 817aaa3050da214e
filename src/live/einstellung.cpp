#include "live/einstellung.h"

#include <filesystem>
#include <system_error>

#include "basis/krypto.h"
#include "basis/pfad.h"
#include "obs/daten.h"

namespace quorva::live {

namespace fs = std::filesystem;

std::string wsDatei(const std::string& obsOrdner) {
  return pfadText(zuPfad(obsOrdner) / "plugin_config" / "obs-websocket" / "config.json");
}

namespace {

// A known key holding a value of another type makes the whole file unreadable,
// as a typed decoder would refuse it. null counts as absent.
bool leseBool(const Json& o, std::string_view k, bool& ziel) {
  const Json* w = o.finde(k);
  if (!w || w->istNull()) return true;
  if (!w->istBool()) return false;
  ziel = w->wahr();
  return true;
}

bool istGanzzahl(const std::string& s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return s.size() <= 11;
}

}  // namespace

wsGelesen leseWS(const std::string& obsOrdner) {
  auto text = obs::leseDatei(wsDatei(obsOrdner));
  if (!text) return {};
  auto json = leseJson(*text);
  if (!json || !json->istObjekt()) return {};
  const Json& o = *json;
  wsEinstellung e;
  if (!leseBool(o, "alerts_enabled", e.AlertsEnabled) || !leseBool(o, "auth_required", e.AuthRequired) ||
      !leseBool(o, "first_load", e.FirstLoad) || !leseBool(o, "server_enabled", e.ServerEnabled))
    return {};
  if (const Json* pw = o.finde("server_password"); pw && !pw->istNull()) {
    if (!pw->istText()) return {};
    e.ServerPassword = pw->text();
  }
  if (const Json* port = o.finde("server_port"); port && !port->istNull()) {
    if (!port->istZahl() || !istGanzzahl(port->zahlText())) return {};
    long long p = port->alsInt();
    // A port no TCP connection can have would be cut to another one and dialled there.
    if (p < 0 || p > 65535) return {};
    e.ServerPort = p == 0 ? 4455 : static_cast<int>(p);
  }
  return {e, *json};
}

Ergebnis<> WSEinschalten(const std::string& obsOrdner) {
  auto gelesen = leseWS(obsOrdner);
  Json o = gelesen.roh ? *gelesen.roh
                       : Json::objekt({{"alerts_enabled", false}, {"first_load", false}, {"server_port", 4455}});
  if (!gelesen.einstellung || gelesen.einstellung->ServerPassword.empty()) {
    auto pw = zufallsHex(12);
    if (!pw) return std::unexpected(pw.error());
    o.setze("server_password", *pw);
  }
  o.setze("server_enabled", true);
  o.setze("auth_required", true);

  std::string datei = wsDatei(obsOrdner);
  std::error_code ec;
  fs::create_directories(zuPfad(datei).parent_path(), ec);  // a failure shows up in the write
  return obs::schreibeSicher(datei, schreibeJson(o, {.einzug = 4, .sortiert = true, .htmlEscape = false}));
}

}  // namespace quorva::live
