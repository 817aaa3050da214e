// The plugin job: made by the repair, run here or by an elevated second
// instance of the program, its result lines read back from a file.
#include "reparatur/plugins.h"

#include <filesystem>
#include <set>
#include <utility>

#include "analyse/remote.h"
#include "basis/bau.h"
#include "basis/json.h"
#include "basis/json_leser.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "obs/daten.h"
#include "obs/installation_merker.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"

namespace quorva::reparatur {

namespace fs = std::filesystem;

std::function<bool()> pluginAdmin = plattform::istAdmin;
std::function<Ergebnis<int>(const plattform::Befehl&)> pluginErhoeht = plattform::fuehreErhoehtAus;
// A plugin's own installer waits for the user's clicks: no time limit to
// speak of (a day).
std::function<Ergebnis<int>(const plattform::Befehl&)> pluginInstaller = [](const plattform::Befehl& b) -> Ergebnis<int> {
  auto aus = plattform::fuehreAus(b, std::chrono::hours(24));
  if (!aus) return std::unexpected(aus.error());
  return aus->code;
};

namespace {

constexpr std::string_view auftragPraefix = "rirevedud-plugins-";

// A fresh folder "<praefix><random digits>" in the system's temporary
// folder, removed with all its content when the object goes.
struct TempOrdner {
  std::string pfad;
  TempOrdner() = default;
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  ~TempOrdner() {
    if (pfad.empty()) return;
    std::error_code ec;
    fs::remove_all(zuPfad(pfad), ec);
  }
};

Ergebnis<> neuerTempOrdner(std::string_view praefix, TempOrdner& t) {
  const fs::path temp = zuPfad(plattform::tempOrdner());
  for (int versuch = 0; versuch < 10; ++versuch) {
    auto zufall = zufallsBytes(8);
    if (!zufall) return std::unexpected(zufall.error());
    std::string ziffern;
    for (unsigned char c : *zufall) ziffern += std::to_string(c % 100 / 10) + std::to_string(c % 10);
    const fs::path p = temp / zuPfad(std::string(praefix) + ziffern);
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      t.pfad = pfadText(p);
      return {};
    }
    if (ec && ec != std::errc::file_exists) return fehler(pfadText(p) + ": " + ec.message());
  }
  return fehler(plattform::tempOrdner() + ": " + T("kein freier Name", "no unused name"));
}

bool repoZeichen(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

bool repoTeil(std::string_view t) {
  if (t.empty() || t == "." || t == "..") return false;
  for (char c : t)
    if (!repoZeichen(c)) return false;
  return true;
}

bool istAbsolut(const std::string& p) { return !p.empty() && zuPfad(p).is_absolute(); }

// Absolute, without "." and "..", without a trailing separator.
std::optional<fs::path> sauberAbsolut(const std::string& p) {
  std::error_code ec;
  fs::path aus = fs::absolute(zuPfad(p), ec).lexically_normal();
  if (ec) return std::nullopt;
  if (!aus.has_filename() && aus.has_relative_path()) aus = aus.parent_path();
  return aus;
}

// The folder every run's backup folder lies in.
fs::path pluginSicherungsWurzel() { return zuPfad(obs::sicherungsOrdner()).parent_path() / "Plugin-Sicherungen"; }

// A job file is small; anything larger is not one of ours.
constexpr std::size_t auftragHoechstens = 1 << 20;

// The repositories the signed rules name (their plugins' release links),
// from the cached rules file, whose signature is checked here.
std::set<std::string> regelRepos() {
  std::set<std::string> aus;
  if (auto regeln = analyse::LadeRegelnCache())
    for (const auto& p : regeln->Plugins)
      if (auto repo = repoAusLink(p.Link); !repo.empty()) aus.insert(std::move(repo));
  return aus;
}

// The backup folder lies inside "Plugin-Sicherungen" of the data folder:
// absolute, no ".." anywhere, at least one level below it.
bool sicherungErlaubt(const std::string& sicherung) {
  if (!istAbsolut(sicherung)) return false;
  for (const auto& teil : zuPfad(sicherung))
    if (teil == "..") return false;
  auto s = sauberAbsolut(sicherung);
  auto wurzel = sauberAbsolut(pfadText(pluginSicherungsWurzel()));
  if (!s || !wurzel) return false;
  fs::path rel = s->lexically_relative(*wurzel);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// The result into a new file only: whatever was put in its place meanwhile
// (a link above all) is not written through.
void schreibeErgebnis(const std::string& pfad, const std::vector<std::string>& zeilen) {
  if (pfad.empty() || plattform::istVerweis(pfadText(zuPfad(pfad).parent_path()))) return;
  auto d = plattform::NeueDatei::erzeuge(pfad);
  if (!d) return;
  (void)d->schreibe(schreibeJson(Json(zeilen), jsonKompakt));
  (void)d->schliesse();
  // The first instance reads it; it does not run elevated.
  std::error_code ec;
  fs::permissions(zuPfad(pfad), fs::perms(0644), fs::perm_options::replace | fs::perm_options::nofollow, ec);
}

}  // namespace

bool ohneVerweis(const std::string& wurzel, const std::string& pfad) {
  auto w = sauberAbsolut(wurzel);
  auto p = sauberAbsolut(pfad);
  if (!w || !p) return false;
  fs::path rel = p->lexically_relative(*w);
  if (rel.empty() || *rel.begin() == "..") return false;
  fs::path weg = *w;
  if (plattform::istVerweis(pfadText(weg))) return false;
  for (const auto& teil : rel) {
    if (teil == ".") continue;
    weg /= teil;
    if (plattform::istVerweis(pfadText(weg))) return false;
  }
  return true;
}

bool istRepo(std::string_view repo) {
  auto s = repo.find('/');
  if (s == std::string_view::npos) return false;
  return repoTeil(repo.substr(0, s)) && repoTeil(repo.substr(s + 1));
}

std::string repoAusLink(std::string_view link) {
  const std::string web = bau().githubWeb + "/";
  if (!link.starts_with(web)) return "";
  link.remove_prefix(web.size());
  auto s = link.find('/');
  if (s == std::string_view::npos) return "";
  std::string_view besitzer = link.substr(0, s);
  std::string_view rest = link.substr(s + 1);
  std::string_view name = rest.substr(0, rest.find('/'));
  // Only what names a repository: an address that would take the API
  // request elsewhere ("..", a query) is no repository.
  std::string repo = std::string(besitzer) + "/" + std::string(name);
  return istRepo(repo) ? repo : "";
}

std::string auftragJson(const PluginAuftrag& a) {
  auto liste = [](const std::vector<std::string>& v) { return v.empty() ? Json() : Json(v); };
  return schreibeJson(Json::objekt({{"repos", liste(a.Repos)},
                                    {"entfernen", liste(a.Entfernen)},
                                    {"programm", a.Programm},
                                    {"sicherung", a.Sicherung},
                                    {"ergebnis", a.Ergebnis},
                                    {"sprache", a.Sprache}}),
                      jsonKompakt);
}

std::optional<PluginAuftrag> leseAuftrag(const std::string& datei, std::string_view pruefsumme) {
  // Read once: everything below is decided from these bytes, whatever
  // happens to the file meanwhile.
  auto inhalt = plattform::leseDateiAnfang(datei, auftragHoechstens);
  if (!inhalt || !sha256Gleich(sha256Hex(*inhalt), pruefsumme))
    return std::nullopt;
  auto j = leseJson(*inhalt);
  if (!j || !j->istObjekt()) return std::nullopt;
  PluginAuftrag a;
  JsonLeser l;
  l.texte(*j, "repos", a.Repos);
  l.texte(*j, "entfernen", a.Entfernen);
  l.text(*j, "programm", a.Programm);
  l.text(*j, "sicherung", a.Sicherung);
  l.text(*j, "ergebnis", a.Ergebnis);
  l.text(*j, "sprache", a.Sprache);
  if (!l.ok) return std::nullopt;

  // The job folder is one the first instance made: named so, directly in
  // the temporary folder, no link; the result file beside it is still to
  // be written.
  auto ort = sauberAbsolut(datei);
  auto temp = sauberAbsolut(plattform::tempOrdner());
  if (!ort || !temp) return std::nullopt;
  fs::path ordner = ort->parent_path();
  if (!pfadText(ordner.filename()).starts_with(auftragPraefix) || ordner.parent_path() != *temp) return std::nullopt;
  if (plattform::istVerweis(pfadText(ordner))) return std::nullopt;
  std::error_code ec;
  if (!istAbsolut(a.Ergebnis) || zuPfad(a.Ergebnis).lexically_normal() != ordner / "ergebnis.json" ||
      fs::exists(fs::symlink_status(zuPfad(a.Ergebnis), ec)))
    return std::nullopt;

  if (!istAbsolut(a.Programm)) return std::nullopt;
  if (!fs::is_regular_file(zuPfad(plattform::obsProgrammPfad(a.Programm)), ec)) return std::nullopt;
  if (!sicherungErlaubt(a.Sicherung)) return std::nullopt;
  if (a.Sprache != "" && a.Sprache != "de" && a.Sprache != "en") return std::nullopt;

  // The folders the job writes into, as far as they exist, lead nowhere else.
  const fs::path prog = zuPfad(a.Programm);
  const fs::path zusatz = zuPfad(obs::pluginZusatzOrdner());
  if (!ohneVerweis(pfadText(pluginSicherungsWurzel().parent_path()), a.Sicherung) ||
      !ohneVerweis(a.Programm, pfadText(prog / "obs-plugins" / "64bit")) ||
      !ohneVerweis(a.Programm, pfadText(prog / "data" / "obs-plugins")) ||
      !ohneVerweis(pfadText(zusatz.parent_path()), pfadText(zusatz)))
    return std::nullopt;

  if (!a.Repos.empty()) {
    const std::set<std::string> erlaubt = regelRepos();
    for (const auto& r : a.Repos)
      if (!istRepo(r) || !erlaubt.contains(r)) return std::nullopt;
  }
  return a;
}

void FuehreAuftragsDateiAus(const std::string& datei, std::string_view pruefsumme) {
  auto a = leseAuftrag(datei, pruefsumme);
  if (!a) return;
  std::string ergebnis = std::exchange(a->Ergebnis, std::string());
  schreibeErgebnis(ergebnis, FuehrePluginAuftragAus(*a));
}

std::string pluginSicherungsOrdner() {
  return pfadText(pluginSicherungsWurzel() / zuPfad(ortsZeit(std::chrono::system_clock::now(), "%Y-%m-%d_%H-%M-%S")));
}

std::vector<std::string> FuehrePluginAuftragAus(const PluginAuftrag& auftrag) {
  // The elevated instance writes in the user's language, not in Windows'.
  if (!auftrag.Sprache.empty()) setzeSpracheWert(auftrag.Sprache);
  TempOrdner dl;
  (void)neuerTempOrdner("rirevedud-dl-", dl);
  std::vector<std::string> zeilen;
  for (const auto& repo : auftrag.Repos) {
    auto r = installierePlugin(repo, dl.pfad, auftrag);
    zeilen.push_back(r ? *r : "✗ " + repo + ": " + r.error().text);
  }
  for (const auto& name : auftrag.Entfernen) zeilen.push_back(entfernePlugin(name, auftrag));
  // Named only when something was put there: the folder is made by the first
  // file it takes.
  std::error_code ec;
  if (fs::is_directory(zuPfad(auftrag.Sicherung), ec))
    zeilen.push_back(T("Alte Plugin-Dateien gesichert in: ", "Old plugin files backed up to: ") + auftrag.Sicherung);
  return zeilen;
}

Ergebnis<std::vector<std::string>> AktualisierePlugins(const obs::OBS& obs, const std::vector<std::string>& repos,
                                                       const std::vector<std::string>& namen) {
  if (repos.empty() && namen.empty()) return std::vector<std::string>{};
  TempOrdner ordner;
  if (auto r = neuerTempOrdner(auftragPraefix, ordner); !r) return std::unexpected(r.error());
  const fs::path o = zuPfad(ordner.pfad);
  PluginAuftrag a{.Repos = repos,
                  .Entfernen = namen,
                  .Programm = obs.Programm,
                  .Sicherung = pluginSicherungsOrdner(),
                  .Ergebnis = pfadText(o / "ergebnis.json"),
                  .Sprache = aktuelleSprache()};
  if (pluginAdmin()) {
    // The lines come back directly: nothing is written with administrator
    // rights into the user's temporary folder.
    a.Ergebnis.clear();
    return FuehrePluginAuftragAus(a);
  }

  const std::string datei = pfadText(o / "auftrag.json");
  const std::string json = auftragJson(a);
  if (auto w = plattform::schreibeDatei(datei, json); !w) return std::unexpected(w.error());
  // The file can be rewritten while the prompt is open: its hash goes on the
  // command line, and the elevated instance runs only the bytes it checked.
  // The one elevated runner quotes each argument, so a job path with blanks
  // or quotes arrives as one argument.
  plattform::Befehl b{.programm = plattform::eigenesProgramm(), .argumente = {"--plugins", datei, sha256Hex(json)}};
  if (auto r = pluginErhoeht(b); !r)
    return fehler(T("Die Plugin-Updates brauchen Administratorrechte. Windows hat nicht zugestimmt, an den Plugins "
                    "wurde nichts geändert.",
                    "The plugin updates need administrator rights. Windows was not allowed to continue, so nothing "
                    "was changed on the plugins."));
  auto keinErgebnis = [] {
    return fehler(T("Die Plugin-Installation hat kein Ergebnis gemeldet. Bitte in OBS prüfen, ob alles startet.",
                    "The plugin installation did not report a result. Please check in OBS that everything starts."));
  };
  auto inhalt = obs::leseDatei(a.Ergebnis);
  if (!inhalt) return keinErgebnis();
  auto j = leseJson(*inhalt);
  if (!j || !j->istListe()) return keinErgebnis();
  std::vector<std::string> zeilen;
  for (const auto& e : j->elemente()) {
    if (!e.istText()) return keinErgebnis();
    zeilen.push_back(e.text());
  }
  return zeilen;
}

}  // namespace quorva::reparatur
