/*
 * Turns the OBS version and the plugins seen in a log into findings, by comparing them with the
 * remote rules. The recommended version decides between three outcomes for OBS itself: out of
 * date, exactly right, or newer than recommended. For plugins, the rules' patterns are matched
 * against the log once, and the result serves both the approval check (does the plugin fit the
 * running OBS) and the update check (is a newer plugin version listed). The public functions at
 * the end wire this together, the last of them running all checks over one shared search; the
 * helpers before them build the bilingual texts and attach a fix where the rules give a usable
 * link.
 */
#include "analyse/obsversion.h"

#include <fmt/printf.h>
#include <re2/re2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "analyse/log.h"
#include "basis/sprache.h"
#include "obs/obs.h"
#include "reparatur/obs_neu.h"

namespace quorva::analyse {

namespace {

// The first match of a plugin pattern in the log.
struct Treffer {
  // False means the log was searched and holds no match. A pattern that does not compile yields no
  // Treffer at all but a nullptr from suche().
  bool gefunden = false;
  bool gruppe = false;  // the match has a first capture group
  std::string version;  // what that group captured
};

// Matches the rules' plugin patterns against one log, each pattern once.
// One pass over the whole log (trefferIrgendwo) tells which patterns match at all;
// only those are searched for their first match, which for an installed
// plugin lies near the log's start. A pattern that is not there would
// otherwise cost a full pass of its own over a log of many megabytes.
class PluginSuche {
 public:
  // Two plugin entries may share a pattern, so the pattern text is the key and is compiled once.
  // Every pattern that suche() shall answer for has to be passed here: it compiles nothing later
  // and treats an unknown pattern like a broken one.
  PluginSuche(std::string_view log, const std::vector<std::string>& muster) : log_(log) {
    RE2::Options o;
    // The patterns come from the rules, not from the program, so one that does not compile is an
    // expected case: it is kept as nullptr and RE2 writes no error about it.
    o.set_log_errors(false);
    for (const auto& m : muster) {
      if (regeln_.contains(m)) continue;
      auto re = std::make_unique<RE2>(m, o);
      regeln_.emplace(m, re->ok() ? std::move(re) : nullptr);
    }
    // Views of the map's keys, not copies: they hold because regeln_ no longer changes from here
    // on. The index in alle is also the index in the answer of trefferIrgendwo, so a broken
    // pattern must be left out before the call, not skipped after it.
    std::vector<std::string_view> alle;
    for (const auto& [m, re] : regeln_)
      if (re) alle.push_back(m);
    const std::vector<bool> treffer = trefferIrgendwo(log_, alle, o);
    for (std::size_t i = 0; i < alle.size(); ++i)
      if (treffer[i]) dabei_.insert(std::string(alle[i]));
  }

  // nullptr when the pattern does not compile.
  const Treffer* suche(const std::string& muster) {
    auto it = regeln_.find(muster);
    if (it == regeln_.end() || !it->second) return nullptr;
    // The empty Treffer goes into the cache before the search, so both early returns below leave
    // behind a finished "not found" and a second question for the same pattern costs only a
    // lookup.
    auto [c, neu] = cache_.try_emplace(muster);
    if (!neu) return &c->second;
    Treffer& t = c->second;
    if (!dabei_.contains(muster)) return &t;
    const RE2& re = *it->second;
    re2::StringPiece teile[2];
    // teile[0] is the whole match and teile[1] the first group. RE2 may not be asked for more
    // groups than the pattern has, hence 1 for a pattern without any.
    int n = re.NumberOfCapturingGroups() >= 1 ? 2 : 1;
    if (!re.Match(log_, 0, log_.size(), RE2::UNANCHORED, teile, n)) return &t;
    t.gefunden = true;
    // A group can exist and still take no part in the match: "foo(?: v(\d+))?" on "foo" is found,
    // but its group has a null data pointer. gruppe then stays false, so callers see "installed,
    // version unknown" instead of an empty version.
    if (n == 2 && teile[1].data() != nullptr) {
      t.gruppe = true;
      t.version.assign(teile[1].data(), teile[1].size());
    }
    return &t;
  }

 private:
  // Only a view: the log's text has to outlive this object, since suche() still reads it long
  // after the constructor.
  std::string_view log_;
  std::map<std::string, std::unique_ptr<RE2>> regeln_;  // nullptr: does not compile
  // suche() hands out pointers into this map. std::map leaves its elements in place when others
  // are added, so they stay valid while further patterns are searched; a vector here would break
  // that.
  std::map<std::string, Treffer> cache_;
  std::set<std::string> dabei_;  // the patterns that match somewhere
};

bool mitHttps(std::string_view link) { return link.starts_with("https://"); }

// Always three numbers, so 31.0.0 becomes "31.0.0" and not "31". versionGilt() relies on such full
// versions, as a rule may be shorter than the running version but not longer.
std::string versionText(const Version& v) { return fmt::sprintf("%d.%d.%d", v.major, v.minor, v.patch); }

std::string verbinde(const std::vector<std::string>& namen) {
  std::string aus;
  for (std::size_t i = 0; i < namen.size(); ++i) aus += (i ? ", " : "") + namen[i];
  return aus;
}

// The plugins' patterns by name; a later entry of a name replaces an earlier one.
std::map<std::string, std::string> musterNachName(const RemoteRegeln& r) {
  std::map<std::string, std::string> aus;
  for (const auto& p : r.Plugins) aus[p.Name] = p.LogMuster;
  return aus;
}

// Each name once, with the first applying approval row that lists it.
// Without a search (no log text) every applying row lists its name.
std::vector<std::pair<std::string, const PluginFreigabe*>> nichtFrei(const RemoteRegeln& r, std::string_view aktuell,
                                                                     PluginSuche* suche) {
  // The pointers lead into r.Obs->Plugins, so the rules must stay alive and unchanged as long as
  // the list is used.
  std::vector<std::pair<std::string, const PluginFreigabe*>> aus;
  if (!r.Obs) return aus;
  auto muster = musterNachName(r);
  std::set<std::string> schon;
  for (const auto& f : r.Obs->Plugins) {
    // A name counts as done only once a row has really listed it. A row passed over further down,
    // for example because the installed version is new enough for it, leaves the name open for a
    // later row.
    if (!versionGilt(f.Obs, aktuell) || schon.contains(f.Name)) continue;
    if (suche) {
      auto m = muster.find(f.Name);
      // Without a pattern nothing can show that the plugin is installed, so the row is passed over
      // instead of reported on suspicion.
      if (m == muster.end() || m->second.empty()) continue;
      const Treffer* t = suche->suche(m->second);
      if (!t || !t->gefunden) continue;  // not installed (or a pattern that does not compile)
      // Ab is the first plugin version that fits. With Ab 1.4.0, an installed 1.3.9 is listed and
      // 1.4.0 is not. When Ab is empty no version fits yet, and when the log gives no version the
      // plugin cannot be cleared, so in both cases it is listed.
      if (!f.Ab.empty() && t->gruppe && !versionKleiner(t->version, f.Ab)) continue;
    }
    schon.insert(f.Name);
    aus.emplace_back(f.Name, &f);
  }
  return aus;
}

std::vector<std::string> nurNamen(const std::vector<std::pair<std::string, const PluginFreigabe*>>& liste) {
  std::vector<std::string> aus;
  for (const auto& [n, f] : liste) aus.push_back(n);
  return aus;
}

// The patterns of all entries, including those a later entry of the same name replaces in
// musterNachName(): the update check asks for each entry's own pattern.
std::vector<std::string> alleMuster(const RemoteRegeln& r) {
  std::vector<std::string> aus;
  for (const auto& p : r.Plugins) aus.push_back(p.LogMuster);
  return aus;
}

// Builds one finding with an entry for each plugin in liste, or none for an empty list. The
// entries name the OBS version as the approval row writes it, say "31", while the title names the
// running one, say "31.0.2".
std::vector<Befund> freigabeBefund(const RemoteRegeln& r, const std::string& aktuell,
                                   const std::vector<std::pair<std::string, const PluginFreigabe*>>& liste) {
  if (liste.empty()) return {};
  const bool de = aktuelleSprache() == "de";
  std::map<std::string, std::string> links;  // the last entry of a name
  for (const auto& p : r.Plugins) links[p.Name] = p.Link;
  Befund b;
  b.ID = "plugins_obs_freigabe";
  b.Bereich = bPlugins();
  b.Stufe = "gelb";
  b.AusLog = true;
  for (const auto& [name, f] : liste) {
    Eintrag e;
    auto l = links.find(name);
    // The ID is the plugin's link when that is an https address. Otherwise the name, set behind
    // "plugin::", keeps the entry identifiable.
    e.ID = l != links.end() && mitHttps(l->second) ? l->second : "plugin::" + name;
    e.Text = f->Ab.empty() ? fmt::sprintf(T("%s: noch keine Version für OBS %s", "%s: no version for OBS %s yet"), name, f->Obs)
                           : fmt::sprintf(T("%s: für OBS %s erst ab Version %s", "%s: for OBS %s only from version %s"),
                                          name, f->Obs, f->Ab);
    // German is the text that is expected to be there; an English reader gets it too when the row
    // has no translation, rather than an empty note.
    e.Hinweis = de || f->TextEn.empty() ? f->Text : f->TextEn;
    b.Eintraege.push_back(std::move(e));
  }
  b.Titel = b.Eintraege.size() == 1
                ? fmt::sprintf(T("1 Plugin ist für OBS %s noch nicht freigegeben", "1 plugin is not cleared for OBS %s yet"),
                               aktuell)
                : fmt::sprintf(T("%d Plugins sind für OBS %s noch nicht freigegeben", "%d plugins are not cleared for OBS %s yet"),
                               static_cast<int>(b.Eintraege.size()), aktuell);
  b.Was = T("Diese Plugins sind bei dir installiert, passen aber noch nicht zu deiner OBS-Version:",
            "These plugins are installed, but do not match your OBS version yet:");
  b.Warum = T("Plugins, die nicht zur laufenden OBS-Version passen, sind ein häufiger Grund für Abstürze und für Quellen, "
              "die plötzlich fehlen.",
              "Plugins that do not match the running OBS version are a common reason for crashes and for sources that "
              "suddenly go missing.");
  std::string empfohlen = r.obsEmpfohlen();
  // Staying on the recommended version only helps someone who runs a newer one, such as 31.0.0
  // with 30.2.3 recommended. With no recommendation, or a running version that is not newer, the
  // general advice to wait is given.
  b.Loesung = !empfohlen.empty() && versionKleiner(empfohlen, aktuell)
                  ? fmt::sprintf(T("Bleib bis dahin bei OBS %s. Sobald es passende Versionen gibt, verschwindet dieser "
                                   "Hinweis von selbst.",
                                   "Stay on OBS %s until then. As soon as matching versions exist, this note disappears "
                                   "by itself."),
                                 empfohlen)
                  : T("Warte mit diesem Plugin auf eine neue Version oder bleib so lange bei einer OBS-Version, für die es "
                      "gebaut ist.",
                      "Wait for a new version of this plugin, or stay on an OBS version it was built for until then.");
  return {std::move(b)};
}

// The OBS project's download page in the current language.
std::string obsDownloadSeite() { return T("https://obsproject.com/de/download", "https://obsproject.com/download"); }

// The advice in Loesung is set up to three times, each better case overwriting the one before: the
// general update hint, then a direct download when OBS's own updater would go too far, then the
// automatic fix. Whatever a later case still needs from an earlier one it must add again.
Befund veraltet(const RemoteRegeln& r, const std::string& aktuell, const std::string& empfohlen) {
  const ObsRegeln leer;
  // leer stands in when the rules have no OBS part, so that the fields below can be read without
  // asking each time. It has to be declared before o, which may refer to it.
  const ObsRegeln& o = r.Obs ? *r.Obs : leer;
  const std::string installer = mitHttps(o.Download) ? o.Download : "";
  // True when a release newer than the recommended one is out: with 31.0.2 recommended and 31.1.0
  // as Neuste, OBS's own updater would pass over the recommended version.
  const bool neuereWarnung = !o.Neuste.empty() && versionKleiner(empfohlen, o.Neuste);
  Befund b;
  b.ID = "obs_version";
  b.Bereich = bPlugins();
  b.Stufe = "info";
  b.AusLog = true;
  b.Titel = fmt::sprintf(T("OBS %s ist nicht mehr aktuell (empfohlen: %s)", "OBS %s is out of date (recommended: %s)"),
                         aktuell, empfohlen);
  b.Was = T("Es gibt eine neuere OBS-Version.", "A newer OBS version is available.");
  b.Warum = T("Neue Versionen beheben Fehler und machen OBS oft schneller.", "New versions fix bugs and often make OBS faster.");
  b.Loesung = T("Aktualisiere OBS über „Hilfe → Nach Updates suchen“ oder lade es auf der Seite des OBS-Projekts herunter.",
                "Update OBS via “Help → Check For Updates” or download it from the OBS project's site.");
  b.Link = obsDownloadSeite();
  if (neuereWarnung && !installer.empty()) {
    b.Loesung = fmt::sprintf(
        T("Lade OBS %s über „Mehr dazu“ herunter und installiere es über dein jetziges OBS drüber. Bitte nicht „Hilfe → "
          "Nach Updates suchen“ benutzen: das holt OBS %s, die wir noch nicht empfehlen.",
          "Download OBS %s via “Learn more” and install it over your current OBS. Please do not use “Help → Check For "
          "Updates”: that installs OBS %s, which we do not recommend yet."),
        empfohlen, o.Neuste);
    b.Link = installer;
  }
  // Offered only for a link the fix itself accepts: else the fix would close
  // OBS and back up, and then refuse the link.
  if (!installer.empty() && installer.find(empfohlen) != std::string::npos && reparatur::obsLinkGueltig(installer)) {
    b.Behebbar = true;
    b.Knopf = fmt::sprintf(T("Auf OBS %s aktualisieren", "Update to OBS %s"), empfohlen);
    b.Aenderungen.push_back(Aenderung{.Art = "obs_installieren", .Wert = installer});
    // The doubled percent signs are for sprintf, which turns them into %APPDATA%; a single one
    // would be read as a format specifier. The sentences appended below that need no value do not
    // pass through sprintf.
    b.Loesung = fmt::sprintf(
        T("Der Fix schließt OBS, sichert deinen kompletten OBS-Ordner (%%APPDATA%%\\obs-studio), lädt OBS %s herunter und "
          "startet den Installer. Windows fragt einmal nach, danach installierst du einfach über deine jetzige Version "
          "drüber. Szenen, Plugins und Einstellungen bleiben erhalten.",
          "The fix closes OBS, backs up your entire OBS folder (%%APPDATA%%\\obs-studio), downloads OBS %s and starts the "
          "installer. Windows asks once, then you simply install over your current version. Scenes, plugins and "
          "settings stay."),
        empfohlen);
    b.Loesung += " " + T("Vorher schließt der OBS Quorva alle Programme, die OBS-Dateien festhalten (meist wegen der "
                         "virtuellen Kamera von OBS, zum Beispiel Chrome, Discord oder Programme von ASUS und Razer), weil "
                         "der Installer sonst abbricht. Chrome öffnet seine Tabs beim nächsten Start wieder.",
                         "Before that, OBS Quorva closes every program that holds OBS files (mostly because of OBS's "
                         "virtual camera, for example Chrome, Discord or programs from ASUS and Razer), as the installer "
                         "stops otherwise. Chrome reopens its tabs at its next start.");
    // The list can be unset, so it is tested before the call; without it, or when nothing holds
    // OBS files, the sentence with the names is left out. It shows the state at the time of the
    // check, not at the time of the fix.
    auto sperrer = reparatur::sperrerListe ? reparatur::sperrerListe(obs::obsProgrammStandard()) : std::vector<std::string>{};
    if (!sperrer.empty()) b.Loesung += " " + fmt::sprintf(T("Gerade betroffen: %s.", "Right now: %s."), verbinde(sperrer));
    // The assignment above replaced the text that carried this warning, so it is added once more.
    if (neuereWarnung)
      b.Loesung += " " + fmt::sprintf(T("Bitte nicht „Hilfe → Nach Updates suchen“ benutzen: das holt OBS %s, die wir "
                                        "noch nicht empfehlen.",
                                        "Please do not use “Help → Check For Updates”: that installs OBS %s, which we "
                                        "do not recommend yet."),
                                      o.Neuste);
  }
  return b;
}

// Called only for a version above the recommended one. A warning in the rules that applies to it
// makes this a yellow finding with a way back; without one it stays a note that nothing needs
// doing.
Befund neuer(const RemoteRegeln& r, const std::string& aktuell, const std::string& empfohlen) {
  const ObsRegeln leer;
  const ObsRegeln& o = r.Obs ? *r.Obs : leer;
  const ObsWarnung* w = nullptr;
  // The first applying row wins, so a row for "31.1.2" has to stand before one for "31.1" to be
  // used for that version.
  for (const auto& x : o.Warnung)
    if (versionGilt(x.Version, aktuell)) {
      w = &x;
      break;
    }
  Befund b;
  b.Bereich = bPlugins();
  b.AusLog = true;
  if (!w) {
    b.ID = "obs_ungeprueft";
    b.Stufe = "info";
    b.Titel = fmt::sprintf(T("OBS %s ist neuer als unsere Empfehlung", "OBS %s is newer than our recommendation"), aktuell);
    b.Was = fmt::sprintf(T("Wir empfehlen gerade OBS %s. Deine Version haben wir noch nicht geprüft, uns sind aber auch "
                           "keine größeren Probleme bekannt.",
                           "We currently recommend OBS %s. We have not checked your version yet, but we do not know of "
                           "any major problems either."),
                         empfohlen);
    b.Loesung = fmt::sprintf(T("Nichts zu tun. Falls OBS bei dir abstürzt oder hakt: zurück auf OBS %s.",
                               "Nothing to do. If OBS crashes or stutters for you: go back to OBS %s."),
                             empfohlen);
    b.Link = o.Seite;
    return b;
  }
  const bool de = aktuelleSprache() == "de";
  b.ID = "obs_instabil";
  b.Stufe = "gelb";
  b.Titel = fmt::sprintf(T("OBS %s ist noch nicht stabil", "OBS %s is not stable yet"), aktuell);
  b.Was = fmt::sprintf(T("Diese OBS-Version ist noch nicht stabil: %s. Empfehlung: zurück auf %s.",
                         "This OBS version is not stable yet: %s. Recommendation: go back to %s."),
                       de || w->TextEn.empty() ? w->Text : w->TextEn, empfohlen);
  b.Warum = T("Neue OBS-Versionen brauchen meist ein paar Wochen und ein oder zwei Bugfix-Versionen, bis sie im Stream "
              "zuverlässig laufen. Wir empfehlen eine Version erst, wenn die bekannten Abstürze behoben sind.",
              "New OBS versions mostly need a few weeks and one or two bugfix releases before they run reliably on "
              "stream. We recommend a version only once the known crashes are fixed.");
  // The empty log is deliberate: it asks for every plugin the rules hold back for this version,
  // installed or not, as a further argument about the version itself. The installed ones get their
  // own finding from freigabeBefund().
  auto namen = nichtFreigegeben(r, aktuell, "");
  if (!namen.empty())
    b.Warum += " " + fmt::sprintf(T("Für diese Plugins gibt es außerdem noch keine Fassung für OBS %s: %s.",
                                    "Also, these plugins have no version for OBS %s yet: %s."),
                                  aktuell, verbinde(namen));
  b.Loesung = fmt::sprintf(T("Lade OBS %s und installiere es über deine jetzige Version drüber.",
                             "Download OBS %s and install it over your current version."),
                           empfohlen);
  // Only the warning's first link is considered; if it is missing or not https, the general page
  // from the rules is used.
  b.Link = !w->Links.empty() && mitHttps(w->Links.front()) ? w->Links.front() : o.Seite;
  if (mitHttps(o.Download)) {
    b.Behebbar = true;
    b.Knopf = fmt::sprintf(T("Zurück auf %s", "Back to %s"), empfohlen);
    b.Aenderungen.push_back(Aenderung{.Art = "obs_zurueck", .Wert = o.Download});
    // Replaces the manual steps, as the fix takes over the backup and opening the download.
    // Running the installer is still left to the user, which the text therefore spells out.
    b.Loesung = fmt::sprintf(
        T("Der Fix schließt OBS, sichert deinen kompletten OBS-Ordner (%%APPDATA%%\\obs-studio) und öffnet dann den "
          "Download von OBS %s im Browser. Starte den Installer und installiere über deine jetzige Version drüber. Falls "
          "danach Szenen oder Einstellungen fehlen, holst du sie über die eben gemachte Sicherung unter „Sicherungen“ "
          "zurück.",
          "The fix closes OBS, backs up your entire OBS folder (%%APPDATA%%\\obs-studio) and then opens the download of "
          "OBS %s in your browser. Run the installer and install it over your current version. If scenes or settings "
          "are missing afterwards, restore them from the backup just made under “Backups”."),
        empfohlen);
  }
  return b;
}

}  // namespace

// A rule covers its own version and everything below it, cut at a dot: "31.1" applies to "31.1"
// and "31.1.3" but not to "31.10.0", where a plain prefix test would say yes. An empty rule
// applies to nothing. The size comparison comes first so that the character behind the prefix
// exists when it is read.
bool versionGilt(std::string_view regel, std::string_view aktuell) {
  if (regel.empty()) return false;
  return regel == aktuell || (aktuell.size() > regel.size() && aktuell.starts_with(regel) && aktuell[regel.size()] == '.');
}

std::vector<Befund> pruefeObsVersion(const RemoteRegeln& regeln, const std::string& aktuell) {
  std::string empfohlen = regeln.obsEmpfohlen();
  if (empfohlen.empty()) return {};
  if (versionKleiner(aktuell, empfohlen)) return {veraltet(regeln, aktuell, empfohlen)};
  // Reached only when the running version is not older, so "not newer either" means equal. Both
  // questions go through versionKleiner, which keeps the three cases free of gaps and overlaps.
  if (!versionKleiner(empfohlen, aktuell)) {
    Befund b;
    b.ID = "obs_version";
    b.Bereich = bPlugins();
    b.Stufe = "gut";
    b.AusLog = true;
    b.Titel = fmt::sprintf(T("OBS %s: die empfohlene Version", "OBS %s: the recommended version"), aktuell);
    b.Was = T("Du hast genau die OBS-Version, die wir gerade empfehlen.",
              "You have exactly the OBS version we currently recommend.");
    return {std::move(b)};
  }
  return {neuer(regeln, aktuell, empfohlen)};
}

// An empty log switches the search off and returns every name held back for this version; with a
// log, only plugins found in it remain.
std::vector<std::string> nichtFreigegeben(const RemoteRegeln& regeln, std::string_view aktuell, std::string_view log) {
  if (log.empty()) return nurNamen(nichtFrei(regeln, aktuell, nullptr));
  PluginSuche suche(log, alleMuster(regeln));
  return nurNamen(nichtFrei(regeln, aktuell, &suche));
}

// Unlike nichtFreigegeben(), an empty log does not switch the search off here: the finding claims
// the plugins are installed, so each needs a match.
std::vector<Befund> pruefePluginFreigabe(const RemoteRegeln& regeln, const std::string& aktuell, std::string_view log) {
  PluginSuche suche(log, alleMuster(regeln));
  return freigabeBefund(regeln, aktuell, nichtFrei(regeln, aktuell, &suche));
}

std::vector<Befund> pruefeVersionen(const Kontext& k) {
  if (!k.Remote || k.Log.empty()) return {};
  const RemoteRegeln& r = *k.Remote;
  // One search for both plugin checks below: the log is passed over once, and a pattern the
  // approval check has asked for is answered from the cache in the update check.
  PluginSuche suche(k.Log, alleMuster(r));
  std::vector<Befund> aus;
  const Version& v = k.logWerte().version;
  // Without a usable OBS version in the log, the checks that depend on it are left out, while
  // plugin updates can still be found.
  if (v.major > 0) {
    const std::string aktuell = versionText(v);
    for (auto& b : pruefeObsVersion(r, aktuell)) aus.push_back(std::move(b));
    for (auto& b : freigabeBefund(r, aktuell, nichtFrei(r, aktuell, &suche))) aus.push_back(std::move(b));
  }

  Befund b;
  for (const auto& p : r.Plugins) {
    const Treffer* t = suche.suche(p.LogMuster);
    // An update needs two known versions: the one captured from the log and the one in the rules.
    // With 1.4.0 in the rules, 1.3.0 gives an entry and 1.4.0 none. A pattern without a capture
    // group can therefore serve the approval check but never leads to an update.
    if (!t || !t->gefunden || !t->gruppe || p.Version.empty() || !versionKleiner(t->version, p.Version)) continue;
    b.Eintraege.push_back(Eintrag{.ID = p.Link,
                                  .Text = fmt::sprintf("%s: %s → %s", p.Name, t->version, p.Version),
                                  .Vorgewaehlt = true});
  }
  if (b.Eintraege.empty()) return aus;
  b.ID = "plugin_updates";
  b.Bereich = bPlugins();
  b.Stufe = "info";
  b.AusLog = true;
  b.Titel = mehrzahl(static_cast<long long>(b.Eintraege.size()), T("1 Plugin hat ein Update", "Update available for 1 plugin"),
                     T("%d Plugins haben ein Update", "Updates available for %d plugins"));
  b.Was = T("Für diese Plugins gibt es neuere Versionen:", "Newer versions are available for these plugins:");
  b.Warum = T("Alte Plugins sind der häufigste Grund für Abstürze nach einem OBS-Update.",
              "Outdated plugins are the most common reason for crashes after an OBS update.");
  b.Loesung = T("Der Fix lädt die neuen Versionen von GitHub und installiert sie; die alten Dateien werden vorher "
                "gesichert. Windows fragt einmal nach Adminrechten, weil Plugins im Programmordner von OBS liegen. Manche "
                "Plugins bringen einen eigenen Installer mit, den klickst du dann einfach durch.",
                "The fix downloads the new versions from GitHub and installs them, backing up the old files first. "
                "Windows asks once for administrator rights because plugins live in OBS's program folder. Some plugins "
                "bring their own installer, which you then simply click through.");
  b.Behebbar = true;
  b.Vorgewaehlt = true;
  // Carries no Wert, unlike the OBS fixes with their single link: here there can be several
  // plugins, and each one's link is the ID of its entry.
  b.Aenderungen.push_back(Aenderung{.Art = "plugins_aktualisieren"});
  aus.push_back(std::move(b));
  return aus;
}

}  // namespace quorva::analyse
