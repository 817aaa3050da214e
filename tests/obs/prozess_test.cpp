#include "obs/prozess.h"

#include <gtest/gtest.h>

#include <vector>

#include "basis/pfad.h"
#include "obs/obs_hilfe.h"
#include "obs/obs.h"
#include "plattform/oberflaeche.h"

namespace quorva::obs {
namespace {

TEST(Links, NurSichereAdressen) {
  std::vector<std::string> geoeffnet;
  auto alt = plattform::linkOeffner;
  plattform::linkOeffner = [&](const std::string& url) -> Ergebnis<> {
    geoeffnet.push_back(url);
    return {};
  };
  for (const char* a : {"https://obsproject.com/download", "http://obsproject.com", "HTTPS://obsproject.com",
                        "https:/x", " https://x", "file:///etc/passwd", ""})
    linkOeffner(a);
  plattform::linkOeffner = alt;
  EXPECT_EQ(geoeffnet, std::vector<std::string>{"https://obsproject.com/download"});
}

TEST(StarteOBS, ErhoehterStartWartetAufDieNachfrage) {
  // An obs program file that cannot be started directly (here: no program at all) is started through
  // the elevation prompt; that run must not end after a minute while the user still decides, and the
  // paths travel in the environment, never in the script.
  quorva::test::TempOrdner t;
  OBS o;
  o.Programm = t / "OBS's Ordner";
  std::string exe = plattform::obsProgrammPfad(o.Programm);
  test::schreibe(zuPfad(exe), "kein Programm");
  std::vector<std::pair<plattform::Befehl, std::chrono::milliseconds>> laeufe;
  auto alt = obsErhoehtStarten;
  obsErhoehtStarten = [&](const plattform::Befehl& b, std::chrono::milliseconds frist) -> Ergebnis<plattform::Ausgabe> {
    laeufe.emplace_back(b, frist);
    return plattform::Ausgabe{.code = 0};
  };
  auto r = o.StarteOBS();
  obsErhoehtStarten = alt;
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(laeufe.size(), 1u);
  EXPECT_GE(laeufe[0].second, std::chrono::hours(1));
  EXPECT_EQ(laeufe[0].first.programm, "powershell");
  const auto& u = laeufe[0].first.umgebung;
  EXPECT_NE(std::find(u.begin(), u.end(), std::pair<std::string, std::string>{"OBSQ_EXE", exe}), u.end());
  for (const auto& a : laeufe[0].first.argumente) EXPECT_EQ(a.find("OBS's Ordner"), std::string::npos) << a;
}

}  // namespace
}  // namespace quorva::obs
