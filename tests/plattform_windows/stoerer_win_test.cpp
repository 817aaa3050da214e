// Ending an interfering program by name with everything it started, against
// real processes: copies of the test child quorva_kind.exe under names of
// their own, one starting the other.
#include "plattform/prozesse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "plattform/windows/win.h"

namespace quorva::plattform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DWORD wartePid(const fs::path& datei) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream ein(datei);
    DWORD pid = 0;
    if (ein >> pid && pid != 0) return pid;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// Windows' taskkill ends a tree with /T and answers 128 for a name nothing
// runs under; wine 8's rejects /T.
bool taskkillKenntBaum() {
  auto aus = fuehreAus(Befehl{.programm = "taskkill",
                              .argumente = {"/F", "/T", "/IM", "quorva_gibt_es_nicht.exe"},
                              .ordner = "",
                              .umgebung = {},
                              .versteckt = true});
  return aus && aus->code == 128;
}

class WinStoerer : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = fs::temp_directory_path() / ("quorva-stoerer-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(ordner);
    fs::path kind = fs::path(win::breit(eigenesProgramm())).parent_path() / "quorva_kind.exe";
    fs::copy_file(kind, ordner / (eltern + ".exe"), fs::copy_options::overwrite_existing);
    fs::copy_file(kind, ordner / (enkel + ".exe"), fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    beendeProzesse(eltern + ".exe", true);
    beendeProzesse(enkel + ".exe", true);
    std::error_code f;
    for (int i = 0; i < 50 && !fs::remove_all(ordner, f) && f; ++i) std::this_thread::sleep_for(100ms);
  }
  fs::path ordner;
  std::string eltern = "quorva_stoer_" + std::to_string(GetCurrentProcessId());
  std::string enkel = "quorva_stoerkind_" + std::to_string(GetCurrentProcessId());
};

TEST_F(WinStoerer, BeendetMitAllemWasEsStartete) {
  fs::path pidDatei = ordner / "enkel.pid";
  Befehl b{.programm = win::schmal((ordner / (eltern + ".exe")).wstring()),
           .argumente = {"kind", win::schmal((ordner / (enkel + ".exe")).wstring()), win::schmal(pidDatei.wstring())},
           .ordner = win::schmal(ordner.wstring()),
           .umgebung = {},
           .versteckt = true};
  ASSERT_TRUE(starteLosgeloest(b));
  DWORD pid = wartePid(pidDatei);
  ASSERT_NE(pid, 0u);
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);

  // The name without ".exe", as the interfering programs list it.
  auto r = beendeMitKindern(eltern);
  if (!taskkillKenntBaum()) {
    // wine 8's taskkill takes no /T: that must be a failure, never a success.
    EXPECT_FALSE(r);
    beendeProzesse(eltern + ".exe", true);
    beendeProzesse(enkel + ".exe", true);
    CloseHandle(h);
    GTEST_SKIP() << "this taskkill has no /T (wine 8's): only the reported failure is checked";
  }
  EXPECT_TRUE(r) << r.error().text;
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0) << "the program the interfering one started outlived it";
  CloseHandle(h);
  // Not running (taskkill's exit code 128, whatever its words): success.
  EXPECT_TRUE(beendeMitKindern(eltern));
  for (const char* falsch : {"", "*", "quorva_stoer_*", "a?", "C:\\x\\y", "a/b"}) EXPECT_FALSE(beendeMitKindern(falsch)) << falsch;
}

}  // namespace
}  // namespace quorva::plattform
