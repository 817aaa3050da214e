// Not a test: the backup benchmark (bench/sicherung.sh) runs this with
// --gtest_also_run_disabled_tests on a generated configuration folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "obs/obs.h"
#include "obs/sicherung.h"

namespace quorva::obs {
namespace {

TEST(SicherungMessung, DISABLED_Sicherung) {
  const char* ordner = std::getenv("QUORVA_MESS_ORDNER");
  if (!ordner) GTEST_SKIP() << "QUORVA_MESS_ORDNER not set";
  OBS o;
  o.Ordner = ordner;
  auto start = std::chrono::steady_clock::now();
  auto r = ErstelleSicherung(o, "Messung");
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(r) << r.error().text;
  std::printf("SICHERUNG_SEKUNDEN %.3f\nSICHERUNG_DATEI %s\n", s, r->c_str());
}

}  // namespace
}  // namespace quorva::obs
