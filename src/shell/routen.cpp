/*
 * Holds the fixed table of the server's paths and picks the row that answers a request. The server
 * reads from the row whether to send an embedded file, call a handler behind the token check, or
 * call a raw one. A lookup tries exact paths first, then the "/win/" pages, then falls back to the
 * first row, so it always yields a row.
 */
#include "shell/routen.h"

#include <array>

#include "basis/bau.h"
#include "basis/sprache.h"
#include "shell/handler.h"
#include "shell/handler_win.h"
#include "shell/internupdate.h"
#include "shell/selbst_update.h"

namespace quorva::shell {

namespace {
using enum RoutenArt;

// Names for the positional flags below. A handler that ends in SelbstUpdateVon must stay without
// `mu`: it waits for a thread that itself takes app.mu, so holding the lock here would block both
// forever.
constexpr bool mu = true, frei = false, intern = true;

constexpr Route seite(std::string_view pfad, std::string_view ordner, bool nurIntern = false) {
  return Route{.pfad = pfad, .art = Seite, .nurIntern = nurIntern, .ordner = ordner};
}
constexpr Route api(std::string_view pfad, ApiHandler h, bool mitMu = false, bool nurIntern = false) {
  return Route{.pfad = pfad, .art = Api, .api = h, .mitMu = mitMu, .nurIntern = nurIntern};
}
// `mitMu` stays false, and the server does not look at it for such rows: a raw handler runs
// without the operation lock.
constexpr Route roh(std::string_view pfad, RohHandler h) { return Route{.pfad = pfad, .art = Roh, .roh = h}; }

// Registration order; "mu" marks the long routes that hold the operation lock.

constexpr std::array tabelle{
    seite("/", "ui/"),
    api("/api/status", status),
    api("/api/untersuchen", untersuchen, mu),
    api("/api/installationen", installationen),
    api("/api/installation", installationWaehlen),
    api("/api/installation-ordner", installationOrdnerDialog),
    api("/api/beheben", beheben, mu),
    api("/api/beheben-stand", behebenStand),
    api("/api/sicherungen", sicherungen),
    api("/api/wiederherstellen", wiederherstellen, mu),
    api("/api/ansehen-datei", ansehenDatei, mu),
    api("/api/live/status", liveStatus),
    api("/api/selbst-update", selbstUpdate),
    api("/api/live/einschalten", liveEinschalten, mu),
    api("/api/live/leistung", liveLeistung),
    api("/api/live/szenen", liveSzenen),
    api("/api/live/zerlegen", liveZerlegen),
    api("/api/live/kamera", liveKamera),
    api("/api/live/ton", liveTon),
    api("/api/live/tonquellen", liveTonquellen),
    api("/api/live/sync-aufnahme", liveSyncAufnahme),
    api("/api/live/versatz", liveVersatz),
    roh("/live-datei", liveDatei),
    api("/api/ansehen-sicherung", ansehenSicherung, mu),
    api("/api/obs-starten", obsStarten),
    api("/api/link", link),
    api("/api/ignorieren", ignorieren),
    api("/api/protokoll-senden", protokollSenden),
    // Internal builds only.
    seite("/win/", "winui/", intern),
    api("/api/win/status", winStatus, frei, intern),
    api("/api/win/untersuchen", winUntersuchen, mu, intern),
    api("/api/win/beheben", winBeheben, mu, intern),
    api("/api/win/aenderungen", winAenderungen, frei, intern),
    api("/api/win/rueckgaengig", winRueck, mu, intern),
    api("/api/win/update-stand", internUpdateStand, frei, intern),
    api("/api/win/update", internUpdate, frei, intern),
};
}  // namespace

// The table has static storage, so the span and references to its rows stay valid for the whole
// run.
std::span<const Route> routen() { return tabelle; }

const Route& findeRoute(std::string_view pfad) {
  bool istIntern = internAn();
  for (const Route& r : tabelle) {
    // In other builds an internal path is treated as unknown: "/api/win/status" falls to "/" and
    // is looked up as the page file "ui/api/win/status".
    if (r.nurIntern && !istIntern) continue;
    if (r.art == Seite) continue;
    if (r.pfad == pfad) return r;
  }
  // "/win/x.js" gets the "/win/" row, but "/win" without the slash falls to "/".
  if (istIntern && pfad.starts_with("/win/")) {
    for (const Route& r : tabelle)
      if (r.pfad == "/win/") return r;
  }
  // Relies on "/" being the first row of the table; a row placed before it would receive every
  // unknown path.
  return tabelle.front();
}

}  // namespace quorva::shell
