// The elevated plugin paths on Windows itself (and under wine): a job file
// rewritten while the elevation prompt is open is not run by the second
// instance, the Windows program; a downloaded installer is held so that
// nobody can change it while it starts and runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "basis/json.h"
#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"
#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"
#include "reparatur/plugin_auftrag_hilfe.h"
#include "reparatur/plugins.h"

namespace quorva::reparatur {
namespace {

using namespace pluginjob;

// The stand-in prompt: another program rewrites the job while the user
// reads the prompt, then the Windows program runs as the second instance
// with the command line the first instance gave it.
Ergebnis<int> alsZweiteInstanz(const plattform::Befehl& b, const std::string& neuerAuftrag) {
  if (!neuerAuftrag.empty()) schreibe(b.argumente.at(1), neuerAuftrag);
  plattform::Befehl echt = b;
  echt.programm = QUORVA_PROGRAMM;
  auto aus = plattform::fuehreAus(echt, std::chrono::seconds(60));
  if (!aus) return std::unexpected(aus.error());
  return aus->code;
}

TEST(PluginsWin, AuftragNachDemSchreibenGeaendertLaeuftNicht) {
  setzeSpracheWert("de");
  JobUmgebung u;
  schreibe(unter(u.prog, "obs-plugins/64bit/anderes.dll"), "anderes");
  pluginAdmin = [] { return false; };
  // The rewritten job removes another plugin, with its backup elsewhere.
  std::string geschrieben, untergeschoben;
  u.laeufer([&](const plattform::Befehl& b) {
    geschrieben = test::leseAlles(b.argumente.at(1));
    auto j = leseJson(geschrieben);
    EXPECT_TRUE(j);
    untergeschoben = job(nullptr, u.prog, (*j)["sicherung"].text(), (*j)["ergebnis"].text(), "de");
    untergeschoben.replace(untergeschoben.find("\"alt\""), 5, "\"anderes\"");
    return alsZweiteInstanz(b, untergeschoben);
  });
  auto r = AktualisierePlugins(u.obs, {}, {"alt"});
  ASSERT_NE(geschrieben, untergeschoben);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "Die Plugin-Installation hat kein Ergebnis gemeldet. Bitte in OBS prüfen, ob alles startet.");
  EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/anderes.dll")), "anderes");
  EXPECT_EQ(test::leseAlles(unter(u.prog, "obs-plugins/64bit/alt.dll")), "dll");
  EXPECT_FALSE(gibts(unter(u.daten, "Plugin-Sicherungen")));

  // Left as it was written, the same job runs.
  u.laeufer([&](const plattform::Befehl& b) { return alsZweiteInstanz(b, ""); });
  r = AktualisierePlugins(u.obs, {}, {"alt"});
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0], "alt entfernt (2 Teile in die Sicherung verschoben)");
  EXPECT_FALSE(gibts(unter(u.prog, "obs-plugins/64bit/alt.dll")));
  EXPECT_TRUE(gibts(unter(u.prog, "obs-plugins/64bit/anderes.dll")));
}

TEST(PluginsWin, InstallerWirdGehaltenBisEsEndet) {
  TempOrdner t;
  const std::string exe = t.schreibe("dl/setup.exe", "MZ echt");
  bool gesperrt = false;
  pluginInstaller = [&](const plattform::Befehl& b) -> Ergebnis<int> {
    // While it runs, nobody can write the file it was started from.
    HANDLE h = CreateFileW(zuPfad(b.programm).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    gesperrt = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return 0;
  };
  auto r = starteGeprueft(exe, sha256Hex("MZ echt"));
  pluginInstaller = [](const plattform::Befehl& b) -> Ergebnis<int> {
    auto aus = plattform::fuehreAus(b, std::chrono::hours(24));
    if (!aus) return std::unexpected(aus.error());
    return aus->code;
  };
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_TRUE(gesperrt);
  // Afterwards it is the user's file again.
  HANDLE h = CreateFileW(zuPfad(exe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace
}  // namespace quorva::reparatur
