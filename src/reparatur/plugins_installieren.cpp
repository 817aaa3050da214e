// Plugin updates from GitHub releases and plugin removal. This runs with
// administrator rights and takes archives and names from outside, so no zip
// entry, asset name or plugin name may lead a write or a move out of the
// folders it belongs in.
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

#include <fmt/printf.h>

#include "basis/bau.h"
#include "basis/http.h"
#include "basis/json.h"
#include "basis/json_leser.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/installation_merker.h"
#include "obs/sicherung.h"
#include "obs/zip_text.h"
#include "plattform/dateien.h"
#include "reparatur/plugins.h"

namespace quorva::reparatur {

namespace fs = std::filesystem;

namespace {

// The modules OBS brings itself: removing one of them would break OBS, and
// a name like this in a job is never a plugin of the user's.
constexpr std::array<std::string_view, 30> obsEigeneModule{{
    "aja",          "aja-output-ui",   "coreaudio-encoder", "decklink",        "decklink-captions",
    "decklink-output-ui", "enc-amf",   "frontend-tools",    "image-source",    "nv-filters",
    "obs-browser",  "obs-ffmpeg",      "obs-filters",       "obs-libfdk",      "obs-nvenc",
    "obs-outputs",  "obs-qsv11",       "obs-text",          "obs-transitions", "obs-vst",
    "obs-webrtc",   "obs-websocket",   "obs-x264",          "rtmp-services",   "text-freetype2",
    "vlc-video",    "win-capture",     "win-dshow",         "win-mf",          "win-wasapi",
}};

struct ZipZu {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EintragZu {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool endetDll(std::string_view n) { return n.size() >= 4 && klein(n.substr(n.size() - 4)) == ".dll"; }

// Names written on Windows ("\") or naming a drive or stream (":"), and
// absolute names, are no entries of a plugin's release.
bool fremderName(std::string_view n) {
  return n.empty() || n.front() == '/' || n.find('\\') != std::string_view::npos ||
         n.find(':') != std::string_view::npos;
}

// A name that can stand as one file or folder name in OBS's folders.
bool sichererName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

// A plugin of the user's that may be removed.
bool pluginName(std::string_view name) {
  if (!sichererName(name)) return false;
  for (auto m : obsEigeneModule)
    if (klein(name) == m) return false;
  return true;
}

// The relative path with "." and ".." resolved and empty parts dropped; none
// when it would climb above its start.
std::optional<std::vector<std::string>> sauber(std::string_view rel) {
  std::vector<std::string> teile;
  std::size_t pos = 0;
  while (pos <= rel.size()) {
    auto p = rel.find('/', pos);
    if (p == std::string_view::npos) p = rel.size();
    std::string_view t = rel.substr(pos, p - pos);
    if (t == "..") {
      if (teile.empty()) return std::nullopt;
      teile.pop_back();
    } else if (!t.empty() && t != ".") {
      teile.emplace_back(t);
    }
    pos = p + 1;
  }
  return teile;
}

fs::path unter(fs::path basis, const std::vector<std::string>& teile) {
  for (const auto& t : teile) basis /= zuPfad(t);
  return basis;
}

std::string mitSchraegstrich(const std::vector<std::string>& teile) {
  std::string s;
  for (const auto& t : teile) s += (s.empty() ? "" : "/") + t;
  return s;
}

std::string verweisText(const std::string& wo) {
  return T("ein Link oder eine Junction liegt auf dem Weg, dort wird nichts geschrieben: ",
           "a link or junction lies on the way, nothing is written there: ") +
         wo;
}

// Moves a file or folder to a place where nothing is yet. Across drives a
// rename cannot work: the content is copied, then the original removed; a
// copy whose original cannot be removed is taken back, so the part counts as
// not moved.
Ergebnis<> verschiebe(const fs::path& von, const fs::path& nach) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(nach, ec))) return fehler(std::make_error_code(std::errc::file_exists).message());
  fs::create_directories(nach.parent_path(), ec);
  if (ec) return fehler(ec.message());
  fs::rename(von, nach, ec);
  if (!ec) return {};
  std::error_code kopie;
  fs::copy(von, nach, fs::copy_options::recursive | fs::copy_options::copy_symlinks, kopie);
  if (kopie) {
    std::error_code weg;
    fs::remove_all(nach, weg);
    return fehler(ec.message());
  }
  std::error_code weg;
  if (fs::is_directory(fs::symlink_status(von, weg))) {
    fs::remove_all(von, weg);
    // Part of the folder is gone already: the copy is the only whole one and stays.
    if (weg) return fehler(weg.message());
    return {};
  }
  fs::remove(von, weg);
  if (weg) {
    std::error_code zurueck;
    fs::remove(nach, zurueck);
    return fehler(weg.message());
  }
  return {};
}

// The folder the run's backup folder lies in ("Plugin-Sicherungen"): no
// backup is written through a link anywhere below it.
fs::path sicherungsWurzel(const PluginAuftrag& a) { return zuPfad(a.Sicherung).parent_path(); }

// verschiebe, but only between paths that lie below their roots with no link
// or junction on the way: a link in the program folder would otherwise move
// a file from elsewhere, one in the backups put it elsewhere.
Ergebnis<> verschiebeUnter(const fs::path& vonWurzel, const fs::path& von, const fs::path& nachWurzel,
                           const fs::path& nach) {
  if (!ohneVerweis(pfadText(vonWurzel), pfadText(von)) || !ohneVerweis(pfadText(nachWurzel), pfadText(nach)))
    return fehler(verweisText(pfadText(von)));
  return verschiebe(von, nach);
}

// The three layouts a release zip comes in.
enum class Aufbau { keiner, wurzel, klassisch, ordner };

struct Erkannt {
  Aufbau art = Aufbau::keiner;
  std::string name;    // root layout: the plugin folder's name
  std::string praefix; // classic and folder layouts: cut off every entry
};

Erkannt erkenne(const std::vector<std::string>& namen) {
  for (const auto& n : namen) {
    if (fremderName(n) || !endetDll(n)) continue;
    if (n.starts_with("bin/64bit/") && n.find('/', 10) == std::string::npos) {
      std::string datei = n.substr(10, n.size() - 14);
      if (sichererName(datei)) return {Aufbau::wurzel, datei, ""};
      continue;
    }
    if (auto p = n.find("obs-plugins/64bit/"); p != std::string::npos) return {Aufbau::klassisch, "", n.substr(0, p)};
    if (auto p = n.find("/bin/64bit/"); p != std::string::npos) {
      auto s = n.rfind('/', p == 0 ? 0 : p - 1);
      return {Aufbau::ordner, "", s == std::string::npos || p == 0 ? "" : n.substr(0, s + 1)};
    }
  }
  return {};
}

// Whether the resolved path still lies where the layout installs: below the
// same allowed folder as the written one, or, for the folder layout, in the
// same plugin folder.
bool relativNachSauber(const Erkannt& e, std::string_view roh, const std::vector<std::string>& teile) {
  std::string r;
  for (const auto& t : teile) r += (r.empty() ? "" : "/") + t;
  switch (e.art) {
    case Aufbau::wurzel:
      return r.starts_with(e.name + "/bin/64bit/") || r.starts_with(e.name + "/data/");
    case Aufbau::klassisch:
      return r.starts_with("obs-plugins/64bit/") || r.starts_with("data/");
    case Aufbau::ordner:
      return roh.substr(0, roh.find('/')) == teile.front();
    case Aufbau::keiner:
      break;
  }
  return false;
}

// The entry's path below the install target, or none when the layout does
// not install it.
std::optional<std::string> relativ(const Erkannt& e, const std::string& n) {
  switch (e.art) {
    case Aufbau::wurzel: {
      std::string p = e.name + "/" + n;
      if (p.starts_with(e.name + "/bin/64bit/") || p.starts_with(e.name + "/data/")) return p;
      return std::nullopt;
    }
    case Aufbau::klassisch: {
      if (!n.starts_with(e.praefix)) return std::nullopt;
      std::string r = n.substr(e.praefix.size());
      if (r.starts_with("obs-plugins/64bit/") || r.starts_with("data/")) return r;
      return std::nullopt;
    }
    case Aufbau::ordner:
      if (!n.starts_with(e.praefix)) return std::nullopt;
      return n.substr(e.praefix.size());
    case Aufbau::keiner:
      break;
  }
  return std::nullopt;
}

// The classic files of a plugin that arrives in the new layout go to
// "alter-aufbau" in the backup, so OBS does not load it twice.
Ergebnis<> alteTeileWeg(const std::vector<std::string>& namen, const PluginAuftrag& a) {
  const fs::path prog = zuPfad(a.Programm);
  const fs::path ablage = zuPfad(a.Sicherung) / "alter-aufbau";
  for (const auto& n : namen) {
    if (fremderName(n) || !endetDll(n)) continue;
    if (n.find("/bin/64bit/") == std::string::npos && !n.starts_with("bin/64bit/")) continue;
    std::string datei = n.substr(n.rfind('/') + 1);
    std::string N = datei.substr(0, datei.size() - 4);
    if (!sichererName(N)) continue;
    const std::vector<std::vector<std::string>> teile{
        {"obs-plugins", "64bit", N + ".dll"}, {"obs-plugins", "64bit", N + ".pdb"}, {"data", "obs-plugins", N}};
    for (const auto& t : teile) {
      std::error_code ec;
      fs::path p = unter(prog, t);
      if (!fs::exists(fs::symlink_status(p, ec))) continue;
      if (auto r = verschiebeUnter(prog, p, sicherungsWurzel(a), unter(ablage, t)); !r)
        return fehler(T("alte Plugin-Datei ließ sich nicht wegräumen: ",
                        "could not move the old plugin file out of the way: ") +
                      mitSchraegstrich(t));
    }
  }
  return {};
}

std::string installerAbgebrochen() { return T("Installer abgebrochen", "Installer was cancelled"); }

std::string installerVeraendert() {
  return T("Der geladene Installer wurde verändert und nicht gestartet",
           "The downloaded installer was changed and was not started");
}

std::string zipVeraendert() {
  return T("Das geladene ZIP wurde verändert und nicht entpackt", "The downloaded ZIP was changed and was not unpacked");
}

}  // namespace

Ergebnis<> kopiere(const std::string& von, const std::string& nach) {
  std::ifstream ein(zuPfad(von), std::ios::binary);
  if (!ein) return fehler(von + ": " + std::generic_category().message(errno ? errno : ENOENT));
  std::ofstream aus(zuPfad(nach), std::ios::binary | std::ios::trunc);
  if (!aus) return fehler(nach + ": " + std::generic_category().message(errno ? errno : EACCES));
  std::vector<char> puffer(1 << 16);
  while (ein) {
    ein.read(puffer.data(), static_cast<std::streamsize>(puffer.size()));
    if (ein.gcount() > 0 && !aus.write(puffer.data(), ein.gcount()))
      return fehler(nach + ": " + T("Kopieren fehlgeschlagen", "copy failed"));
  }
  if (ein.bad()) return fehler(von + ": " + T("Lesen fehlgeschlagen", "read failed"));
  aus.close();
  if (!aus) return fehler(nach + ": " + T("Kopieren fehlgeschlagen", "copy failed"));
  return {};
}

Ergebnis<bool> zipInstallieren(const std::string& zip, std::string_view pruefsumme, const PluginAuftrag& a) {
  // The download folder lies in the user's temporary folder, where any program
  // of the user's can rewrite the archive: it is read once, and what is
  // unpacked are those bytes, checked against the hash taken as they arrived.
  // A file larger than any download can be has another hash; reading stops there.
  auto bytes = plattform::leseDateiAnfang(zip, http::LadeGrenzen{}.maxBytes + 1);
  if (!bytes || !sha256Gleich(sha256Hex(*bytes), pruefsumme))
    return fehler(zipVeraendert());
  zip_error_t oeffnen;
  zip_error_init(&oeffnen);
  zip_source_t* quelle = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &oeffnen);
  // Closing the archive frees its source; one that did not open leaves it here.
  std::unique_ptr<zip_t, ZipZu> za(quelle ? zip_open_from_source(quelle, ZIP_RDONLY | ZIP_CHECKCONS, &oeffnen) : nullptr);
  zip_error_fini(&oeffnen);
  if (!za) {
    if (quelle) zip_source_free(quelle);
    return false;
  }
  zip_int64_t anzahl = zip_get_num_entries(za.get(), 0);
  if (anzahl < 0) return false;
  std::vector<std::string> namen;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    const char* n = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    namen.emplace_back(n ? n : "");
  }
  Erkannt e = erkenne(namen);
  if (e.art == Aufbau::keiner) return false;
  const obs::EntpackGrenzen grenzen;
  if (auto r = obs::pruefeEntpackGrenzen(za.get(), grenzen); !r) return std::unexpected(r.error());

  // The entries the layout installs, with their cleaned paths below the target.
  std::vector<std::pair<zip_uint64_t, std::vector<std::string>>> eintraege;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    const std::string& n = namen[static_cast<std::size_t>(i)];
    if (fremderName(n) || n.back() == '/') continue;
    auto rel = relativ(e, n);
    if (!rel) continue;
    auto teile = sauber(*rel);
    // Outside the target, or the target itself: skipped.
    if (!teile || teile->empty()) continue;
    // ".." must not lead out of the part of the target the layout installs
    // ("data/../bin/64bit/obs64.exe" would replace OBS itself).
    if (!relativNachSauber(e, *rel, *teile)) continue;
    eintraege.emplace_back(static_cast<zip_uint64_t>(i), std::move(*teile));
  }
  // A zip whose every entry is skipped installs nothing: no update, and the
  // old plugin stays where it is.
  if (eintraege.empty()) return false;

  if (e.art != Aufbau::klassisch)
    if (auto r = alteTeileWeg(namen, a); !r) return std::unexpected(r.error());

  std::error_code ec;
  fs::path ziel = fs::absolute(zuPfad(e.art == Aufbau::klassisch ? a.Programm : obs::pluginZusatzOrdner()), ec)
                      .lexically_normal();
  if (ec) return fehler(ec.message());
  const fs::path sicherung = zuPfad(a.Sicherung);
  std::uint64_t geschrieben = 0;
  std::vector<char> puffer(1 << 16);
  for (const auto& [i, teile] : eintraege) {
    const fs::path datei = unter(ziel, teile);
    const std::string relText = mitSchraegstrich(teile);
    const fs::path kopie = unter(sicherung, teile);
    if (!ohneVerweis(pfadText(ziel), pfadText(datei)) || !ohneVerweis(pfadText(sicherungsWurzel(a)), pfadText(kopie)))
      return fehler(verweisText(relText));

    if (fs::exists(fs::symlink_status(datei, ec))) {
      // The first copy of a run is the original; a later one would be a
      // file this run wrote itself.
      if (!fs::exists(fs::symlink_status(kopie, ec))) {
        fs::create_directories(kopie.parent_path(), ec);
        if (ec || !kopiere(pfadText(datei), pfadText(kopie)))
          return fehler(T("alte Datei ließ sich nicht sichern: ", "could not back up the old file: ") + relText);
      }
    }
    fs::create_directories(datei.parent_path(), ec);
    if (ec) return fehler(ec.message());
    std::unique_ptr<zip_file_t, EintragZu> ein(zip_fopen_index(za.get(), i, 0));
    if (!ein) return fehler(zip_strerror(za.get()));
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    if (!aus) return fehler(T("keine Schreibrechte für ", "no write permission for ") + pfadText(datei));
    while (true) {
      zip_int64_t m = zip_fread(ein.get(), puffer.data(), puffer.size());
      if (m < 0) return fehler(T("ZIP nicht lesbar: ", "Cannot read ZIP: ") + zip_file_strerror(ein.get()));
      if (m == 0) break;
      geschrieben += static_cast<std::uint64_t>(m);
      if (geschrieben > grenzen.maxBytes)
        return fehler(T("ZIP wird nicht entpackt: ", "ZIP is not unpacked: ") +
                      T("entpackt zu groß", "too large when unpacked"));
      if (!aus.write(puffer.data(), m)) return fehler(pfadText(datei) + ": " + T("Schreiben fehlgeschlagen", "write failed"));
    }
    aus.close();
    if (!aus) return fehler(pfadText(datei) + ": " + T("Schreiben fehlgeschlagen", "write failed"));
  }
  return true;
}

Ergebnis<int> starteGeprueft(const std::string& datei, std::string_view pruefsumme) {
  // The download folder lies in the user's temporary folder: what starts
  // with administrator rights must be the bytes that arrived, and the file
  // stays held until the installer has ended.
  auto gehalten = plattform::GehalteneDatei::oeffne(datei);
  if (!gehalten) return fehler(installerVeraendert());
  auto hash = gehalten->sha256Hex();
  if (!hash || !sha256Gleich(*hash, pruefsumme) || !gehalten->dieselbe())
    return fehler(installerVeraendert());
  auto r = pluginInstaller(plattform::Befehl{.programm = datei, .argumente = {}, .versteckt = false});
  if (!r) return fehler(installerAbgebrochen());
  return r;
}

Ergebnis<std::string> installierePlugin(const std::string& repo, const std::string& dl, const PluginAuftrag& a) {
  http::Anfrage an;
  an.url = bau().githubApi + "/repos/" + repo + "/releases/latest";
  an.zeitlimit = std::chrono::seconds(30);
  an.userAgent = "zelvo-obs-quorva";
  auto antwort = http::sende(an);
  if (!antwort) return fehler(T("GitHub nicht erreichbar", "GitHub is not reachable"));

  // Whatever the status: an error reply simply has no tag.
  std::string tag;
  struct Asset {
    std::string name, url;
  };
  std::vector<Asset> assets;
  if (auto j = leseJson(antwort->koerper); j && j->istObjekt()) {
    JsonLeser l;
    l.text(*j, "tag_name", tag);
    l.liste(*j, "assets", [&](const Json& e) {
      if (!e.istObjekt()) return;
      Asset s;
      l.text(e, "name", s.name);
      l.text(e, "browser_download_url", s.url);
      assets.push_back(std::move(s));
    });
  }
  if (tag.empty()) return fehler(T("keine Version auf GitHub gefunden", "no release found on GitHub"));

  std::vector<const Asset*> zips, installer;
  for (const auto& s : assets) {
    std::string n = klein(s.name);
    bool zip = (n.find("win") != std::string::npos || n.find("x64") != std::string::npos) && n.ends_with(".zip") &&
               n.find("installer") == std::string::npos && n.find("obs27") == std::string::npos &&
               n.find("portable") == std::string::npos;
    if (zip) zips.push_back(&s);
    else if (n.ends_with(".exe")) installer.push_back(&s);
  }
  const std::string anzeige = repo.substr(repo.find('/') + 1);

  // The asset's name is GitHub's text: only its file-name characters are
  // used, so it names a file in the download folder and nothing else.
  // The file and the SHA-256 of the bytes as they arrived.
  struct Geladen {
    std::string datei, hash;
  };
  auto lade = [&](const Asset& s) -> Ergebnis<Geladen> {
    std::string name = sauberDateiname(s.name);
    if (dl.empty() || name.empty() || name == "." || name == "..")
      return fehler(T("Download fehlgeschlagen", "Download failed"));
    std::string datei = pfadText(zuPfad(dl) / zuPfad(name));
    auto r = http::laden(s.url, datei);
    if (!r) return std::unexpected(r.error());
    return Geladen{datei, *r};
  };
  for (const Asset* s : zips) {
    auto geladen = lade(*s);
    if (!geladen) continue;
    auto r = zipInstallieren(geladen->datei, geladen->hash, a);
    if (!r) return std::unexpected(r.error());
    if (*r) return fmt::sprintf(T("✓ %s auf %s aktualisiert", "✓ %s updated to %s"), anzeige, tag);
  }
  if (!installer.empty()) {
    auto geladen = lade(*installer.front());
    if (!geladen) return fehler(T("Download fehlgeschlagen", "Download failed"));
    auto r = starteGeprueft(geladen->datei, geladen->hash);
    if (!r) return std::unexpected(r.error());
    if (*r != 0) return fehler(installerAbgebrochen());
    return fmt::sprintf(T("✓ %s %s über den Installer eingerichtet", "✓ %s %s set up via the installer"), anzeige, tag);
  }
  return fehler(T("kein passender Download, bitte von Hand: ", "no suitable download, please install manually: ") +
                bau().githubWeb + "/" + repo + "/releases/latest");
}

std::string entfernePlugin(const std::string& name, const PluginAuftrag& a) {
  if (!pluginName(name)) return "✗ " + name;
  const fs::path prog = zuPfad(a.Programm);
  // The removal folder is made by the first move into it: a name with nothing
  // to move leaves no empty folder that would pass for a backup.
  const fs::path ablage = zuPfad(a.Sicherung) / zuPfad("entfernt-" + name);
  std::error_code ec;
  const fs::path n = zuPfad(name);
  // The data folder and the new-layout folder share the plugin's name: the
  // second goes one level down so that neither move lands on the other.
  const fs::path zusatz = zuPfad(obs::pluginZusatzOrdner());
  const std::tuple<fs::path, fs::path, fs::path> teile[] = {
      {prog, prog / "obs-plugins" / "64bit" / zuPfad(name + ".dll"), ablage / zuPfad(name + ".dll")},
      {prog, prog / "obs-plugins" / "64bit" / zuPfad(name + ".pdb"), ablage / zuPfad(name + ".pdb")},
      {prog, prog / "data" / "obs-plugins" / n, ablage / n},
      {zusatz, zusatz / n, ablage / "plugins" / n},
  };
  int bewegt = 0, fehlt = 0;
  for (const auto& [wurzel, von, nach] : teile) {
    if (!fs::exists(fs::symlink_status(von, ec))) continue;
    if (verschiebeUnter(wurzel, von, sicherungsWurzel(a), nach)) ++bewegt;
    else ++fehlt;
  }
  if (fehlt > 0)
    return fmt::sprintf(T("✗ %s: %d Teile ließen sich nicht verschieben (%d in die Sicherung verschoben)",
                          "✗ %s: %d parts could not be moved (%d moved to the backup)"),
                        name, fehlt, bewegt);
  if (bewegt == 0) return fmt::sprintf(T("✗ %s: keine Dateien gefunden", "✗ %s: no files found"), name);
  return fmt::sprintf(T("%s entfernt (%d Teile in die Sicherung verschoben)", "%s removed (%d parts moved to the backup)"),
                      name, bewegt);
}

}  // namespace quorva::reparatur
