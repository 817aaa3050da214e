#include "shell/selbst_update.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/http.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "plattform/dateien.h"
#include "plattform/prozesse.h"
#include "shell/internupdate.h"

namespace quorva::shell {

namespace {

namespace fs = std::filesystem;

// A program file is at least 1 MiB; more than 100 MiB is never read.
constexpr std::size_t mindestens = 1048576;
constexpr std::size_t hoechstens = 104857600;
constexpr auto ladeZeit = std::chrono::seconds(180);
// Time for the route to answer before the process ends.
constexpr auto endePause = std::chrono::milliseconds(700);

std::string programmPfad() {
  const UpdateWege& w = updateWege();
  return w.eigenesProgramm ? w.eigenesProgramm() : plattform::eigenesProgramm();
}

Ergebnis<> umbenennen(const std::string& von, const std::string& nach) {
  const UpdateWege& w = updateWege();
  return w.umbenennen ? w.umbenennen(von, nach) : plattform::ersetzeDatei(von, nach);
}

Ergebnis<> starte(const plattform::Befehl& b) {
  const UpdateWege& w = updateWege();
  return w.starte ? w.starte(b) : plattform::starteLosgeloest(b);
}

void beende(int code) {
  const UpdateWege& w = updateWege();
  if (w.beende) return w.beende(code);
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The swap and the restart: the old file becomes ".alt", ".neu" takes its name.
// A failed rename leaves the program file under its own name.
Ergebnis<> tausche(const std::string& programm) {
  const std::string neu = programm + ".neu", alt = programm + ".alt";
  std::error_code ec;
  fs::remove(zuPfad(alt), ec);  // an older copy that is still held stays; the rename then says why
  if (auto r = umbenennen(programm, alt); !r) {
    fs::remove(zuPfad(neu), ec);
    return r;
  }
  if (auto r = umbenennen(neu, programm); !r) {
    (void)umbenennen(alt, programm);
    return r;
  }
  // The new program opens its own window: it is not started hidden.
  return starte(plattform::Befehl{.programm = programm,
                                  .argumente = {},
                                  .ordner = pfadText(zuPfad(programm).parent_path()),
                                  .umgebung = {},
                                  .versteckt = false});
}

// Runs the swap on the update thread, which takes the operation lock first and
// keeps it until the process ends; answers the swap's result.
Ergebnis<> tauscheUndEnde(App& app, const std::string& programm) {
  std::promise<Ergebnis<>> zusage;
  std::future<Ergebnis<>> antwort = zusage.get_future();
  try {
    std::lock_guard l(app.updateMu);
    if (app.updateFaden.joinable()) app.updateFaden.join();
    app.updateFaden = std::thread([&app, programm, zusage = std::move(zusage)]() mutable {
      std::unique_lock sperre(app.mu);
      Ergebnis<> ergebnis = tausche(programm);
      const bool gut = ergebnis.has_value();
      zusage.set_value(std::move(ergebnis));
      if (!gut) return;
      uhr::schlafe(endePause);
      beende(0);
      // Only a replaced end (tests) returns here; the lock is released with it.
      app.updateLaeuft = false;
    });
  } catch (const std::system_error& e) {
    std::error_code ec;
    fs::remove(zuPfad(programm + ".neu"), ec);
    return fehler(e.what());
  }
  return antwort.get();
}

}  // namespace

UpdateWege& updateWege() {
  static UpdateWege wege;
  return wege;
}

Ergebnis<> SelbstUpdateVon(App& app, const std::string& adresse, const std::string& erwartet) {
  if (erwartet.empty())
    return fehler(T("Für diese Version liegt keine Prüfsumme vor. Bitte von Hand von Zelvo laden.",
                    "No checksum available for this version. Please download it manually from Zelvo."));
  // The maker publishes only the Windows program ("MZ"): swapped in elsewhere
  // it would replace this program with one the system cannot start.
  if (!plattform::windowsWerkzeuge() && !updateWege().eigenesProgramm)
    return fehler(T("Das Selbst-Update ersetzt nur das Windows-Programm; hier wurde nichts ersetzt.",
                    "Self-update only replaces the Windows program; nothing was replaced here."));
  const std::string programm = programmPfad();
  if (programm.empty())
    return fehler(T("Der Pfad des eigenen Programms ist nicht bekannt.", "The program's own path is not known."));
  if (app.updateLaeuft.exchange(true))
    return fehler(T("Ein Update läuft schon.", "An update is already running."));
  // Released on every failure; after a successful swap the process ends.
  struct Anspruch {
    App& app;
    bool halten = false;
    ~Anspruch() {
      if (!halten) app.updateLaeuft = false;
    }
  } anspruch{app};

  http::Anfrage anfrage;
  anfrage.url = adresse;
  anfrage.zeitlimit = ladeZeit;
  anfrage.maxBytes = hoechstens;
  anfrage.kappen = true;  // what lies beyond is not read; the checksum then tells
  auto antwort = http::sende(anfrage);
  if (!antwort) return fehler(T("Download fehlgeschlagen", "Download failed"));
  const std::string& daten = antwort->koerper;
  if (antwort->status != 200 || daten.size() < mindestens || !daten.starts_with("MZ"))
    return fehler(T("Download unvollständig", "Download incomplete"));
  if (sha256Hex(daten) != klein(erwartet))
    return fehler(T("Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt.",
                    "The downloaded file does not match the checksum. For safety nothing was replaced."));

  const std::string neu = programm + ".neu";
  if (auto r = plattform::schreibeDatei(neu, daten); !r) {
    std::error_code ec;
    fs::remove(zuPfad(neu), ec);
    return r;
  }
  std::error_code ec;
  fs::permissions(zuPfad(neu), fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) {
    std::string text = ec.message();
    fs::remove(zuPfad(neu), ec);
    return fehler(std::move(text));
  }
  auto r = tauscheUndEnde(app, programm);
  anspruch.halten = r.has_value();
  return r;
}

Ergebnis<> SelbstUpdate(App& app, analyse::RegelnZeiger regeln) {
  if (regeln && !regeln->NeuesteApp.empty() && analyse::versionKleiner(programmVersion, regeln->NeuesteApp))
    return SelbstUpdateVon(app, http::makerUrl("/uploads/obs-quorva/OBS-Quorva.exe"), regeln->AppSha256);
  return fehler(T("Du hast schon die neueste Version.", "You already have the latest version."));
}

Ergebnis<Json> selbstUpdate(App& app, const Anfrage&) {
  // An internal build follows its own channel when that has something newer.
  if (auto stand = ladeInternStand(); internNeuer(stand)) return internUpdateMit(app, stand);
  if (auto r = SelbstUpdate(app, app.regeln()); !r) return std::unexpected(r.error());
  return Json::karte({{"ok", true}});
}

}  // namespace quorva::shell
