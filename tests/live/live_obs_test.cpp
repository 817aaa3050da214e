// The live measurements against a real OBS with obs-websocket under Xvfb.
#include <gtest/gtest.h>

#include "hilfe/echtes_obs.h"
#include "live/ws.h"

namespace quorva::live {
namespace {

// One OBS for the whole suite: starting it takes seconds.
class EchtesObsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::echtesObsDa()) return;
    obs = new test::EchtesObs({.sammlung = test::fixtur("live/Live.json")});
    auto r = obs->starte();
    if (!r) {
      startFehler = r.error().text;
      delete obs;
      obs = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete obs;
    obs = nullptr;
  }
  void SetUp() override {
    if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
    ASSERT_NE(obs, nullptr) << startFehler;
  }
  std::string ordner() const { return obs->konfigOrdner().string(); }

  static inline test::EchtesObs* obs = nullptr;
  static inline std::string startFehler;
};

TEST_F(EchtesObsTest, AnmeldungUndAnfrage) {
  auto c = Verbinde(ordner(), 0);
  ASSERT_TRUE(c) << c.error().text;
  auto v = (*c)->Anfrage("GetVersion");
  ASSERT_TRUE(v) << v.error().text;
  EXPECT_EQ((*v)["rpcVersion"].alsInt(), 1);
  EXPECT_EQ((*v)["obsWebSocketVersion"].text().substr(0, 2), "5.");
  auto falsch = (*c)->Anfrage("GetInputSettings", Json::objekt({{"inputName", "gibt es nicht"}}));
  ASSERT_FALSE(falsch);
  EXPECT_EQ(falsch.error().text.rfind("GetInputSettings: ", 0), 0u) << falsch.error().text;
  EXPECT_FALSE(obs->logPfad().empty());
}

TEST(EchtesObsHarness, FalschesPasswortWirdAbgelehnt) {
  if (!test::echtesObsDa()) GTEST_SKIP();
  test::EchtesObs o;
  ASSERT_TRUE(o.starte()) ;
  test::schreibeWsKonfig(o.konfigOrdner(), o.port(), "falsch");
  auto c = Verbinde(o.konfigOrdner().string(), 0);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text, anmeldungAbgelehntText());
  o.stoppe();
  EXPECT_FALSE(o.laeuft());
  auto zu = Verbinde(o.konfigOrdner().string(), 0);
  ASSERT_FALSE(zu);
  EXPECT_TRUE(istObsZu(zu.error()));
}

}  // namespace
}  // namespace quorva::live
