#include "reparatur/obs_neu.h"

#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>

#include "analyse/log.h"
#include "basis/bau.h"
#include "basis/http.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/obs.h"
#include "obs/prozess.h"
#include "plattform/dateien.h"
#include "plattform/kommandozeile.h"
#include "plattform/ordner.h"

namespace quorva::reparatur {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

std::string ungueltig() { return "✗ " + T("Kein gültiger Download-Link für OBS", "No valid download link for OBS"); }

std::string verbinde(const std::vector<std::string>& namen) {
  std::string aus;
  for (std::size_t i = 0; i < namen.size(); ++i) aus += (i ? ", " : "") + namen[i];
  return aus;
}

// The non-empty lines, trimmed, in order.
std::vector<std::string> zeilen(std::string_view text) {
  std::vector<std::string> aus;
  for (std::size_t pos = 0; pos <= text.size();) {
    auto p = text.find('\n', pos);
    if (p == std::string_view::npos) p = text.size();
    std::string z = analyse::trimme(text.substr(pos, p - pos));
    if (!z.empty()) aus.push_back(std::move(z));
    pos = p + 1;
  }
  return aus;
}

std::string ohneSchraegstriche(std::string_view ordner) {
  while (!ordner.empty() && ordner.back() == '\\') ordner.remove_suffix(1);
  return std::string(ordner);
}

Ergebnis<std::string> neuerOrdner() {
  const fs::path temp = zuPfad(plattform::tempOrdner());
  for (int versuch = 0; versuch < 10; ++versuch) {
    auto z = zufallsHex(8);
    if (!z) return std::unexpected(z.error());
    const fs::path p = temp / zuPfad("obs-update-" + *z);
    std::error_code f;
    if (fs::create_directory(p, f)) return pfadText(p);
    if (f && f != std::errc::file_exists) return fehler(pfadText(p) + ": " + f.message());
  }
  return fehler(plattform::tempOrdner() + ": " + T("kein freier Name", "no unused name"));
}

// An install folder's files (installer, script, status file), then the folder.
// Only plain files are removed, never through a link; a file still in use (a
// running installer on Windows) stays, and so does its folder.
void entferneInstallerOrdner(const fs::path& ordner) {
  std::error_code f;
  for (auto it = fs::directory_iterator(ordner, f); !f && it != fs::directory_iterator(); it.increment(f)) {
    std::error_code g;
    if (!plattform::istVerweis(pfadText(it->path())) && it->is_regular_file(g)) fs::remove(it->path(), g);
  }
  fs::remove(ordner, f);
}

}  // namespace

std::function<Ergebnis<std::vector<std::string>>(const std::string&)> obsInstaller = obsInstallerStandard;
std::function<std::vector<std::string>(const std::string&)> sperrerListe = sperrerListeStandard;
std::function<Ergebnis<int>(const plattform::Befehl&)> obsErhoeht = plattform::fuehreErhoehtAus;

bool obsLinkGueltig(std::string_view link) {
  const std::string& web = bau().githubWeb;
  if (web.empty() || !link.starts_with(web + "/obsproject/")) return false;
  if (!klein(link).ends_with(".exe")) return false;
  return link.find("..") == std::string_view::npos && link.find_first_of("\\?") == std::string_view::npos;
}

bool istWurzelOrdner(std::string_view ordner) {
  std::string o = ohneSchraegstriche(ordner);
  while (!o.empty() && o.back() == '/') o.pop_back();
  if (o.empty()) return true;
  // "C:" (the root once its backslash is gone)
  if (o.size() == 2 && o[1] == ':') return true;
  // "\\server" or "\\server\share"
  if (o.starts_with("\\\\")) {
    auto teile = std::count(o.begin() + 2, o.end(), '\\');
    return teile <= 1;
  }
  return false;
}

std::string sperrerSkript(std::string_view ordner, long pid) {
  std::string s = "$ErrorActionPreference = 'SilentlyContinue'\n";
  if (istWurzelOrdner(ordner)) {
    s += "function Sperrer { }\n";
  } else {
    s += "$ordner = '" + psText(ohneSchraegstriche(ordner)) + "\\'\n";
    s += fmt::sprintf(
        "function Sperrer {\n"
        "  foreach ($p in Get-Process) {\n"
        "    if ($p.Id -eq $PID -or $p.Id -eq %ld -or $p.ProcessName -eq 'obs64' -or $p.ProcessName -eq 'msedgewebview2') { continue }\n"
        "    try { $module = $p.Modules } catch { continue }\n"
        "    foreach ($m in $module) {\n"
        "      if ($m.FileName -and $m.FileName.StartsWith($ordner, [StringComparison]::OrdinalIgnoreCase)) { $p; break }\n"
        "    }\n"
        "  }\n"
        "}\n",
        pid);
  }
  s += "function Namen($liste) {\n"
       "  @($liste | ForEach-Object { if ($_.Description) { $_.Description } else { $_.ProcessName } } | Sort-Object -Unique)\n"
       "}\n";
  return s;
}

std::string obsUpdateSkript(std::string_view ordner, long pid, std::string_view installer, std::string_view status,
                            std::string_view sha256Hex) {
  std::string s = sperrerSkript(ordner, pid);
  s += "$installer = '" + psText(installer) + "'\n";
  s += "$status = '" + psText(status) + "'\n";
  // The folder is the user's: the file run with administrator rights must be
  // the one this program downloaded and hashed. It is held open for reading,
  // with no write or delete sharing, from its first check until the
  // installer has started (the handle goes with the script's end), so what
  // was checked is what starts.
  s += "try { $halt = [IO.File]::Open($installer, 'Open', 'Read', 'Read') } catch { exit 2 }\n";
  s += "function Echt { [void]$halt.Seek(0, 'Begin'); (Get-FileHash -Algorithm SHA256 -InputStream $halt).Hash -eq '" +
       std::string(sha256Hex) + "' }\n";
  s += "if (-not (Echt)) { exit 2 }\n"
       "$sperrer = @(Sperrer)\n"
       "[IO.File]::WriteAllLines($status, [string[]]@(Namen $sperrer))\n"
       "foreach ($p in $sperrer) { [void]$p.CloseMainWindow() }\n"
       "for ($i = 0; $i -lt 10 -and @(Sperrer).Count -gt 0; $i++) { Start-Sleep -Milliseconds 500 }\n"
       "Sperrer | Stop-Process -Force\n"
       "Start-Sleep -Seconds 1\n"
       "if (-not (Echt)) { exit 2 }\n"
       "try { Start-Process -FilePath $installer -ErrorAction Stop } catch { exit 3 }\n"
       "exit 0\n";
  return s;
}

std::vector<std::string> sperrerListeStandard(const std::string& programmOrdner) {
  if (klein(plattform::umgebung("OS")).find("windows") == std::string::npos) return {};
  if (istWurzelOrdner(programmOrdner)) return {};
  plattform::Befehl b{.programm = "powershell",
                      .argumente = {"-NoProfile", "-NonInteractive", "-Command",
                                    sperrerSkript(programmOrdner, plattform::eigeneProzessId()) + "Namen @(Sperrer)"},
                      .versteckt = true};
  auto aus = plattform::fuehreAus(b);
  if (!aus || aus->code != 0) return {};
  return zeilen(plattform::ausKonsole(aus->aus));
}

Ergebnis<std::vector<std::string>> obsInstallerStandard(const std::string& link) {
  auto ordner = neuerOrdner();
  if (!ordner) return std::unexpected(ordner.error());
  const fs::path o = zuPfad(*ordner);
  // The folder holds the installer (50 MB and more). It stays only while the
  // installer runs: a failure on the way removes it at once, a started
  // installer's goes at a later start of the program (raeumeAlteInstallerWeg).
  struct Aufraeumen {
    fs::path ordner;
    bool behalten = false;
    ~Aufraeumen() {
      if (!behalten) entferneInstallerOrdner(ordner);
    }
  } aufraeumen{o};
  const std::string installer = pfadText(o / zuPfad(link.substr(link.rfind('/') + 1)));
  // The hash of the bytes as they arrived, not of the file afterwards: the
  // folder is the user's.
  auto hash = http::laden(link, installer);
  if (!hash) return std::unexpected(hash.error());

  std::error_code f;
  auto groesse = fs::file_size(zuPfad(installer), f);
  if (f || groesse < obsInstallerMindestens) return fehler(T("Download unvollständig", "Download incomplete"));

  const std::string skript = pfadText(o / "obs-update.ps1");
  const std::string status = pfadText(o / "geschlossen.txt");
  const std::string text = obsUpdateSkript(obs::obsProgrammStandard(), plattform::eigeneProzessId(), installer, status, *hash);
  if (auto w = plattform::schreibeDatei(skript, std::string(bom) + text); !w) return std::unexpected(w.error());

  // The elevated command carries the script (or a starter that checks the
  // file's hash): the file can be rewritten while the prompt is open.
  auto code = obsErhoeht(plattform::psSkriptBefehl(text, skript));
  if (!code) return fehler(T("Windows hat dem Installer nicht zugestimmt", "Windows did not allow the installer"));
  if (*code == plattform::psSkriptVeraendert) return fehler(plattform::psSkriptVeraendertText());
  if (*code == 2)
    return fehler(T("Der geladene Installer wurde verändert und nicht gestartet",
                    "The downloaded installer was changed and was not started"));
  // Only the script's status file says that it ran: PowerShell that exits 0
  // without running the script is no started installer.
  auto inhalt = plattform::leseDatei(status);
  if (*code != 0 || !inhalt)
    return fehler(T("Der Installer wurde nicht gestartet", "The installer was not started"));
  std::string_view z = *inhalt;
  if (z.starts_with(bom)) z.remove_prefix(bom.size());
  aufraeumen.behalten = true;
  return zeilen(z);
}

void raeumeAlteInstallerWeg(std::chrono::minutes ruhe) {
  std::error_code f;
  const fs::path temp = zuPfad(plattform::tempOrdner());
  const auto grenze = fs::file_time_type::clock::now() - ruhe;
  for (auto it = fs::directory_iterator(temp, f); !f && it != fs::directory_iterator(); it.increment(f)) {
    const std::string name = pfadText(it->path().filename());
    // Only the program's own names: "obs-update-" and 16 hexadecimal digits.
    if (name.size() != 27 || !name.starts_with("obs-update-") ||
        name.find_first_not_of("0123456789abcdef", 11) != std::string::npos)
      continue;
    std::error_code g;
    if (plattform::istVerweis(pfadText(it->path())) || !it->is_directory(g)) continue;
    // A folder whose files (or, empty, the folder itself) changed within the
    // quiet time may belong to an install another instance runs right now.
    bool ruhig = true, leer = true;
    for (auto d = fs::directory_iterator(it->path(), g); ruhig && !g && d != fs::directory_iterator(); d.increment(g)) {
      leer = false;
      ruhig = fs::last_write_time(d->path(), g) < grenze && !g;
    }
    if (leer && !g) ruhig = fs::last_write_time(it->path(), g) < grenze;
    if (ruhig && !g) entferneInstallerOrdner(it->path());
  }
}

std::string obsInstallieren(const std::string& link) {
  if (!obsLinkGueltig(link)) return ungueltig();
  auto r = obsInstaller ? obsInstaller(link) : fehler("obsInstaller");
  if (!r) {
    if (obs::linkOeffner) obs::linkOeffner(link);
    return "✗ " + r.error().text + ". " +
           T("Der Download ist im Browser geöffnet, bitte den Installer selbst starten.",
             "The download is open in your browser, please start the installer yourself.");
  }
  std::string z = T("✓ OBS-Installer gestartet: einfach durchklicken und über die jetzige Version drüber installieren, "
                    "danach OBS normal starten",
                    "✓ OBS installer started: just click through and install over your current version, then start "
                    "OBS as usual");
  if (!r->empty())
    z += ". " + fmt::sprintf(T("Vorher geschlossen, weil sie OBS-Dateien festhielten: %s",
                               "Closed first because they were holding OBS files: %s"),
                             verbinde(*r));
  return z;
}

std::string obsZurueck(const std::string& link) {
  if (!link.starts_with("https://")) return ungueltig();
  if (obs::linkOeffner) obs::linkOeffner(link);
  return T("Download der empfohlenen OBS-Version im Browser geöffnet: Installer starten und über die jetzige Version "
           "drüber installieren",
           "Download of the recommended OBS version opened in your browser: run the installer and install it over "
           "your current version");
}

}  // namespace quorva::reparatur
