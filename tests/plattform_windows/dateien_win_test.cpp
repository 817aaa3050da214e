// Files other programs hold open: OBS keeps its log open for writing while it
// runs; another program may hold a file without sharing it at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "plattform/dateien.h"
#include "plattform/prozesse.h"
#include "plattform/windows/win.h"

namespace quorva::plattform {
namespace {

namespace fs = std::filesystem;

TEST(WinDateien, OffenGehalteneDateien) {
  test::TempOrdner t;
  std::string log = t.schreibe("logs/2025-03-01 20-15-07.txt", "16:00:00.000: OBS 30.2.3\n");
  // As OBS writes its log: open for writing, others may read and write.
  HANDLE obs = CreateFileW(zuPfad(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(obs, INVALID_HANDLE_VALUE);
  auto gelesen = leseDatei(log);
  ASSERT_TRUE(gelesen) << gelesen.error().text;
  EXPECT_EQ(*gelesen, "16:00:00.000: OBS 30.2.3\n");
  CloseHandle(obs);

  // Held without any sharing: the system's own reason, and the file stays as it was.
  HANDLE sperre = CreateFileW(zuPfad(log).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(sperre, INVALID_HANDLE_VALUE);
  auto gesperrt = leseDatei(log);
  CloseHandle(sperre);
  ASSERT_FALSE(gesperrt);
  EXPECT_EQ(gesperrt.error().text, win::systemText(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(*leseDatei(log), "16:00:00.000: OBS 30.2.3\n");
}

// A held installer: nobody can write, delete or rename it, nor rename its
// folder, until the object goes; it can still be started from its path.
TEST(WinDateien, GehalteneDateiBleibtWieSieIst) {
  test::TempOrdner t;
  const std::string ordner = t / "dl ordner";
  fs::create_directories(zuPfad(ordner));
  const std::string exe = pfadText(zuPfad(ordner) / "setup.exe");
  fs::copy_file(zuPfad(eigenesProgramm()).parent_path() / "quorva_kind.exe", zuPfad(exe));
  {
    auto g = GehalteneDatei::oeffne(exe);
    ASSERT_TRUE(g) << g.error().text;
    HANDLE schreiben = CreateFileW(zuPfad(exe).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                   FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(schreiben, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (schreiben != INVALID_HANDLE_VALUE) CloseHandle(schreiben);
    EXPECT_FALSE(DeleteFileW(zuPfad(exe).c_str()));
    EXPECT_FALSE(MoveFileExW(zuPfad(exe).c_str(), (zuPfad(ordner) / "weg.exe").c_str(), 0));
    // NTFS renames no folder with an open file inside; wine does, and then
    // the path names nothing held any more.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (MoveFileExW(zuPfad(ordner).c_str(), zuPfad(t / "anders").c_str(), 0)) {
      EXPECT_TRUE(ntdll && GetProcAddress(ntdll, "wine_get_version"));
      fs::create_directories(zuPfad(ordner));
      fs::copy_file(zuPfad(t / "anders") / "setup.exe", zuPfad(exe));
      EXPECT_FALSE(g->dieselbe());
      fs::remove(zuPfad(exe));
      fs::remove(zuPfad(ordner));
      ASSERT_TRUE(MoveFileExW(zuPfad(t / "anders").c_str(), zuPfad(ordner).c_str(), 0));
    }
    EXPECT_TRUE(g->dieselbe());
    // Started from its path while held.
    auto lauf = fuehreAus(Befehl{.programm = exe, .argumente = {"echo", "ja"}, .ordner = "", .umgebung = {},
                                 .versteckt = true},
                          std::chrono::seconds(30));
    ASSERT_TRUE(lauf) << lauf.error().text;
    EXPECT_EQ(lauf->code, 0);
  }
  // Let go: the file is the user's again.
  HANDLE schreiben = CreateFileW(zuPfad(exe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(schreiben, INVALID_HANDLE_VALUE);
  CloseHandle(schreiben);
}

}  // namespace
}  // namespace quorva::plattform
