// A real OBS writes a Linux log, profile and scene collection; the whole
// examination and the log view run over them without error.
#include <gtest/gtest.h>

#include "analyse/kontext.h"
#include "analyse/setup.h"
#include "hilfe/echtes_obs.h"
#include "hilfe/umgebung.h"
#include "shell/handler.h"

namespace quorva::analyse {
namespace {

TEST(EchtesObsUntersuchung, LinuxLogUndDateienOhneFehler) {
  if (!test::echtesObsDa()) GTEST_SKIP() << "obs or Xvfb not installed";
  test::EchtesObs o({.sammlung = test::fixtur("live/Live.json"), .websocket = false});
  auto r = o.starte();
  ASSERT_TRUE(r) << r.error().text;
  o.stoppe();
  test::TempOrdner daten;
  test::SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", daten / "Sicherungen"};
  auto rec = obs::FindeOBSIn(o.konfigOrdner().string());
  ASSERT_TRUE(rec) << rec.error().text;
  ASSERT_FALSE(rec->LogPfad.empty());
  auto e = Untersuche(*rec, nullptr);
  ASSERT_TRUE(e) << e.error().text;
  auto s = e->second.Setup();
  bool version = false;
  for (const Zeile& z : s.OBS) version |= z.Name == "OBS-Version" && z.Wert.starts_with("29.");
  EXPECT_TRUE(version) << schreibeJson(zuJson(s));
  EXPECT_FALSE(s.OBS.empty());

  obs::OBS fremd = *rec;
  fremd.LogInhalt = rec->LeseLog();
  auto v = shell::ansehen(fremd, "obs.txt", nullptr);
  ASSERT_TRUE(v) << v.error().text;
  EXPECT_TRUE((*v)["befunde"].istListe());
  EXPECT_FALSE((*v)["logStart"].text().empty());
}

}  // namespace
}  // namespace quorva::analyse
