/*
 * Checks which folders the Linux side reports for home, documents, desktop, configuration, cache
 * and temporary files. The answers come from environment variables, from the user-dirs.dirs file
 * in the configuration folder, or from fixed defaults. Most tests run in a temporary home with the
 * XDG variables removed, so the account running them has no influence. They write the file first
 * and then ask for the folder.
 */
#include "plattform/ordner.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "testumgebung.h"

namespace quorva::plattform {
namespace {

using namespace quorva::testplattform;

// A fake home with no XDG variables set.
struct FalschesHeim : ::testing::Test {
  // Must stay the first member: the ones below are initialised from it in the order of
  // declaration.
  TempOrdner heim;
  Umgebung h{"HOME", heim.pfad().string()};
  Umgebung c{"XDG_CONFIG_HOME", std::nullopt};
  Umgebung k{"XDG_CACHE_HOME", std::nullopt};
  // The home as text, the start of most expected paths.
  std::string h_ = heim.pfad().string();
};

TEST_F(FalschesHeim, OhneXdgDateiDieStandardordner) {
  EXPECT_EQ(heimOrdner(), h_);
  EXPECT_EQ(dokumenteOrdner(), h_ + "/Documents");
  EXPECT_EQ(desktopOrdner(), h_ + "/Desktop");
  EXPECT_EQ(appDatenOrdner(), h_ + "/.config");
  EXPECT_EQ(lokalerCache(), h_ + "/.cache");
  EXPECT_EQ(obsKonfigStandard(), h_ + "/.config/obs-studio");
}

TEST_F(FalschesHeim, XdgBenutzerOrdner) {
  // One file, several rules: comment lines are skipped, $HOME is replaced, an absolute path
  // outside the home is kept, a trailing slash is dropped, and \" inside the value becomes a plain
  // quote.
  schreibe(heim / ".config/user-dirs.dirs",
           "# This file is written by xdg-user-dirs-update\n"
           "# XDG_DOCUMENTS_DIR=\"$HOME/Auskommentiert\"\n"
           "XDG_DESKTOP_DIR=\"/srv/Schreib tisch/\"\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Doku\\\"mente\"\n");
  EXPECT_EQ(dokumenteOrdner(), h_ + "/Doku\"mente");
  EXPECT_EQ(desktopOrdner(), "/srv/Schreib tisch");
}

struct Eintrag {
  const char* fall;
  const char* zeile;
  const char* erwartet;  // below the home; "" = the home itself
};

void PrintTo(const Eintrag& e, std::ostream* os) { *os << e.zeile; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one from FalschesHeim.
class XdgEintrag : public FalschesHeim, public ::testing::WithParamInterface<Eintrag> {};

TEST_P(XdgEintrag, Dokumente) {
  // The added line end turns the case ending in "\r" into a CRLF line.
  schreibe(heim / ".config/user-dirs.dirs", std::string(GetParam().zeile) + "\n");
  std::string erwartet = GetParam().erwartet;
  EXPECT_EQ(dokumenteOrdner(), erwartet.empty() ? h_ : h_ + "/" + erwartet);
}

// An entry that cannot be used gives the default Documents, not an error. "$HOMEX" must not be
// read as $HOME followed by an X, and a key that merely begins like the right one does not count.
INSTANTIATE_TEST_SUITE_P(
    Faelle, XdgEintrag,
    ::testing::Values(Eintrag{"HomeSelbst", "XDG_DOCUMENTS_DIR=\"$HOME/\"", ""},
                      Eintrag{"Geschweift", "XDG_DOCUMENTS_DIR=\"${HOME}/Dok\"", "Dok"},
                      Eintrag{"Relativ", "XDG_DOCUMENTS_DIR=\"Dok\"", "Documents"},
                      Eintrag{"AndereVariable", "XDG_DOCUMENTS_DIR=\"$HOMEX/Dok\"", "Documents"},
                      Eintrag{"AehnlicherSchluessel", "XDG_DOCUMENTS_DIR_ALT=\"$HOME/Dok\"", "Documents"},
                      Eintrag{"Leer", "XDG_DOCUMENTS_DIR=\"\"", "Documents"},
                      Eintrag{"CrLf", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\"\r", "Dok"}),
    [](const auto& info) { return std::string(info.param.fall); });

// With XDG_CONFIG_HOME set, both the application data and user-dirs.dirs come
// from there; a relative value is not a valid XDG directory and is ignored.
TEST_F(FalschesHeim, XdgConfigHome) {
  // The two files name different folders, so the result shows which of them was read.
  schreibe(heim / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/AusCfg\"\n");
  schreibe(heim / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/AusPunktConfig\"\n");
  {
    // The trailing slash must not reach the results, or the joined path would hold
    // "cfg//obs-studio".
    Umgebung x("XDG_CONFIG_HOME", heim / "cfg/");
    EXPECT_EQ(appDatenOrdner(), h_ + "/cfg");
    EXPECT_EQ(obsKonfigStandard(), h_ + "/cfg/obs-studio");
    EXPECT_EQ(dokumenteOrdner(), h_ + "/AusCfg");
  }
  {
    Umgebung x("XDG_CONFIG_HOME", "relativ");
    EXPECT_EQ(appDatenOrdner(), h_ + "/.config");
    EXPECT_EQ(dokumenteOrdner(), h_ + "/AusPunktConfig");
  }
  Umgebung k2("XDG_CACHE_HOME", "/var/cache/ich");
  EXPECT_EQ(lokalerCache(), "/var/cache/ich");
}

TEST(Ordner, VariablenUndFesteOrdner) {
  {
    // With the variables removed the fixed defaults answer, and OneDrive, which has none, gives an
    // empty string.
    Umgebung t("TMPDIR", std::nullopt);
    Umgebung p("ProgramData", std::nullopt);
    Umgebung d("OneDrive", std::nullopt);
    EXPECT_EQ(tempOrdner(), "/tmp");
    EXPECT_EQ(programmDaten(), "/usr/share");
    EXPECT_EQ(oneDriveOrdner(), "");
    EXPECT_EQ(umgebung("OneDrive"), "");
  }
  Umgebung t("TMPDIR", "/var/tmp/ich/");
  Umgebung p("ProgramData", "/opt/daten");
  Umgebung d("OneDrive", "/home/ich/OneDrive");
  EXPECT_EQ(tempOrdner(), "/var/tmp/ich");
  EXPECT_EQ(programmDaten(), "/opt/daten");
  EXPECT_EQ(oneDriveOrdner(), "/home/ich/OneDrive");
  // These two stay at /usr even though ProgramData is set to another place.
  EXPECT_EQ(programmeOrdner(), "/usr");
  EXPECT_EQ(obsProgrammStandardOrdner(), "/usr");
}

// Without HOME the user database answers.
TEST(Ordner, HeimOhneHomeAusDerBenutzerdatenbank) {
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // Copied at once, because getpwuid returns static storage that a later call may overwrite.
  std::string erwartet = pw->pw_dir;
  Umgebung h("HOME", std::nullopt);
  // Removed as well, since it would take precedence over the home when the configuration folder is
  // worked out.
  Umgebung c("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(heimOrdner(), erwartet);
  EXPECT_EQ(appDatenOrdner(), erwartet + "/.config");
}

}  // namespace
}  // namespace quorva::plattform
