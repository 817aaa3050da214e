/*
 * Checks the Linux side of the user interface seam without a desktop: the language id, opening a
 * link, the message box and the folder picker. The tests steer it through environment variables,
 * and PATH points at a temporary folder that holds a small shell script in place of xdg-open or
 * zenity, or nothing. Such a script writes the arguments it received to the file named by
 * QUORVA_ZIEL, which the test then compares byte for byte. Variables and scripts must be in place
 * before the call, because the started script inherits them.
 */
#include "plattform/oberflaeche.h"

#include <gtest/gtest.h>

#include "basis/sprache.h"
#include "testumgebung.h"

namespace quorva::plattform {
namespace {

using namespace quorva::testplattform;

// --- uiSprachId ---

struct Sprachfall {
  // In these three fields an empty string means that the variable is not set at all.
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  // The table expects 0x0407 for German locales, 0x0409 for other languages (fr_FR too), and 0
  // when the deciding variable is C or POSIX or none is set.
  int id;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter
// when a case fails.
void PrintTo(const Sprachfall& f, std::ostream* os) {
  *os << "LC_ALL=" << f.lcAll << " LC_MESSAGES=" << f.lcMessages << " LANG=" << f.lang;
}

class UiSprache : public ::testing::TestWithParam<Sprachfall> {};

TEST_P(UiSprache, AusDenLocaleVariablen) {
  // Turns "" into nullopt, so the row {"", "", "de"} runs with LC_ALL and LC_MESSAGES removed,
  // whatever the calling shell had set.
  auto wert = [](const char* w) { return *w ? std::optional<std::string>(w) : std::nullopt; };
  Umgebung a("LC_ALL", wert(GetParam().lcAll));
  Umgebung m("LC_MESSAGES", wert(GetParam().lcMessages));
  Umgebung l("LANG", wert(GetParam().lang));
  EXPECT_EQ(uiSprachId(), GetParam().id);
}

// The last row shows that "C" is a real setting and not a gap: LC_MESSAGES=C gives 0 although LANG
// asks for German.
INSTANTIATE_TEST_SUITE_P(Faelle, UiSprache,
                         ::testing::Values(Sprachfall{"", "", "de_DE.UTF-8", 0x0407},
                                           Sprachfall{"", "", "de", 0x0407},
                                           Sprachfall{"", "", "de_AT@euro", 0x0407},
                                           Sprachfall{"", "", "en_US.UTF-8", 0x0409},
                                           Sprachfall{"", "", "fr_FR.UTF-8", 0x0409},
                                           Sprachfall{"", "", "C", 0},
                                           Sprachfall{"", "", "C.UTF-8", 0},
                                           Sprachfall{"", "", "POSIX", 0},
                                           Sprachfall{"", "", "", 0},
                                           // LC_ALL before LC_MESSAGES before LANG
                                           Sprachfall{"en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", 0x0409},
                                           Sprachfall{"de_CH.UTF-8", "", "en_US.UTF-8", 0x0407},
                                           Sprachfall{"", "de_DE.UTF-8", "en_US.UTF-8", 0x0407},
                                           Sprachfall{"", "C", "de_DE.UTF-8", 0}));

// --- linkOeffner ---

// A stand-in for xdg-open: writes how many arguments it got and each one on
// its own line, then renames the file so the test sees it only when complete.
constexpr const char* aufzeichner =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\"; for a; do printf '%s\\n' \"$a\"; done; } > \"$QUORVA_ZIEL.tmp\"\n"
    "/bin/mv \"$QUORVA_ZIEL.tmp\" \"$QUORVA_ZIEL\"\n";

// The parameter is the address, which the test expects back from the script without a changed
// byte.
class LinkOeffner : public ::testing::TestWithParam<std::string> {};

// The address reaches xdg-open as exactly one argument, byte for byte: no
// shell sees it, so blanks, ";" and "$(...)" do nothing.
TEST_P(LinkOeffner, UebergibtAdresseAlsEinArgument) {
  TempOrdner o;
  schreibe(o / "bin/xdg-open", aufzeichner, true);
  // PATH holds nothing but this folder, so the desktop's own xdg-open cannot start. For the same
  // reason the script names /bin/mv in full.
  Umgebung pfad("PATH", o / "bin");
  Umgebung ziel("QUORVA_ZIEL", o / "aufruf");
  ::testing::internal::CaptureStdout();
  // Standard output is captured around the call because the address may be printed only when no
  // opener was found.
  auto r = linkOeffner(GetParam());
  std::string ausgabe = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r) << r.error().text;
  // The call may return before the script has written its file, so the test polls. The rename in
  // the script makes "exists" mean "complete".
  ASSERT_TRUE(warteBis([&] { return fs::exists(o / "aufruf"); }));
  // The leading 1 is the argument count. It matters for the address with a line break: its text
  // fills two lines of the file but still came as one argument.
  EXPECT_EQ(lese(o / "aufruf"), "1\n" + GetParam() + "\n");
  EXPECT_EQ(ausgabe, "");
  // Had a shell run one of the "touch x" parts of the second address, a file named x would be left
  // behind.
  EXPECT_FALSE(fs::exists(o.pfad() / "bin" / "x"));
  EXPECT_FALSE(fs::exists("x"));
}

// The third address holds a two-byte UTF-8 letter and a line break, which must arrive unescaped.
INSTANTIATE_TEST_SUITE_P(Adressen, LinkOeffner,
                         ::testing::Values("http://127.0.0.1:40123/#abcdef0123",
                                           "https://example.com/a b;touch x;$(touch x)`touch x`&c=\"d\"|e",
                                           "https://example.com/\xc3\xbc\n2"));

// xdg-open would take an address beginning with "-" for an option.
TEST(LinkOeffner, AdresseMitMinusWirdAbgelehnt) {
  TempOrdner o;
  schreibe(o / "bin/xdg-open", aufzeichner, true);
  Umgebung pfad("PATH", o / "bin");
  Umgebung ziel("QUORVA_ZIEL", o / "aufruf");
  EXPECT_FALSE(linkOeffner("--help"));
  // An empty address is refused in the same way, before anything is started.
  EXPECT_FALSE(linkOeffner(""));
  // A file that must not appear cannot be waited for. The pause gives a wrongly started script
  // time to write it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(o / "aufruf"));
}

TEST(LinkOeffner, OhneXdgOpenStehtDieAdresseAufDerAusgabe) {
  TempOrdner o;
  // The folder exists but is empty, so the lookup on PATH fails.
  fs::create_directories(o.pfad() / "bin");
  Umgebung pfad("PATH", o / "bin");
  ::testing::internal::CaptureStdout();
  auto r = linkOeffner("http://127.0.0.1:40123/#token");
  std::string ausgabe = ::testing::internal::GetCapturedStdout();
  // Printing the address counts as success: the user can still open it by hand.
  ASSERT_TRUE(r);
  EXPECT_EQ(ausgabe, "http://127.0.0.1:40123/#token\n");
}

// --- meldung ---

constexpr const char* zenityAufzeichner =
    "#!/bin/sh\n"
    "{ for a; do printf '%s\\n' \"$a\"; done; } > \"$QUORVA_ZIEL\"\n"
    "printf '%s\\n' \"$QUORVA_ZENITY_AUS\"\n"
    "exit \"${QUORVA_ZENITY_CODE:-0}\"\n";

// One display setup per case. nullopt removes the variable, while "" sets it to an empty value.
struct Anzeige {
  const char* fall;
  std::optional<std::string> display;
  std::optional<std::string> wayland;
  bool zenityLaeuft;
};

void PrintTo(const Anzeige& a, std::ostream* os) { *os << a.fall; }

// Runs the same message under each display setup; just the expectation about zenity changes.
class Meldung : public ::testing::TestWithParam<Anzeige> {};

// The text always goes to stderr; the box only where there is a display. The
// text is passed without markup, so <, > and & show as they are.
TEST_P(Meldung, StderrUndZenity) {
  TempOrdner o;
  schreibe(o / "bin/zenity", zenityAufzeichner, true);
  Umgebung pfad("PATH", o / "bin");
  Umgebung ziel("QUORVA_ZIEL", o / "aufruf");
  Umgebung d("DISPLAY", GetParam().display);
  Umgebung w("WAYLAND_DISPLAY", GetParam().wayland);
  // The text carries markup characters, quotes and a line break, each of which could be altered on
  // the way to the box.
  const std::string text = "OBS Quorva konnte nicht starten: <b>Port</b> & \"mehr\"\nzweite Zeile";
  ::testing::internal::CaptureStderr();
  meldung(text);
  std::string fehler = ::testing::internal::GetCapturedStderr();
  // Exactly the text and one line end: no prefix on stderr, and nothing from zenity mixed in.
  EXPECT_EQ(fehler, text + "\n");
  if (GetParam().zenityLaeuft) {
    // meldung waits for the box, so the file is there already.
    EXPECT_EQ(lese(o / "aufruf"), "--error\n--no-markup\n--text=" + text + "\n");
  } else {
    EXPECT_FALSE(fs::exists(o / "aufruf"));
  }
}

// The last case has both variables set but empty, which must count as no display.
INSTANTIATE_TEST_SUITE_P(Faelle, Meldung,
                         ::testing::Values(Anzeige{"X11", ":0", std::nullopt, true},
                                           Anzeige{"Wayland", std::nullopt, "wayland-0", true},
                                           Anzeige{"OhneAnzeige", std::nullopt, std::nullopt, false},
                                           Anzeige{"LeereAnzeige", "", "", false}),
                         [](const auto& info) { return std::string(info.param.fall); });

TEST(Meldung, OhneZenityNurStderr) {
  TempOrdner o;
  fs::create_directories(o.pfad() / "bin");
  Umgebung pfad("PATH", o / "bin");
  // With a display set, the missing zenity is the sole reason why no box appears.
  Umgebung d("DISPLAY", ":0");
  ::testing::internal::CaptureStderr();
  meldung("nur hier");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "nur hier\n");
}

// --- waehleOrdner ---

struct Wahl {
  const char* fall;
  // The script leaves with this code after printing the next field, and so plays the user's
  // choice.
  int code;
  std::string aus;
  std::optional<std::string> ergebnis;  // nullopt: an error
};

void PrintTo(const Wahl& w, std::ostream* os) { *os << w.fall; }

// Runs the picker against a zenity whose output and exit code come from the case.
class WaehleOrdner : public ::testing::TestWithParam<Wahl> {};

TEST_P(WaehleOrdner, MitZenity) {
  TempOrdner o;
  schreibe(o / "bin/zenity", zenityAufzeichner, true);
  Umgebung pfad("PATH", o / "bin");
  Umgebung ziel("QUORVA_ZIEL", o / "aufruf");
  Umgebung d("DISPLAY", ":0");
  Umgebung aus("QUORVA_ZENITY_AUS", GetParam().aus);
  Umgebung code("QUORVA_ZENITY_CODE", std::to_string(GetParam().code));
  setzeSpracheWert("en");
  auto r = waehleOrdner("Pick the folder (“bin”)");
  // Reset before the assertions: a failing ASSERT leaves the test at once, and later tests that
  // expect German texts would then run in English.
  setzeSpracheWert("de");
  // The title, with its blanks and typographic quotes, must stay one argument.
  EXPECT_EQ(lese(o / "aufruf"), "--file-selection\n--directory\n--title=Pick the folder (“bin”)\n");
  if (GetParam().ergebnis) {
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, *GetParam().ergebnis);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "The folder picker could not be opened.");
  }
}

// Code 0 gives the printed path without the line end the script adds. Code 1 is a cancelled
// dialog, a success with an empty path. Codes such as 5 or 134 are errors.
INSTANTIATE_TEST_SUITE_P(Faelle, WaehleOrdner,
                         ::testing::Values(Wahl{"Gewaehlt", 0, "/home/ich/OBS portabel", "/home/ich/OBS portabel"},
                                           Wahl{"Abgebrochen", 1, "", ""},
                                           Wahl{"ZenityFehler", 5, "", std::nullopt},
                                           Wahl{"ZenityAbsturz", 134, "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.fall); });

TEST(WaehleOrdner, OhneZenityEinFehler) {
  TempOrdner o;
  fs::create_directories(o.pfad() / "bin");
  Umgebung pfad("PATH", o / "bin");
  Umgebung d("DISPLAY", ":0");
  auto r = waehleOrdner("Titel");
  ASSERT_FALSE(r);
  // Unlike a cancelled dialog, a missing zenity is reported as an error, so the caller can tell
  // the two apart.
  EXPECT_EQ(r.error().text, "Das Fenster zur Ordnerwahl ließ sich nicht öffnen.");
}

// There is no window of its own here, so the call must return an error rather than pretend to have
// shown one.
TEST(ZeigeFenster, GibtEsHierNicht) {
  auto r = zeigeFenster(FensterArt{"OBS Quorva", 1180, 860, ""}, "http://127.0.0.1:1/#x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Kein Fenster verfügbar");
}

}  // namespace
}  // namespace quorva::plattform
