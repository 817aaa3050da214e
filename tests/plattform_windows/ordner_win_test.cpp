// Known folders and the environment on Windows.
#include "plattform/ordner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "plattform/windows/win.h"

namespace quorva::plattform {
namespace {

namespace fs = std::filesystem;

// Sets a variable for one test and puts the old value back afterwards.
class Variable {
 public:
  // An unset variable and an empty one are kept apart in hatte_, because alt_ is an empty string
  // for both.
  Variable(const wchar_t* name, const wchar_t* wert) : name_(name) {
    wchar_t puffer[32768];
    DWORD n = GetEnvironmentVariableW(name, puffer, 32768);
    hatte_ = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    alt_.assign(puffer, n);
    SetEnvironmentVariableW(name, wert);
  }
  // A null value deletes the variable, so one that did not exist before is gone again afterwards
  // rather than left behind empty.
  ~Variable() { SetEnvironmentVariableW(name_, hatte_ ? alt_.c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the string literals used here
  // do.
  const wchar_t* name_;
  bool hatte_ = false;
  std::wstring alt_;
};

TEST(WinOrdner, UmgebungLiestUnicodeUndLeer) {
  Variable v(L"QUORVA_WERT", L"C:\\Benutzer\\Jörg 日本");
  EXPECT_EQ(umgebung("QUORVA_WERT"), "C:\\Benutzer\\Jörg 日本");
  EXPECT_EQ(umgebung("quorva_wert"), "C:\\Benutzer\\Jörg 日本");
  // 5000 characters is far beyond a usual path length, so a reader with a small fixed buffer would
  // fail here. The temporary string may go at the end of the line, as Windows keeps its own copy
  // of the value.
  Variable lang(L"QUORVA_LANG", std::wstring(5000, L'x').c_str());
  EXPECT_EQ(umgebung("QUORVA_LANG"), std::string(5000, 'x'));
  Variable weg(L"QUORVA_WEG", nullptr);
  EXPECT_EQ(umgebung("QUORVA_WEG"), "");
  EXPECT_EQ(umgebung(""), "");
}

TEST(WinOrdner, ObsOrdnerFolgenDerUmgebung) {
  Variable app(L"APPDATA", L"D:\\Roaming");
  Variable prog(L"ProgramFiles", L"E:\\Programme");
  Variable daten(L"ProgramData", L"F:\\Daten");
  EXPECT_EQ(appDatenOrdner(), "D:\\Roaming");
  EXPECT_EQ(obsKonfigStandard(), "D:\\Roaming\\obs-studio");
  EXPECT_EQ(programmeOrdner(), "E:\\Programme");
  EXPECT_EQ(obsProgrammStandardOrdner(), "E:\\Programme\\obs-studio");
  EXPECT_EQ(programmDaten(), "F:\\Daten");
}

// With all four variables removed the folders have to come from somewhere other than the
// environment, and they must really exist, unlike the made-up drives above.
TEST(WinOrdner, OhneUmgebungDieBekanntenOrdner) {
  Variable app(L"APPDATA", nullptr);
  Variable prog(L"ProgramFiles", nullptr);
  Variable daten(L"ProgramData", nullptr);
  Variable lokal(L"LOCALAPPDATA", nullptr);
  for (const auto& [name, pfad] : {std::pair{"appDaten", appDatenOrdner()}, std::pair{"programme", programmeOrdner()},
                                   std::pair{"programmDaten", programmDaten()}, std::pair{"cache", lokalerCache()}}) {
    EXPECT_FALSE(pfad.empty()) << name;
    EXPECT_TRUE(fs::is_directory(win::breit(pfad))) << name << ": " << pfad;
  }
  EXPECT_TRUE(obsKonfigStandard().ends_with("\\obs-studio"));
}

TEST(WinOrdner, BenutzerOrdnerGibtEs) {
  for (const auto& [name, pfad] : {std::pair{"heim", heimOrdner()}, std::pair{"dokumente", dokumenteOrdner()},
                                   std::pair{"desktop", desktopOrdner()}, std::pair{"temp", tempOrdner()}}) {
    EXPECT_FALSE(pfad.empty()) << name;
    EXPECT_TRUE(fs::is_directory(win::breit(pfad))) << name << ": " << pfad;
    EXPECT_FALSE(pfad.ends_with("\\")) << name << ": " << pfad;
  }
}

// Two objects hold the same variable. They go in reverse order: weg puts back the D: path it
// found, then heim puts back the value from before the test.
TEST(WinOrdner, HeimFolgtUserprofile) {
  Variable heim(L"USERPROFILE", L"D:\\Benutzer\\Jörg");
  EXPECT_EQ(heimOrdner(), "D:\\Benutzer\\Jörg");
  Variable weg(L"USERPROFILE", nullptr);
  EXPECT_FALSE(heimOrdner().empty());
  EXPECT_TRUE(fs::is_directory(win::breit(heimOrdner()))) << heimOrdner();
}

// While both variables are unset the answer is an empty string, not a guessed folder. c is set on
// top of a, so a has to outlive it to restore the original last.
TEST(WinOrdner, OneDriveNurMitVariable) {
  Variable a(L"OneDrive", nullptr);
  Variable b(L"OneDriveConsumer", nullptr);
  EXPECT_EQ(oneDriveOrdner(), "");
  Variable c(L"OneDrive", L"C:\\Users\\x\\OneDrive");
  EXPECT_EQ(oneDriveOrdner(), "C:\\Users\\x\\OneDrive");
}

}  // namespace
}  // namespace quorva::plattform
