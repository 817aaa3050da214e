// The version check on the log a real OBS 29 writes: its own version line
// and obs-websocket's "(Version: … | RPC Version: 1)" as a plugin's version.
#include <gtest/gtest.h>

#include "analyse/kontext.h"
#include "analyse/log.h"
#include "analyse/obsversion.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"

namespace quorva::analyse {
namespace {

TEST(EchtesObsVersionen, ObsUndWebsocketAusDemLog) {
  // Skips on machines that cannot start OBS, so a missing installation does not count as a
  // failure.
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  test::EchtesObs o;
  auto s = o.starte();
  ASSERT_TRUE(s) << s.error().text;
  // OBS is stopped before its log is copied, so the text checked below no longer changes.
  o.stoppe();
  std::string log = o.log();
  Version v = obsVersion(log);
  // An assertion, because everything after it builds on this version. The approval row below names
  // "29.0", so it applies only when the installed OBS is a 29.0.x.
  ASSERT_EQ(v.major, 29) << log.substr(0, 2000);
  const std::string aktuell = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);

  RemoteRegeln r;
  // Recommending exactly the version found in the log forces the "gut" finding, whatever the patch
  // number is.
  r.Obs = ObsRegeln{.Empfohlen = aktuell, .Neuste = "", .Download = "", .Seite = ""};
  r.Obs->Plugins = {{.Name = "obs-websocket", .Obs = "29.0", .Ab = "5.2", .Text = "", .TextEn = ""}};
  // The capture group yields 5.1.0 from the log. That is below both the required 5.2 and the
  // offered 5.5.0, so one match feeds both plugin findings.
  r.Plugins = {{.Name = "obs-websocket",
                .LogMuster = R"(\(Version: ([\d.]+) \| RPC Version: 1\))",
                .Version = "5.5.0",
                .Link = "https://github.com/obsproject/obs-websocket"}};
  Kontext k;
  k.Log = log;
  k.Remote = std::make_shared<RemoteRegeln>(r);
  auto bs = pruefeVersionen(k);
  ASSERT_EQ(bs.size(), 3u);
  EXPECT_EQ(bs[0].ID, "obs_version");
  EXPECT_EQ(bs[0].Stufe, "gut");
  EXPECT_EQ(bs[0].Titel, "OBS " + aktuell + ": die empfohlene Version");
  EXPECT_EQ(bs[1].ID, "plugins_obs_freigabe");
  ASSERT_EQ(bs[1].Eintraege.size(), 1u);
  EXPECT_EQ(bs[1].Eintraege[0].Text, "obs-websocket: für OBS 29.0 erst ab Version 5.2");
  EXPECT_EQ(bs[2].ID, "plugin_updates");
  ASSERT_EQ(bs[2].Eintraege.size(), 1u);
  EXPECT_EQ(bs[2].Eintraege[0].Text, "obs-websocket: 5.1.0 → 5.5.0");

  // A newer recommendation: the outdated finding, without an install fix.
  r.Obs->Empfohlen = "29.1.3";
  // The context holds its own copy of the rules, so a change to r takes effect only through a new
  // make_shared.
  k.Remote = std::make_shared<RemoteRegeln>(r);
  bs = pruefeVersionen(k);
  EXPECT_EQ(bs[0].Titel, "OBS " + aktuell + " ist nicht mehr aktuell (empfohlen: 29.1.3)");
  EXPECT_FALSE(bs[0].Behebbar);
}

}  // namespace
}  // namespace quorva::analyse
