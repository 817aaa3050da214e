// OBS and plugin versions against the rules: which version finding comes,
// when the install and rollback fixes are offered, the plugin approvals and
// the plugin updates, in both languages.
#include "analyse/obsversion.h"

#include <gtest/gtest.h>

#include "analyse/kontext.h"
#include "basis/sprache.h"
#include "reparatur/obs_neu.h"

namespace quorva::analyse {
namespace {

// The version stands in the path and in the file name. The install fix is offered only for a link
// that carries the recommended version, while the rollback fix does without it.
const std::string installer =
    "https://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-Studio-31.1.1-Windows-x64-Installer.exe";

// The rules of a usual day: 31.1.1 recommended, 32.0.0 the newest.
RemoteRegeln regeln() {
  RemoteRegeln r;
  // Neuste equals Empfohlen here, which keeps the warning against OBS's own updater out of the
  // texts. Tests that want that warning set Neuste to 32.0.0 themselves.
  r.Obs = ObsRegeln{.Empfohlen = "31.1.1", .Neuste = "31.1.1", .Download = installer,
                    .Seite = "https://github.com/obsproject/obs-studio/releases/tag/31.1.1"};
  return r;
}

// Replaces the locker search for one test.
struct Sperrer {
  std::vector<std::string> namen;
  // Counts the searches, so a test can prove that findings without an install fix do not trigger
  // one.
  int aufrufe = 0;
  std::string ordner;
  // The default initialiser runs before the constructor body, so this holds the previous function
  // and not the replacement.
  decltype(reparatur::sperrerListe) alt = reparatur::sperrerListe;
  Sperrer() {
    // The lambda keeps a pointer to this object, and names set later in a test are seen by the
    // next call. The object must therefore stay where it is and outlive every check that may call
    // the function; a copy would leave the pointer on the first object.
    reparatur::sperrerListe = [this](const std::string& o) {
      ++aufrufe;
      ordner = o;
      return namen;
    };
  }
  // Runs also when a failed ASSERT leaves the test early, so the fake never reaches the next test.
  ~Sperrer() { reparatur::sperrerListe = alt; }
};

TEST(ObsVersion, VersionGilt) {
  struct Fall {
    std::string_view regel, aktuell;
    bool gilt;
  } faelle[] = {
      {"31", "31.0.2", true},      {"31.0", "31.0.2", true},   {"31.0.2", "31.0.2", true},
      {"31.0", "31.01.0", false},  {"31.1", "31.1.3", true},   {"31.1", "31.10.0", false},
      {"", "31.0.2", false},       {"31.0.2.1", "31.0.2", false}, {"3", "31.0.2", false},
      {"31.", "31.0.2", false},
  };
  // A rule applies when its dot-separated parts are the leading parts of the version, compared as
  // text. "31.1" covers 31.1.3 but not 31.10.0, "31.0" does not cover 31.01.0, and "3" does not
  // cover 31.0.2. An empty rule, a trailing dot or more parts than the version has make it apply
  // to nothing.
  for (const auto& f : faelle) EXPECT_EQ(versionGilt(f.regel, f.aktuell), f.gilt) << f.regel << " / " << f.aktuell;
}

TEST(ObsVersion, EmpfohlenAelterNeuerInstabil) {
  // Stays in place for the whole test, because the count at the end covers all the calls in
  // between.
  Sperrer s;
  RemoteRegeln r = regeln();
  // First case, version equal to the recommendation: a "gut" finding with nothing to fix.
  auto gut = pruefeObsVersion(r, "31.1.1");
  ASSERT_EQ(gut.size(), 1u);
  EXPECT_EQ(gut[0].ID, "obs_version");
  EXPECT_EQ(gut[0].Stufe, "gut");
  EXPECT_EQ(gut[0].Titel, "OBS 31.1.1: die empfohlene Version");
  EXPECT_EQ(gut[0].Was, "Du hast genau die OBS-Version, die wir gerade empfehlen.");
  EXPECT_FALSE(gut[0].Behebbar);
  EXPECT_TRUE(gut[0].AusLog);
  EXPECT_EQ(gut[0].Bereich, "Plugins");

  // Second case, below the recommendation: the ID stays "obs_version" and only the level changes
  // to "info". The fix is not preselected, so updating OBS remains the user's own decision.
  auto alt = pruefeObsVersion(r, "30.2.3");
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].ID, "obs_version");
  EXPECT_EQ(alt[0].Stufe, "info");
  EXPECT_EQ(alt[0].Titel, "OBS 30.2.3 ist nicht mehr aktuell (empfohlen: 31.1.1)");
  EXPECT_FALSE(alt[0].Vorgewaehlt);

  // Third case, above the recommendation with no warning in the rules: a separate ID, and a text
  // that gives no reason to act. It offers no rollback fix, only the release page as its link.
  auto neu = pruefeObsVersion(r, "32.0.0");
  ASSERT_EQ(neu.size(), 1u);
  EXPECT_EQ(neu[0].ID, "obs_ungeprueft");
  EXPECT_EQ(neu[0].Stufe, "info");
  EXPECT_EQ(neu[0].Titel, "OBS 32.0.0 ist neuer als unsere Empfehlung");
  EXPECT_EQ(neu[0].Was, "Wir empfehlen gerade OBS 31.1.1. Deine Version haben wir noch nicht geprüft, uns sind aber "
                        "auch keine größeren Probleme bekannt.");
  EXPECT_EQ(neu[0].Loesung, "Nichts zu tun. Falls OBS bei dir abstürzt oder hakt: zurück auf OBS 31.1.1.");
  EXPECT_EQ(neu[0].Link, r.Obs->Seite);
  EXPECT_FALSE(neu[0].Behebbar);

  // Fourth case: the rule "32" covers 32.0.0, so the same version that was just "obs_ungeprueft"
  // now becomes "obs_instabil" and gains a rollback fix.
  r.Obs->Warnung = {{.Version = "32", .Text = "Abstürze mit NVENC", .TextEn = "", .Links = {}}};
  auto instabil = pruefeObsVersion(r, "32.0.0");
  ASSERT_EQ(instabil.size(), 1u);
  EXPECT_EQ(instabil[0].ID, "obs_instabil");
  EXPECT_EQ(instabil[0].Stufe, "gelb");
  EXPECT_EQ(instabil[0].Titel, "OBS 32.0.0 ist noch nicht stabil");
  EXPECT_EQ(instabil[0].Was, "Diese OBS-Version ist noch nicht stabil: Abstürze mit NVENC. Empfehlung: zurück auf 31.1.1.");
  EXPECT_TRUE(instabil[0].Behebbar);
  EXPECT_FALSE(instabil[0].Vorgewaehlt);
  EXPECT_EQ(instabil[0].Knopf, "Zurück auf 31.1.1");
  ASSERT_EQ(instabil[0].Aenderungen.size(), 1u);
  EXPECT_EQ(instabil[0].Aenderungen[0].Art, "obs_zurueck");
  // The change carries the installer link itself, so the fix works from this value and needs no
  // second look at the rules.
  EXPECT_EQ(instabil[0].Aenderungen[0].Wert, installer);
  EXPECT_NE(instabil[0].Loesung.find("„Sicherungen“"), std::string::npos) << instabil[0].Loesung;
  EXPECT_EQ(instabil[0].Link, r.Obs->Seite);

  // English: the warning's English text falls back to the German one.
  setzeSpracheWert("en");
  // The texts are fixed when a finding is built, so it has to be built again after the language
  // switch.
  instabil = pruefeObsVersion(r, "32.0.0");
  EXPECT_EQ(instabil[0].Was, "This OBS version is not stable yet: Abstürze mit NVENC. Recommendation: go back to 31.1.1.");
  EXPECT_EQ(instabil[0].Knopf, "Back to 31.1.1");
  EXPECT_NE(instabil[0].Loesung.find("“Backups”"), std::string::npos) << instabil[0].Loesung;
  // With an English text present the fallback to the German one ends. Only the inserted reason
  // changes, the sentence around it stays the same.
  r.Obs->Warnung[0].TextEn = "Crashes with NVENC";
  EXPECT_EQ(pruefeObsVersion(r, "32.0.0")[0].Was,
            "This OBS version is not stable yet: Crashes with NVENC. Recommendation: go back to 31.1.1.");
  // Only the outdated finding, for its install fix, asked who holds OBS files.
  EXPECT_EQ(s.aufrufe, 1);
}

TEST(ObsVersion, OhneRegelnOderEmpfehlungKeinBefund) {
  // The default rules hold no OBS block at all. That must give an empty result, not an access to a
  // missing value.
  RemoteRegeln r;
  EXPECT_TRUE(pruefeObsVersion(r, "30.0.0").empty());
  // A newest version and an installer link do not replace the recommendation. Without something to
  // compare with there is no finding, even though 30.0.0 is below 31.0.0.
  r.Obs = ObsRegeln{.Empfohlen = "", .Neuste = "31.0.0", .Download = installer};
  EXPECT_TRUE(pruefeObsVersion(r, "30.0.0").empty());
  // The older top-level value stands in when the block names none.
  r.ObsVersion = "30.0.0";
  // The block's empty recommendation now falls back to 30.0.0, which equals the running version
  // and therefore counts as good.
  EXPECT_EQ(pruefeObsVersion(r, "30.0.0")[0].Stufe, "gut");
  Kontext k;
  // This log line does hold a version, so the empty result that follows comes from the missing
  // rules alone.
  k.Log = "10:00:00.000: OBS 30.0.0 (64-bit, windows)\n";
  EXPECT_TRUE(pruefeVersionen(k).empty());  // no rules
  k.Remote = std::make_shared<RemoteRegeln>(r);
  // The rules are set now and the log is emptied instead, so each of the two preconditions is
  // tested with the other one met.
  k.Log.clear();
  EXPECT_TRUE(pruefeVersionen(k).empty());  // an empty log
}

TEST(ObsVersion, InstallFixNurMitPassendemLink) {
  Sperrer s;
  // These names must come back in this order, joined by a comma, in the sentence about programs
  // that hold OBS files.
  s.namen = {"Discord", "Google Chrome"};
  RemoteRegeln r = regeln();
  auto b = pruefeObsVersion(r, "30.2.3")[0];
  EXPECT_TRUE(b.Behebbar);
  EXPECT_EQ(b.Knopf, "Auf OBS 31.1.1 aktualisieren");
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "obs_installieren");
  EXPECT_EQ(b.Aenderungen[0].Wert, installer);
  // Closing and backing up are announced before the download, so the user reads what happens to
  // the OBS folder before starting the fix.
  EXPECT_TRUE(b.Loesung.starts_with("Der Fix schließt OBS, sichert deinen kompletten OBS-Ordner (%APPDATA%\\obs-studio), "
                                    "lädt OBS 31.1.1 herunter"))
      << b.Loesung;
  // The list of programs ends the text here, because no updater warning follows it. Further below
  // the warning takes the last place.
  EXPECT_TRUE(b.Loesung.ends_with(" Gerade betroffen: Discord, Google Chrome.")) << b.Loesung;
  // Neuste equals the recommended version: no warning against OBS's updater, no direct link.
  EXPECT_EQ(b.Loesung.find("Nach Updates suchen"), std::string::npos);
  EXPECT_EQ(b.Link, "https://obsproject.com/de/download");
  // One finding was built, so there was one search. The names come from that search and not from a
  // second one.
  EXPECT_EQ(s.aufrufe, 1);

  // A newer, not yet recommended version: the direct link and the warning last.
  s.namen.clear();
  r.Obs->Neuste = "32.0.0";
  b = pruefeObsVersion(r, "30.2.3")[0];
  EXPECT_EQ(b.Link, installer);
  EXPECT_EQ(b.Loesung.find("Gerade betroffen"), std::string::npos);
  // The warning appears because Neuste, 32.0.0, now differs from the recommended 31.1.1: OBS's own
  // updater would fetch the newer one.
  EXPECT_TRUE(b.Loesung.ends_with(" Bitte nicht „Hilfe → Nach Updates suchen“ benutzen: das holt OBS 32.0.0, die wir "
                                  "noch nicht empfehlen."))
      << b.Loesung;

  // Links the fix would refuse are not offered, so OBS is never closed for nothing.
  for (std::string link : {std::string("http://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-31.1.1.exe"),
                           std::string("https://github.com/someone/obs-studio/releases/download/31.1.1/OBS-31.1.1.exe"),
                           std::string("https://github.com/obsproject/x/../../someone/OBS-31.1.1.exe"),
                           std::string("https://github.com/obsproject/OBS-31.1.1.exe?x=.exe"),
                           std::string("https://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-31.1.1.zip"),
                           std::string("https://github.com/obsproject/obs-studio/releases/download/latest/OBS.exe")}) {
    // Each link breaks one rule: plain http, another owner than obsproject, a path that climbs out
    // of the owner's folder with "..", a query that merely ends in ".exe", a .zip file, and a link
    // without the text 31.1.1.
    r.Obs->Download = link;
    b = pruefeObsVersion(r, "30.2.3")[0];
    EXPECT_FALSE(b.Behebbar) << link;
    // The change has to be missing as well, not only the flag, so that nothing is left for a fix
    // to carry out.
    EXPECT_TRUE(b.Aenderungen.empty()) << link;
  }
  // Not https: no installer link at all, so the download page stays the link.
  r.Obs->Download = "http://github.com/obsproject/obs-studio/releases/download/31.1.1/OBS-31.1.1.exe";
  EXPECT_EQ(pruefeObsVersion(r, "30.2.3")[0].Link, "https://obsproject.com/de/download");
  // The unstable finding for 32.0.0 meets the same http link: the rollback is refused too, so the
  // https rule holds for both fixes.
  r.Obs->Warnung = {{.Version = "32.0", .Text = "x", .TextEn = "", .Links = {}}};
  EXPECT_FALSE(pruefeObsVersion(r, "32.0.0")[0].Behebbar);
  // Without the version text the rollback still takes the link.
  r.Obs->Download = "https://github.com/obsproject/obs-studio/releases/download/latest/OBS.exe";
  // The rollback differs from the update in one point: it accepts a link that does not name the
  // version. So the "latest" link refused above is offered here.
  b = pruefeObsVersion(r, "32.0.0")[0];
  EXPECT_TRUE(b.Behebbar);
  EXPECT_EQ(b.Aenderungen[0].Wert, r.Obs->Download);
  // The same link in the same rules, but an update from 30.2.3: refused, because the text 31.1.1
  // is missing from it.
  EXPECT_FALSE(pruefeObsVersion(r, "30.2.3")[0].Behebbar);

  setzeSpracheWert("en");
  r.Obs->Download = installer;
  // Neuste is still 32.0.0 from above, so both additions appear. The expected text fixes their
  // order: first the programs, then the updater warning.
  s.namen = {"Razer Synapse"};
  b = pruefeObsVersion(r, "30.2.3")[0];
  EXPECT_EQ(b.Titel, "OBS 30.2.3 is out of date (recommended: 31.1.1)");
  EXPECT_EQ(b.Knopf, "Update to OBS 31.1.1");
  EXPECT_NE(b.Loesung.find(" Right now: Razer Synapse. Please do not use “Help → Check For Updates”: that installs OBS "
                           "32.0.0, which we do not recommend yet."),
            std::string::npos)
      << b.Loesung;
}

TEST(ObsVersion, OhneInstallerLinkDieDownloadSeite) {
  RemoteRegeln r = regeln();
  r.Obs->Download.clear();
  // Two things are checked at once: an empty download link takes away the fix, but not the warning
  // against OBS's own updater.
  r.Obs->Neuste = "32.0.0";
  auto b = pruefeObsVersion(r, "30.2.3")[0];
  EXPECT_FALSE(b.Behebbar);
  // The download page depends on the language; the German one has its own path. Both are checked,
  // since the page is the only link left here.
  EXPECT_EQ(b.Link, "https://obsproject.com/de/download");
  EXPECT_NE(b.Loesung.find("„Hilfe → Nach Updates suchen“"), std::string::npos) << b.Loesung;
  setzeSpracheWert("en");
  b = pruefeObsVersion(r, "30.2.3")[0];
  EXPECT_EQ(b.Link, "https://obsproject.com/download");
  EXPECT_NE(b.Loesung.find("“Help → Check For Updates”"), std::string::npos) << b.Loesung;
}

TEST(ObsVersion, WarnungsLinkNurWennDerErsteHttpsIst) {
  RemoteRegeln r = regeln();
  // The first row must be passed over, since "31.0" does not cover 32.0.0. In the second only the
  // first link is looked at: it is http, so the release page is used although an https link
  // follows.
  r.Obs->Warnung = {{.Version = "31.0", .Text = "nein", .TextEn = "", .Links = {"https://a.example/1"}},
                    {.Version = "32", .Text = "x", .TextEn = "", .Links = {"http://b.example", "https://b.example"}}};
  EXPECT_EQ(pruefeObsVersion(r, "32.0.0")[0].Link, r.Obs->Seite);
  r.Obs->Warnung[1].Links = {"https://b.example/2"};
  EXPECT_EQ(pruefeObsVersion(r, "32.0.0")[0].Link, "https://b.example/2");
  // The first applying warning counts; "31.0" does not apply to 32.0.0.
  r.Obs->Warnung.insert(r.Obs->Warnung.begin(), {.Version = "32.0.0", .Text = "erste", .TextEn = "", .Links = {}});
  auto b = pruefeObsVersion(r, "32.0.0")[0];
  // The row "32" with its valid link still stands further back. The finding takes both text and
  // link from the first applying row, so it falls back to the release page and does not borrow the
  // later link.
  EXPECT_NE(b.Was.find("erste"), std::string::npos);
  EXPECT_EQ(b.Link, r.Obs->Seite);
}

TEST(ObsVersion, InstabilNenntNichtFreigegebenePlugins) {
  RemoteRegeln r = regeln();
  r.Obs->Warnung = {{.Version = "32", .Text = "x", .TextEn = "", .Links = {}}};
  // Move has two rows that both cover 32.0.0 and must be named once. "Alt" is written for 31 and
  // must not appear.
  r.Obs->Plugins = {{.Name = "Move", .Obs = "32", .Ab = "", .Text = "", .TextEn = ""},
                    {.Name = "StreamFX", .Obs = "32.0", .Ab = "1.0", .Text = "", .TextEn = ""},
                    {.Name = "Move", .Obs = "32.0.0", .Ab = "3", .Text = "", .TextEn = ""},
                    {.Name = "Alt", .Obs = "31", .Ab = "", .Text = "", .TextEn = ""}};
  auto b = pruefeObsVersion(r, "32.0.0")[0];
  // The unstable finding lists plugins by the rules alone: StreamFX is named although nothing
  // shows that it is installed.
  EXPECT_TRUE(b.Warum.ends_with(" Für diese Plugins gibt es außerdem noch keine Fassung für OBS 32.0.0: Move, StreamFX."))
      << b.Warum;
  // An empty log means that installation is not checked, so each applying row contributes its
  // name, without repeats and in rule order.
  EXPECT_EQ(nichtFreigegeben(r, "32.0.0", ""), (std::vector<std::string>{"Move", "StreamFX"}));
}

// Log lines as OBS 31 writes them for three plugins.
const std::string pluginLog =
    "10:00:00.000: OBS 31.1.1 (64-bit, windows)\n"
    "10:00:00.100: [Move] version 1.9 loaded\n"
    "10:00:00.200: [StreamFX] version 2.0 loaded\n"
    "10:00:00.300: [Advanced Scene Switcher] version 1.2.3 loaded\n";

RemoteRegeln freigabeRegeln() {
  RemoteRegeln r = regeln();
  // The order matters, because later tests address these entries by index. Schalter's pattern has
  // no capture group, Fehlt's matches nothing in pluginLog, and Kaputt's leaves a group open and
  // so is no valid expression. The links vary as well: https, ftp and empty.
  r.Plugins = {{.Name = "Move", .LogMuster = R"(\[Move\] version ([\d.]+))", .Version = "", .Link = "https://github.com/exeldro/obs-move-transition/releases"},
               {.Name = "StreamFX", .LogMuster = R"(\[StreamFX\] version ([\d.]+))", .Version = "", .Link = "ftp://x"},
               {.Name = "Schalter", .LogMuster = R"(\[Advanced Scene Switcher\] version)", .Version = "", .Link = ""},
               {.Name = "Fehlt", .LogMuster = R"(\[Fehlt\] version ([\d.]+))", .Version = "", .Link = ""},
               {.Name = "Kaputt", .LogMuster = R"(\[Kaputt( version)", .Version = "", .Link = ""}};
  return r;
}

TEST(PluginFreigabe, AbVersionUndInstalliert) {
  RemoteRegeln r = freigabeRegeln();
  using F = PluginFreigabe;
  r.Obs->Plugins = {F{.Name = "Move", .Obs = "31.1", .Ab = "2.0", .Text = "Move-Text", .TextEn = "Move text"},
                    F{.Name = "StreamFX", .Obs = "31", .Ab = "2.0", .Text = "", .TextEn = ""},
                    F{.Name = "Schalter", .Obs = "31.1.1", .Ab = "9.9", .Text = "", .TextEn = ""},
                    F{.Name = "Fehlt", .Obs = "31", .Ab = "", .Text = "", .TextEn = ""},
                    F{.Name = "Kaputt", .Obs = "31", .Ab = "", .Text = "", .TextEn = ""},
                    F{.Name = "Unbekannt", .Obs = "31", .Ab = "", .Text = "", .TextEn = ""}};
  // Move 1.9 < 2.0: listed; StreamFX 2.0: not; Schalter without a capture
  // group: listed whatever its version; Fehlt is not installed; Kaputt's
  // pattern does not compile; Unbekannt has no pattern.
  EXPECT_EQ(nichtFreigegeben(r, "31.1.1", pluginLog), (std::vector<std::string>{"Move", "Schalter"}));
  // Findings and name list must agree: the same two plugins, in rule order.
  auto bs = pruefePluginFreigabe(r, "31.1.1", pluginLog);
  ASSERT_EQ(bs.size(), 1u);
  const Befund& b = bs[0];
  EXPECT_EQ(b.ID, "plugins_obs_freigabe");
  EXPECT_EQ(b.Stufe, "gelb");
  EXPECT_EQ(b.Titel, "2 Plugins sind für OBS 31.1.1 noch nicht freigegeben");
  EXPECT_FALSE(b.Behebbar);
  EXPECT_TRUE(b.Aenderungen.empty());
  ASSERT_EQ(b.Eintraege.size(), 2u);
  // An entry takes the plugin's link as its ID. Schalter has none, so its ID is built from
  // "plugin::" and the name.
  EXPECT_EQ(b.Eintraege[0].ID, "https://github.com/exeldro/obs-move-transition/releases");
  // The entry quotes the row's own rule, 31.1, while the title above names the running version
  // 31.1.1.
  EXPECT_EQ(b.Eintraege[0].Text, "Move: für OBS 31.1 erst ab Version 2.0");
  EXPECT_EQ(b.Eintraege[0].Hinweis, "Move-Text");
  EXPECT_FALSE(b.Eintraege[0].Vorgewaehlt);
  EXPECT_EQ(b.Eintraege[1].ID, "plugin::Schalter");
  EXPECT_EQ(b.Eintraege[1].Text, "Schalter: für OBS 31.1.1 erst ab Version 9.9");
  // Current equals recommended: the general advice.
  EXPECT_EQ(b.Loesung, "Warte mit diesem Plugin auf eine neue Version oder bleib so lange bei einer OBS-Version, für "
                       "die es gebaut ist.");

  setzeSpracheWert("en");
  // Leaves only the row for Move, which checks the singular title. With an empty Ab no version is
  // good enough, so the text says that none exists yet instead of naming a minimum.
  r.Obs->Plugins.resize(1);
  r.Obs->Plugins[0].Ab.clear();
  // Running and recommended version now differ, so the advice can name a version to stay on.
  // Before, both were 31.1.1 and only the general sentence made sense.
  r.Obs->Empfohlen = "31.0.0";
  bs = pruefePluginFreigabe(r, "31.1.1", pluginLog);
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Titel, "1 plugin is not cleared for OBS 31.1.1 yet");
  EXPECT_EQ(bs[0].Eintraege[0].Text, "Move: no version for OBS 31.1 yet");
  EXPECT_EQ(bs[0].Eintraege[0].Hinweis, "Move text");
  EXPECT_EQ(bs[0].Loesung, "Stay on OBS 31.0.0 until then. As soon as matching versions exist, this note disappears by itself.");
  r.Obs->Plugins[0].TextEn.clear();
  EXPECT_EQ(pruefePluginFreigabe(r, "31.1.1", pluginLog)[0].Eintraege[0].Hinweis, "Move-Text");
  // Not applying to this version: nothing.
  r.Obs->Plugins[0].Obs = "31.10";
  EXPECT_TRUE(pruefePluginFreigabe(r, "31.1.1", pluginLog).empty());
}

TEST(PluginFreigabe, EinNameEinmalAusDerZeileDieIhnNennt) {
  RemoteRegeln r = freigabeRegeln();
  using F = PluginFreigabe;
  // The first applying row does not list Move (1.9 is not below 1.5); the
  // second does, and its entry is built from that row.
  r.Obs->Plugins = {F{.Name = "Move", .Obs = "31", .Ab = "1.5", .Text = "erste", .TextEn = ""},
                    F{.Name = "Move", .Obs = "31.1", .Ab = "3.0", .Text = "zweite", .TextEn = ""},
                    F{.Name = "Move", .Obs = "31.1.1", .Ab = "", .Text = "dritte", .TextEn = ""}};
  EXPECT_EQ(nichtFreigegeben(r, "31.1.1", pluginLog), (std::vector<std::string>{"Move"}));
  auto bs = pruefePluginFreigabe(r, "31.1.1", pluginLog);
  ASSERT_EQ(bs.size(), 1u);
  ASSERT_EQ(bs[0].Eintraege.size(), 1u);
  EXPECT_EQ(bs[0].Titel, "1 Plugin ist für OBS 31.1.1 noch nicht freigegeben");
  EXPECT_EQ(bs[0].Eintraege[0].Text, "Move: für OBS 31.1 erst ab Version 3.0");
  EXPECT_EQ(bs[0].Eintraege[0].Hinweis, "zweite");
  // The last plugin entry of a name gives the pattern and the link.
  r.Plugins.push_back({.Name = "Move", .LogMuster = R"(\[Move\] version (9))", .Version = "", .Link = "https://x.example/move"});
  // The log says "version 1.9", so a pattern that wants a 9 right after the blank finds nothing.
  // Move then counts as not installed, although the earlier entry's pattern would still match.
  EXPECT_TRUE(nichtFreigegeben(r, "31.1.1", pluginLog).empty());
  r.Plugins.back().LogMuster = R"(\[Move\] version ([\d.]+))";
  EXPECT_EQ(pruefePluginFreigabe(r, "31.1.1", pluginLog)[0].Eintraege[0].ID, "https://x.example/move");
}

TEST(PluginUpdates, NurNiedrigereGefangeneVersionen) {
  RemoteRegeln r = freigabeRegeln();
  r.Plugins[0].Version = "2.1";  // Move 1.9 → 2.1
  r.Plugins[1].Version = "2.0";  // StreamFX 2.0: equal, no update
  r.Plugins[2].Version = "9.0";  // Schalter: no capture group, no entry
  r.Plugins[3].Version = "5";    // Fehlt: not in the log
  r.Plugins[4].Version = "5";    // Kaputt: does not compile
  // Compared by number, part by part: 1.2.3 is below 1.10 because 2 is below 10, where a text
  // comparison would say the opposite. The leading "v" does not disturb the comparison and stays
  // in the displayed text.
  r.Plugins.push_back({.Name = "Gruppe", .LogMuster = R"(\[Advanced Scene Switcher\] version ([\d.]+))", .Version = "v1.10",
                       .Link = "https://github.com/WarmUpTill/SceneSwitcher"});
  Kontext k;
  k.Remote = std::make_shared<RemoteRegeln>(r);
  k.Log = pluginLog;
  auto bs = pruefeVersionen(k);
  // The version is the recommended one and the OBS block has no approval rows, so between the two
  // findings nothing else may appear.
  ASSERT_EQ(bs.size(), 2u);
  EXPECT_EQ(bs[0].ID, "obs_version");
  const Befund& b = bs[1];
  EXPECT_EQ(b.ID, "plugin_updates");
  EXPECT_EQ(b.Stufe, "info");
  EXPECT_EQ(b.Titel, "2 Plugins haben ein Update");
  EXPECT_TRUE(b.Behebbar);
  EXPECT_TRUE(b.Vorgewaehlt);
  EXPECT_TRUE(b.AusLog);
  // One change serves the whole finding. Which plugins it covers is decided by the selected
  // entries, whose IDs are the links.
  ASSERT_EQ(b.Aenderungen.size(), 1u);
  EXPECT_EQ(b.Aenderungen[0].Art, "plugins_aktualisieren");
  ASSERT_EQ(b.Eintraege.size(), 2u);
  EXPECT_EQ(b.Eintraege[0].ID, r.Plugins[0].Link);
  EXPECT_EQ(b.Eintraege[0].Text, "Move: 1.9 → 2.1");
  EXPECT_TRUE(b.Eintraege[0].Vorgewaehlt);
  EXPECT_TRUE(b.Eintraege[0].Hinweis.empty());
  EXPECT_EQ(b.Eintraege[1].Text, "Gruppe: 1.2.3 → v1.10");

  // A log without an OBS version still gives the updates, in English too.
  setzeSpracheWert("en");
  // Removes "Gruppe" again, so Move alone is left and the singular title is checked.
  r.Plugins.pop_back();
  k.Remote = std::make_shared<RemoteRegeln>(r);
  // Cuts off the first line, the one with the OBS version, and keeps the three plugin lines.
  k.Log = pluginLog.substr(pluginLog.find('\n') + 1);
  // Dropped together with the old log, so that nothing taken from the earlier text, with its OBS
  // line, can answer for the new one.
  k.werte.reset();
  bs = pruefeVersionen(k);
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].Titel, "Update available for 1 plugin");
  EXPECT_EQ(bs[0].Was, "Newer versions are available for these plugins:");
}

TEST(PluginUpdates, VieleMusterInEinemGrossenLog) {
  // Patterns found and not found, and one the log holds only at its very
  // end: the one pass over the whole log and the first-match search agree.
  RemoteRegeln r;
  // The rules have no OBS block, so this version line produces no finding and the updates stand
  // alone.
  std::string log = "10:00:00.000: OBS 31.0.0 (64-bit, windows)\n";
  for (int i = 0; i < 40; ++i) {
    // The brackets are part of the pattern, so p1 cannot match the line of p10. The blank at the
    // end makes the version end where the log's number ends.
    r.Plugins.push_back({.Name = "p" + std::to_string(i), .LogMuster = "\\[p" + std::to_string(i) + "\\] v([\\d.]+) ",
                         .Version = "2.0", .Link = "https://github.com/o/p" + std::to_string(i)});
    // Every third number from 0 to 39 gives 14 installed plugins. Their versions run from 1.0 to
    // 1.39, all below 2.0, and the other 26 patterns have to find nothing.
    if (i % 3 == 0) log += "10:00:00.100: [p" + std::to_string(i) + "] v1." + std::to_string(i) + " loaded\n";
  }
  // Puts a long stretch without matches before the last line, so a search that stops early would
  // miss p40.
  for (int i = 0; i < 20000; ++i) log += "10:00:01.000: a line that names no plugin at all\n";
  log += "10:00:02.000: [p40] v0.1 loaded\n";
  r.Plugins.push_back({.Name = "p40", .LogMuster = R"(\[p40\] v([\d.]+))", .Version = "0.2", .Link = "https://github.com/o/p40"});
  Kontext k;
  k.Remote = std::make_shared<RemoteRegeln>(r);
  k.Log = log;
  auto bs = pruefeVersionen(k);
  ASSERT_EQ(bs.size(), 1u);
  // The 14 plugins of the loop plus p40. The entries keep the order of the rules, so p39 stands at
  // index 13 and p40 at 14.
  ASSERT_EQ(bs[0].Eintraege.size(), 15u);
  EXPECT_EQ(bs[0].Eintraege[0].Text, "p0: 1.0 → 2.0");
  EXPECT_EQ(bs[0].Eintraege[13].Text, "p39: 1.39 → 2.0");
  EXPECT_EQ(bs[0].Eintraege[14].Text, "p40: 0.1 → 0.2");
}

}  // namespace
}  // namespace quorva::analyse
