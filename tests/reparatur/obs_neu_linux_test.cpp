// The search for programs holding OBS files, with a stand-in PowerShell on
// PATH that records its arguments and answers with names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"
#include "reparatur/obs_neu.h"

namespace quorva::reparatur {
namespace {

namespace fs = std::filesystem;
using quorva::test::SetzeUmgebung;
using quorva::test::TempOrdner;

// Fixture whose fake program writes one argument per line into liste, prints QUORVA_AUSGABE and
// exits with QUORVA_CODE. It reads both variables when it runs, so a test can change the answer by
// setting a variable and leave the script alone.
class Sperrer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ps = t.schreibe("bin/powershell", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                                      liste + "'\nprintf \"$QUORVA_AUSGABE\"\nexit \"$QUORVA_CODE\"\n");
    fs::permissions(ps, fs::perms::owner_all);
  }
  // The recorder creates liste on its first run, so the file's existence shows whether PowerShell
  // was called at all.
  bool gelaufen() const { return fs::exists(liste); }

  TempOrdner t;
  std::string liste = t / "argumente.txt";
  // PATH holds nothing but this folder, so the script has to manage with what the shell has built
  // in.
  SetzeUmgebung pfad{"PATH", t / "bin"};
  // The escapes reach the script as text and its printf expands them to CRLF. The padding and the
  // blank line must both vanish on the way to the two expected names.
  SetzeUmgebung ausgabe{"QUORVA_AUSGABE", "  Discord \\r\\n\\nGoogle Chrome\\n"};
  SetzeUmgebung code{"QUORVA_CODE", "0"};
};

TEST_F(Sperrer, NurUnterWindows) {
  // The empty string stands for an unset OS variable here.
  for (const char* os : {"", "Linux"}) {
    SetzeUmgebung s{"OS", *os ? std::optional<std::string>(os) : std::nullopt};
    EXPECT_TRUE(sperrerListeStandard("C:\\Program Files\\obs-studio").empty());
  }
  EXPECT_FALSE(gelaufen());
}

TEST_F(Sperrer, NamenAusPowerShell) {
  SetzeUmgebung os{"OS", "Windows_NT"};
  EXPECT_EQ(sperrerListeStandard("C:\\Program Files\\obs-studio\\"),
            (std::vector<std::string>{"Discord", "Google Chrome"}));
  std::ifstream ein(liste);
  std::vector<std::string> args;
  for (std::string z; std::getline(ein, z);) args.push_back(z);
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[0], "-NoProfile");
  EXPECT_EQ(args[1], "-NonInteractive");
  EXPECT_EQ(args[2], "-Command");
  // The script spans several lines; the recorder wrote it line by line.
  std::string skript;
  for (std::size_t i = 3; i < args.size(); ++i) skript += args[i] + "\n";
  // The last newline comes from the recorder, not from the script.
  EXPECT_EQ(skript, sperrerSkript("C:\\Program Files\\obs-studio\\", plattform::eigeneProzessId()) + "Namen @(Sperrer)\n");
}

TEST_F(Sperrer, FehlerUndWurzelGebenKeineNamen) {
  SetzeUmgebung os{"OS", "windows_nt"};
  {
    SetzeUmgebung c{"QUORVA_CODE", "1"};
    EXPECT_TRUE(sperrerListeStandard("C:\\obs").empty());
  }
  EXPECT_TRUE(gelaufen());
  // Without this, the record of the call above would make the final gelaufen() check fail.
  fs::remove(liste);
  // A drive root or no folder at all: nobody is asked.
  EXPECT_TRUE(sperrerListeStandard("C:\\").empty());
  EXPECT_TRUE(sperrerListeStandard("").empty());
  EXPECT_FALSE(gelaufen());
  {
    // This folder has no powershell in it, so a program that cannot be started also ends in an
    // empty list.
    SetzeUmgebung leer{"PATH", t / "leer"};
    EXPECT_TRUE(sperrerListeStandard("C:\\obs").empty());
  }
}

}  // namespace
}  // namespace quorva::reparatur
