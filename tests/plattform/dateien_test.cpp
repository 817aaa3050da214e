#include "plattform/dateien.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorva::plattform {
namespace {

namespace fs = std::filesystem;

std::string lies(const fs::path& p) {
  std::ifstream ein(p, std::ios::binary);
  std::stringstream s;
  s << ein.rdbuf();
  return s.str();
}

void schreibe(const fs::path& p, std::string_view text) {
  std::ofstream aus(p, std::ios::binary);
  aus << text;
}

class ErsetzeDatei : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = fs::temp_directory_path() /
             ("quorva-ersetze-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(ordner);
    fs::create_directories(ordner);
  }
  void TearDown() override { fs::remove_all(ordner); }
  fs::path ordner;
};

TEST_F(ErsetzeDatei, ErsetztEinVorhandenesZiel) {
  schreibe(ordner / "basic.ini.rirevedud.tmp", "neu");
  schreibe(ordner / "basic.ini", "alt und laenger");
  ASSERT_TRUE(ersetzeDatei((ordner / "basic.ini.rirevedud.tmp").string(), (ordner / "basic.ini").string()));
  EXPECT_EQ(lies(ordner / "basic.ini"), "neu");
  EXPECT_FALSE(fs::exists(ordner / "basic.ini.rirevedud.tmp"));
}

TEST_F(ErsetzeDatei, LegtEinFehlendesZielAn) {
  schreibe(ordner / "a.tmp", "x");
  ASSERT_TRUE(ersetzeDatei((ordner / "a.tmp").string(), (ordner / "a.json").string()));
  EXPECT_EQ(lies(ordner / "a.json"), "x");
}

TEST_F(ErsetzeDatei, OhneQuelleBleibtDasZielUnberuehrt) {
  schreibe(ordner / "ziel", "bleibt");
  auto e = ersetzeDatei((ordner / "fehlt").string(), (ordner / "ziel").string());
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().text.empty());
  EXPECT_EQ(lies(ordner / "ziel"), "bleibt");
}

}  // namespace
}  // namespace quorva::plattform
