// Files other programs hold open: OBS keeps its log open for writing while it
// runs; another program may hold a file without sharing it at all.
#include <windows.h>

#include <gtest/gtest.h>

#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "plattform/dateien.h"
#include "plattform/windows/win.h"

namespace quorva::plattform {
namespace {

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

}  // namespace
}  // namespace quorva::plattform
