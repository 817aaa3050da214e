// Interfering programs: the finding from the PC facts and the rules, and the
// executor with its process ending and autostart scripts replaced by
// recorders (the real ones run in stoerer_linux_test.cpp and under wine).
#include "windows/stoerer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "analyse/pruefungen_karten.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "hilfe/umgebung.h"

namespace quorva::windows {
namespace {

namespace fs = std::filesystem;

// The drive notation is part of the entry ids. UngueltigeIdsGebenKeineZeile shows that neither the
// HKEY_CURRENT_USER spelling nor lower case is accepted in its place.
const std::string hkcu = "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string hklm = "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string wow = "HKLM:\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// System is filled even when both lists are empty. That keeps "facts read, nothing running" apart
// from a bare Kontext without any facts, which EintraegeUndTitel tests separately.
analyse::Kontext kontext(std::vector<std::string> prozesse, std::vector<autostartEintrag> autostart = {}) {
  analyse::Kontext k;
  k.System = SystemInfo{};
  k.System->Prozesse = std::move(prozesse);
  k.System->Autostart = std::move(autostart);
  return k;
}

std::vector<std::string> ids(const analyse::Befund& b) {
  std::vector<std::string> aus;
  for (const auto& e : b.Eintraege) aus.push_back(e.ID);
  return aus;
}

TEST(Stoerer, EintraegeUndTitel) {
  // Empty ids mean that no finding is expected at all; the titles are then not looked at.
  struct Fall {
    std::vector<std::string> prozesse;
    std::vector<autostartEintrag> autostart;
    std::vector<std::string> ids;
    std::string titelDe, titelEn;
  } faelle[] = {
      // Two programs, one with two autostart values; the value outside the Run keys is not offered.
      {{"obs64", "overwolf", "RTSS"},
       {{hkcu, "Overwolf", "\"C:\\Program Files (x86)\\Overwolf\\OverwolfLauncher.exe\" -autostart"},
        {wow, "RTSS Start", "C:\\RivaTuner\\RTSS.exe /s"},
        {hklm, "OW Helper", "C:\\ow\\OverwolfBrowser.exe"},
        {"HKCU:\\Software\\Anders", "Overwolf", "Overwolf.exe"},
        {hkcu, "Discord", "Update.exe --processStart Discord.exe"}},
       {"beenden::RivaTuner / MSI Afterburner", "autostart::" + wow + "::RTSS Start", "beenden::Overwolf",
        "autostart::" + hkcu + "::Overwolf", "autostart::" + hklm + "::OW Helper"},
       "2 Programme können OBS stören", "2 programs may interfere with OBS"},
      // Both process names run: one close entry.
      {{"wallpaper64", "WALLPAPER32"}, {}, {"beenden::Wallpaper Engine"}, "1 Programm kann OBS stören",
       "1 program may interfere with OBS"},
      // Not running: nothing for its autostart value either.
      {{"obs64"}, {{hkcu, "Medal", "Medal.exe"}}, {}, "", ""},
      {{}, {{hkcu, "Medal", "Medal.exe"}}, {}, "", ""},
  };
  // In the first case RTSS is listed last among the processes, yet its entries come first: the
  // order is that of the built-in list. Each close entry is followed by the autostart values of
  // the same program. The title counts programs, so five entries still give "2 Programme".
  for (const auto& f : faelle) {
    for (const char* sprache : {"de", "en"}) {
      setzeSpracheWert(sprache);
      auto b = pruefeStoerer(kontext(f.prozesse, f.autostart));
      // Without a hit the result itself must be empty, not a finding with no entries.
      if (f.ids.empty()) {
        EXPECT_TRUE(b.empty());
        continue;
      }
      ASSERT_EQ(b.size(), 1u);
      EXPECT_EQ(ids(b[0]), f.ids);
      // The std::string makes this a comparison of the text; two const char* would be compared by
      // address.
      EXPECT_EQ(b[0].Titel, sprache == std::string("de") ? f.titelDe : f.titelEn);
      EXPECT_EQ(b[0].ID, "stoerer");
      EXPECT_EQ(b[0].Stufe, "gelb");
      EXPECT_TRUE(b[0].Behebbar && b[0].Vorgewaehlt);
      ASSERT_EQ(b[0].Aenderungen.size(), 1u);
      EXPECT_EQ(b[0].Aenderungen[0].Art, "stoerer");
    }
  }
  // No PC facts at all: the check must cope with the unset System and report nothing.
  EXPECT_TRUE(pruefeStoerer(analyse::Kontext{}).empty());
  // The chosen language outlives the test, so it goes back to German for whichever test runs next.
  setzeSpracheWert("de");
}

TEST(Stoerer, TexteDerEintraegeInBeidenSprachen) {
  // One running program with one matching autostart value gives exactly the two entries compared
  // below: index 0 closes, index 1 removes the value.
  auto k = kontext({"Overwolf"}, {{hkcu, "Overwolf", "OverwolfLauncher.exe"}});
  setzeSpracheWert("de");
  auto de = pruefeStoerer(k).at(0);
  EXPECT_EQ(de.Bereich, "Bild & Leistung");
  EXPECT_EQ(de.Was, "Diese Programme laufen gerade und sind bekannt dafür, sich mit OBS in die Quere zu kommen:");
  EXPECT_EQ(de.Eintraege[0].Text, "Overwolf jetzt beenden");
  EXPECT_TRUE(de.Eintraege[0].Vorgewaehlt);
  // Index 1 is Overwolf, a position EingebauteListe pins. The hint is reason, one space, tip.
  EXPECT_EQ(de.Eintraege[0].Hinweis,
            sprachText(eingebauteStoerer()[1].Warum) + " " + sprachText(eingebauteStoerer()[1].Tipp));
  EXPECT_EQ(de.Eintraege[1].Text, "Overwolf nicht mehr mit Windows starten (Autostart „Overwolf“)");
  EXPECT_EQ(de.Eintraege[1].Hinweis,
            "Der Eintrag wird vorher als .reg-Datei in den Sicherungen abgelegt. Doppelklick darauf stellt ihn wieder "
            "her.");
  // Closing is ticked in advance, removing an autostart value is not, although the finding as a
  // whole is preselected.
  EXPECT_FALSE(de.Eintraege[1].Vorgewaehlt);
  // The solution text quotes the two actions by name, so a renamed action has to be changed there
  // as well.
  EXPECT_NE(de.Loesung.find("„Jetzt beenden“"), std::string::npos);
  EXPECT_NE(de.Loesung.find("„Nicht mehr mit Windows starten“"), std::string::npos);
  setzeSpracheWert("en");
  auto en = pruefeStoerer(k).at(0);
  EXPECT_EQ(en.Bereich, "Video & performance");
  EXPECT_EQ(en.Was, "These programs are running right now and are known to get in OBS's way:");
  EXPECT_EQ(en.Eintraege[0].Text, "Close Overwolf now");
  // Reads the English texts straight from the maps, so a silent fall back to German would show up
  // here.
  EXPECT_EQ(en.Eintraege[0].Hinweis, eingebauteStoerer()[1].Warum.at("en") + " " + eingebauteStoerer()[1].Tipp.at("en"));
  EXPECT_EQ(en.Eintraege[1].Text, "Stop Overwolf from starting with Windows (startup entry “Overwolf”)");
  EXPECT_EQ(en.Eintraege[1].Hinweis, "The entry is saved as a .reg file in the backups first. Double-click it to restore.");
  EXPECT_NE(en.Loesung.find("“Close now”"), std::string::npos);
  EXPECT_NE(en.Loesung.find("“Stop from starting with Windows”"), std::string::npos);
  setzeSpracheWert("de");
}

// The order is part of the contract: findings and result lines follow it, and other tests reach
// entries by index.
TEST(Stoerer, EingebauteListe) {
  const auto& l = eingebauteStoerer();
  std::vector<std::string> namen;
  for (const auto& s : l) {
    namen.push_back(s.Name);
    for (const char* sprache : {"de", "en"}) {
      // at() throws when a language is missing, so a program without one of the two texts fails
      // here as well as one with an empty text.
      EXPECT_FALSE(s.Warum.at(sprache).empty()) << s.Name;
      EXPECT_FALSE(s.Tipp.at(sprache).empty()) << s.Name;
    }
  }
  EXPECT_EQ(namen, (std::vector<std::string>{"RivaTuner / MSI Afterburner", "Overwolf",
                                             "Medal / Outplayed / Insights Capture", "Nahimic / Sonic Studio",
                                             "Wallpaper Engine", "Razer Cortex", "Streamlabs Desktop / XSplit"}));
  EXPECT_EQ(l[2].Prozesse, (std::vector<std::string>{"Medal", "Outplayed", "Insights Capture"}));
  EXPECT_EQ(l[6].Prozesse,
            (std::vector<std::string>{"Streamlabs OBS", "Streamlabs Desktop", "XSplit.Core", "XSplit.Gamecaster"}));
}

TEST(Stoerer, RegelnFuegenHinzuOhneMusterNamen) {
  // Three rule programs: one without texts, one with nothing but unusable names, one with English
  // texts only.
  analyse::RemoteRegeln r;
  r.Stoerer = {{"Ohne Texte", {"leise"}, {}, {}},
               // Names that would end OBS, this program or everything: never used.
               {"Gefahr", {"*", "", "obs64.exe", "OBS64.EXE", "a?", "C:\\x\\obs64", "x/y", "obs*"}, {}, {}},
               {"Englisch", {"engl"}, {{"en", "why"}}, {{"en", "tip"}}}};
  auto regeln = std::make_shared<const analyse::RemoteRegeln>(r);
  auto liste = stoererListe(regeln.get());
  // Seven built-in programs plus three from the rules. The rules come last, so "Gefahr" sits at
  // index 8; it stays in the list but keeps no process name and can therefore match nothing.
  ASSERT_EQ(liste.size(), 10u);
  EXPECT_TRUE(liste[8].Prozesse.empty());
  // The extra program goes between the built-in ones and the rules, at index 7, where "Ohne Texte"
  // was before.
  auto mitHub = stoererListe(regeln.get(), &analyse::cameraHubStoerer);
  EXPECT_EQ(mitHub[7].Name, "Elgato Camera Hub");

  // An empty name would have matched every autostart value.
  auto k = kontext({"obs64", "*", "leise", "engl", "a?"}, {{hkcu, "Discord", "Discord.exe"}});
  // The facts hold "*", "a?" and obs64 as running processes, so "Gefahr" would appear as a third
  // program if one of those names had survived the filter.
  k.Remote = regeln;
  setzeSpracheWert("de");
  auto b = pruefeStoerer(k);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(ids(b[0]), (std::vector<std::string>{"beenden::Ohne Texte", "beenden::Englisch"}));
  // Reason and tip are both empty, which leaves only the space that joins them.
  EXPECT_EQ(b[0].Eintraege[0].Hinweis, " ");
  EXPECT_EQ(b[0].Eintraege[1].Hinweis, "why tip");  // no German text: the English one
  EXPECT_EQ(b[0].Titel, "2 Programme können OBS stören");
}

// The executor with recorders in place of the process ending and PowerShell.
class StoererBehebenTest : public ::testing::Test {
 protected:
  // Swaps the three replaceable calls for recorders, so no process is ended and no PowerShell
  // starts. The lambdas hold this fixture's address and must not outlive it; TearDown puts the
  // real functions back.
  void SetUp() override {
    setzeSpracheWert("de");
    stoererBeenden = [this](std::string_view name) -> Ergebnis<> {
      // Recorded before the failure is decided, so a refused name still shows up as an attempt.
      beendet.emplace_back(name);
      if (fehlschlag.contains(std::string(name))) return fehler("Zugriff verweigert");
      return {};
    };
    // The user's own key runs through this call. The canned text is handed back in the last field
    // of the output, from which the failure lines take the tool's words.
    stoererLaufe = [this](const plattform::Befehl& b) -> Ergebnis<plattform::Ausgabe> {
      laeufe.push_back(b);
      return plattform::Ausgabe{code, "", ausgabe};
    };
    // The elevated run returns only an exit code. Lines about machine keys can therefore carry no
    // message from the script.
    stoererErhoeht = [this](const plattform::Befehl& b) -> Ergebnis<int> {
      erhoeht.push_back(b);
      return code;
    };
  }
  void TearDown() override {
    stoererBeenden = plattform::beendeMitKindern;
    stoererLaufe = [](const plattform::Befehl& b) { return plattform::fuehreAus(b); };
    stoererErhoeht = plattform::fuehreErhoehtAus;
  }
  // The ids are a set: duplicates collapse and the order written in a test does not matter. The
  // folder is read at each call, so a test may point it elsewhere first.
  std::vector<std::string> behebe(const std::set<std::string>& ids, const analyse::RemoteRegeln* r = nullptr) {
    return StoererBeheben(ids, r, ordner);
  }
  // A missing folder sets the error code and yields an empty list instead of throwing. Sorted,
  // because a directory is read in no fixed order. The recorders write no file, so what is found
  // here was made by StoererBeheben itself.
  std::vector<std::string> dateien() {
    std::vector<std::string> aus;
    std::error_code f;
    for (const auto& e : fs::directory_iterator(zuPfad(ordner), f)) aus.push_back(pfadText(e.path().filename()));
    std::sort(aus.begin(), aus.end());
    return aus;
  }

  uhr::TestUhr u;
  test::TempOrdner t;
  // The folder does not exist at first, which lets a test check that rejected ids do not even
  // create it.
  std::string ordner = t / "Daten/Sicherungen";
  std::vector<std::string> beendet;
  std::set<std::string> fehlschlag;
  std::vector<plattform::Befehl> laeufe, erhoeht;
  int code = 0;
  std::string ausgabe;
};

// The script a recorded command carries, decoded from its -EncodedCommand.
std::string skriptVon(const plattform::Befehl& b) {
  EXPECT_EQ(b.programm, "powershell");
  // Everything except the last argument is fixed; the last one is the encoded script.
  EXPECT_EQ(std::vector<std::string>(b.argumente.begin(), b.argumente.end() - 1),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand"}));
  EXPECT_TRUE(b.versteckt);
  auto bytes = base64Lese(b.argumente.back());
  // UTF-16 takes two bytes per unit, so an odd count would mean a cut or wrongly encoded script.
  EXPECT_TRUE(bytes && bytes->size() % 2 == 0);
  if (!bytes) return "";
  std::u16string breit;
  // The low byte comes first: 0x19 and 0x20 give 0x2019, the curly apostrophe. The casts to
  // unsigned char keep a byte from 0x80 up from being sign-extended and spoiling the other half.
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
    breit += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                   (static_cast<unsigned char>((*bytes)[i + 1]) << 8));
  return pfad_detail::zuUtf8(breit);
}

// The recorder reports success for names that are not running, as the real function does, so such
// a program counts as closed.
TEST_F(StoererBehebenTest, ProgrammeBeendenNichtLaufendIstBeendet) {
  fehlschlag = {"NahimicSvc32"};
  auto zeilen = behebe({"beenden::Overwolf", "beenden::Nahimic / Sonic Studio", "beenden::Elgato Camera Hub",
                        "beenden::Gibt es nicht", "beenden::"});
  // The lines follow the program list and not the sorted ids, which would put Elgato first. The
  // unknown name and the empty one give no line.
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "Overwolf beendet",
                        "✗ Nahimic / Sonic Studio ließ sich nicht ganz beenden (läuft vermutlich als Dienst). Bitte im "
                        "Programm selbst beenden.",
                        "Elgato Camera Hub beendet"}));
  // The failure at NahimicSvc32 does not stop the rest: the remaining names are still tried, and
  // the program gets one failure line in total.
  EXPECT_EQ(beendet, (std::vector<std::string>{"Overwolf", "OverwolfBrowser", "NahimicSvc64", "NahimicSvc32", "Nahimic3",
                                               "SonicStudio3", "SS3Svc64", "Camera Hub", "CameraHub"}));
  setzeSpracheWert("en");
  EXPECT_EQ(behebe({"beenden::Overwolf", "beenden::Nahimic / Sonic Studio"}),
            (std::vector<std::string>{"Overwolf closed",
                                      "✗ Nahimic / Sonic Studio could not be fully closed (probably runs as a "
                                      "service). Please quit it in the program itself."}));
  EXPECT_TRUE(laeufe.empty());
}

TEST_F(StoererBehebenTest, RegelProgrammMitGefilterterListe) {
  analyse::RemoteRegeln r;
  // Of the three names only "fremd" reaches the process ending, and only once.
  r.Stoerer = {{"Fremd", {"*", "fremd", "fremd.exe"}, {}, {}}};
  EXPECT_EQ(behebe({"beenden::Fremd"}, &r), (std::vector<std::string>{"Fremd beendet"}));
  EXPECT_EQ(beendet, (std::vector<std::string>{"fremd"}));
  EXPECT_TRUE(behebe({"beenden::Fremd"}).empty());  // without rules the program is unknown
}

TEST_F(StoererBehebenTest, UngueltigeIdsGebenKeineZeile) {
  // Each id goes in alone, so a line or call it causes cannot be blamed on another. They are near
  // misses: missing parts, a foreign key, another spelling of the right key, a path climbing out
  // of it, a wrong prefix.
  for (const std::string& id : std::vector<std::string>{
           std::string("autostart::"), "autostart::" + hkcu, "autostart::" + hkcu + "::", "autostart::::Overwolf",
        std::string("autostart::HKCU:\\Software\\Evil::Overwolf"),
        std::string("autostart::HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run::Overwolf"),
        "autostart::" + hkcu + "\\..\\Evil::x", std::string("autostart::hkcu:\\software\\microsoft\\windows\\currentversion\\run::x"),
        "AUTOSTART::" + hkcu + "::x", std::string("beenden:Overwolf"), std::string("Overwolf")}) {
    EXPECT_TRUE(behebe({id}).empty()) << id;
  }
  EXPECT_TRUE(laeufe.empty());
  EXPECT_TRUE(erhoeht.empty());
  EXPECT_TRUE(beendet.empty());
  // Rejection happens before anything is prepared on disk.
  EXPECT_FALSE(fs::exists(zuPfad(ordner)));
}

TEST_F(StoererBehebenTest, AutostartBenutzerUndMaschine) {
  auto zeilen = behebe({"autostart::" + hkcu + "::Overwolf", "autostart::" + wow + "::RTSS Start"});
  // The expected stamp is built from the test clock in local time, in the form
  // 2001-02-03_04-05-06, because the file names are meant to be read by the user.
  std::time_t s = std::chrono::system_clock::to_time_t(u.jetzt());
  std::tm tm{};
  localtime_r(&s, &tm);
  char stempel[32];
  std::strftime(stempel, sizeof stempel, "%Y-%m-%d_%H-%M-%S", &tm);
  std::string datei1 = std::string("Autostart-") + stempel + "-Overwolf.reg";
  std::string datei2 = std::string("Autostart-") + stempel + "-RTSS Start.reg";
  EXPECT_EQ(zeilen, (std::vector<std::string>{"Autostart „Overwolf“ entfernt (Sicherung: " + datei1 + ")",
                                              "Autostart „RTSS Start“ entfernt (Sicherung: " + datei2 + ")"}));
  EXPECT_EQ(dateien(), (std::vector<std::string>{datei1, datei2}));
  // The user's key directly, the machine's through the elevated run.
  ASSERT_EQ(laeufe.size(), 1u);
  ASSERT_EQ(erhoeht.size(), 1u);
  // Comparing whole scripts ties key, value name and backup path together: the file named in the
  // line is the one the script exports to.
  EXPECT_EQ(skriptVon(laeufe[0]), autostartSkript(hkcu, "Overwolf", pfadText(zuPfad(ordner) / datei1)));
  EXPECT_EQ(skriptVon(erhoeht[0]), autostartSkript(wow, "RTSS Start", pfadText(zuPfad(ordner) / datei2)));
  setzeSpracheWert("en");
  // The first backup is still in the folder and the stamp is the same, so the new file gets "-2"
  // before the extension. substr cuts the four characters of ".reg".
  EXPECT_EQ(behebe({"autostart::" + hkcu + "::Overwolf"}),
            (std::vector<std::string>{"Startup entry “Overwolf” removed (backup: " + datei1.substr(0, datei1.size() - 4) +
                                      "-2.reg)"}));
}

TEST_F(StoererBehebenTest, FehlschlaegeSindZeilenMitKreuz) {
  // The codes are the script's own: 3 when the export failed and nothing was removed, 4 when the
  // export worked but the removal did not. With 3 no file may stay behind; with 4 or an unknown
  // code the backup is kept. Tool output is trimmed before it is added to the line.
  struct Fall {
    int code;
    std::string ausgabe;
    bool maschine;
    std::string zeile;
    std::size_t dateien;  // backups left
  } faelle[] = {
      {3, "", false, "✗ Autostart „x“: Die Sicherung mit reg export schlug fehl, es wurde nichts entfernt", 0},
      {3, "", true, "✗ Autostart „x“: Die Sicherung mit reg export schlug fehl, es wurde nichts entfernt", 0},
      {4, "  Property x does not exist\r\n", false,
       "✗ Autostart „x“: Der Eintrag ließ sich nicht entfernen: Property x does not exist", 1},
      {4, "", true, "✗ Autostart „x“: Der Eintrag ließ sich nicht entfernen", 1},
      {1, "", true, "✗ Autostart „x“: Rückgabewert 1", 1},
  };
  for (const auto& f : faelle) {
    // A fresh folder for each case, otherwise the backups of earlier cases would be counted too.
    test::TempOrdner neu;
    ordner = neu / "Sicherungen";
    code = f.code;
    ausgabe = f.ausgabe;
    EXPECT_EQ(behebe({"autostart::" + (f.maschine ? hklm : hkcu) + "::x"}),
              (std::vector<std::string>{f.zeile}));
    EXPECT_EQ(dateien().size(), f.dateien) << f.zeile;
  }
  // The elevated run itself fails (prompt refused, no PowerShell): its reason.
  ordner = t / "Daten/Sicherungen";
  // Here no exit code exists at all; the error text goes into the line as it is, untranslated even
  // in English.
  stoererErhoeht = [](const plattform::Befehl&) -> Ergebnis<int> { return fehler("Anfrage abgelehnt"); };
  setzeSpracheWert("en");
  EXPECT_EQ(behebe({"autostart::" + hklm + "::x"}), (std::vector<std::string>{"✗ Startup entry “x”: Anfrage abgelehnt"}));
}

TEST_F(StoererBehebenTest, GleicherDateinameBekommtNummer) {
  // Three values share a name under different keys, and "a:b" and "a/b" both turn into "a_b"
  // because neither character can stay in a file name.
  auto zeilen = behebe({"autostart::" + hkcu + "::Tool", "autostart::" + hklm + "::Tool",
                        "autostart::" + hkcu + "::a:b", "autostart::" + hkcu + "::a/b", "autostart::" + wow + "::Tool"});
  ASSERT_EQ(zeilen.size(), 5u);
  std::vector<std::string> namen = dateien();
  ASSERT_EQ(namen.size(), 5u);
  std::map<std::string, int> enden;
  // "Autostart-" has 10 characters, the stamp 19 and the dash after it 1, so the rest starts at
  // 30. Only the endings are counted; which value gets which number is left open.
  for (const auto& n : namen) ++enden[n.substr(30)];  // after "Autostart-" and the time
  EXPECT_EQ(enden, (std::map<std::string, int>{{"Tool.reg", 1}, {"Tool-2.reg", 1}, {"Tool-3.reg", 1},
                                               {"a_b.reg", 1}, {"a_b-2.reg", 1}}));
  // Each script exports to its own file.
  std::set<std::string> ziele;
  for (const auto& b : laeufe) ziele.insert(skriptVon(b));
  for (const auto& b : erhoeht) ziele.insert(skriptVon(b));
  EXPECT_EQ(ziele.size(), 5u);
}

TEST_F(StoererBehebenTest, WertnamenBleibenGenauSoWieSieSind) {
  // Quotes PowerShell ends a string at, wildcards, path characters and a
  // name far past every limit: the script names exactly this value.
  const std::string lang(20000, 'w');
  for (const std::string& name : {std::string("O'Brien’s"), std::string("*"), std::string("[a]x"),
                                  std::string("a:b/c\\d"), std::string("'; Remove-Item -Recurse C:\\ ; '"), lang}) {
    // Emptied for each name, so that the one recorded run belongs to this name.
    laeufe.clear();
    auto zeilen = behebe({"autostart::" + hkcu + "::" + name});
    ASSERT_EQ(zeilen.size(), 1u);
    ASSERT_EQ(laeufe.size(), 1u);
    std::string skript = skriptVon(laeufe[0]);
    // psText doubles the quotes inside the name; the outer ones are added here. The full text must
    // appear in the script, even for the name of 20000 characters.
    std::string zitiert = "'" + psText(name) + "'";
    EXPECT_NE(skript.find("-LiteralPath '" + hkcu + "' -Name " + zitiert + " -ErrorAction Stop"), std::string::npos)
        << skript.substr(0, 400);
    EXPECT_TRUE(zeilen[0].starts_with("Autostart „" + name + "“ entfernt (Sicherung: Autostart-")) << name.size();
  }
  // The value name stays whole in the script and in the line, but the file name is shortened: at
  // most 200 bytes, counted in UTF-8.
  for (const auto& n : dateien()) EXPECT_LE(n.size(), 200u) << n;
}

TEST(StoererSkript, Golden) {
  // reg.exe wants the key without the colon, Remove-ItemProperty with it. /y overwrites an
  // existing file without asking. Exit 3 comes before the removal, so without an export nothing is
  // deleted, and -ErrorAction Stop makes a failed removal reach the catch. Straight and curly
  // quotes are both doubled, since PowerShell ends a string at either. UTF-8 output keeps umlauts
  // in the error message readable.
  EXPECT_EQ(autostartSkript(hklm, "O'Brien’s [*]", "C:\\Users\\Jürgen O'Neil\\OBS Quorva\\Sicherungen\\Autostart-1.reg"),
            "[Console]::OutputEncoding=[Text.Encoding]::UTF8\n"
            "$null=& reg.exe export 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' "
            "'C:\\Users\\Jürgen O''Neil\\OBS Quorva\\Sicherungen\\Autostart-1.reg' /y 2>&1\n"
            "if($LASTEXITCODE -ne 0){exit 3}\n"
            "try{Remove-ItemProperty -LiteralPath 'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' "
            "-Name 'O''Brien’’s [*]' -ErrorAction Stop}catch{[Console]::Error.WriteLine($_.Exception.Message);exit 4}\n"
            "exit 0\n");
  EXPECT_TRUE(istRunSchluessel(wow));
  // The key must match exactly; even a trailing backslash makes it a different one.
  EXPECT_FALSE(istRunSchluessel(wow + "\\"));
}

}  // namespace
}  // namespace quorva::windows
