// Self-update: the download and its checks, the swap with its rollback, the
// restart and the end of the process, the route and the clean-up at start.
#include "shell/selbst_update.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "basis/krypto.h"
#include "basis/sprache.h"
#include "plattform/dateien.h"
#include "plattform/prozesse.h"
#include "shell/update_hilfe.h"

namespace quorva::shell {
namespace {

namespace fs = std::filesystem;
using quorva::test::leseAlles;
using test::gibt;
using test::programmDatei;

constexpr const char* exePfad = "/uploads/obs-quorva/OBS-Quorva.exe";

std::string gross(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

class SelbstUpdateVonTest : public test::UpdateTest {
 protected:
  std::string adresse() const { return maker.url(exePfad); }
};

TEST_F(SelbstUpdateVonTest, GepruefteDateiErsetztDasProgrammStartetEsUndEndetNach700ms) {
  const std::string neu = programmDatei(1048576);  // exactly the smallest program file taken
  bediene(exePfad, 200, neu);
  // A checksum in upper-case hexadecimal matches the lower-case digest.
  auto r = SelbstUpdateVon(*app, adresse(), gross(sha256Hex(neu)));
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neu);
  EXPECT_EQ(leseAlles(programm + ".alt"), alteVersion);
  EXPECT_FALSE(gibt(programm + ".neu"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(programm).permissions(), fs::perms(0755));
#endif
  ASSERT_EQ(starts.size(), 1u);
  const plattform::Befehl& b = starts[0].befehl;
  EXPECT_EQ(b.programm, programm);
  EXPECT_TRUE(b.argumente.empty());
  EXPECT_EQ(zuPfad(b.ordner), zuPfad(programm).parent_path());
  EXPECT_FALSE(b.versteckt);  // the new program opens its window
  EXPECT_TRUE(starts[0].muGehalten);
  ASSERT_EQ(enden.size(), 1u);
  EXPECT_EQ(enden[0].code, 0);
  EXPECT_EQ(enden[0].nach, std::chrono::milliseconds(700));
  EXPECT_TRUE(enden[0].muGehalten);  // nothing that takes the lock starts before the end
  EXPECT_TRUE(test::frei(app->mu));  // only because this end returned
  EXPECT_EQ(gefragt(), std::vector<std::string>{exePfad});
}

TEST_F(SelbstUpdateVonTest, AbgelehnteDownloadsErsetzenNichts) {
  const std::string gut = programmDatei(2 * 1048576);
  const std::string unvollstaendig = "Download unvollständig";
  const std::string zuGross = programmDatei(104857601);
  struct Fall {
    const char* name;
    int status;
    std::string koerper;
    std::string erwartet;  // checksum
    std::string text;
    std::string adresse = "";  // "" = the maker's server
  };
  const std::vector<Fall> faelle{
      {"keine Prüfsumme", 200, gut, "",
       "Für diese Version liegt keine Prüfsumme vor. Bitte von Hand von Zelvo laden."},
      {"900 KiB mit MZ", 200, programmDatei(900 * 1024), sha256Hex(programmDatei(900 * 1024)), unvollstaendig},
      {"ein Byte unter 1 MiB", 200, programmDatei(1048575), sha256Hex(programmDatei(1048575)), unvollstaendig},
      {"2 MiB mit PK", 200, "PK" + gut.substr(2), sha256Hex("PK" + gut.substr(2)), unvollstaendig},
      {"Status 404", 404, gut, sha256Hex(gut), unvollstaendig},
      {"andere Prüfsumme", 200, gut, sha256Hex(gut + "x"),
       "Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt."},
      // Nothing beyond 100 MiB is read: the file cannot match its checksum.
      {"über 100 MiB", 200, zuGross, sha256Hex(zuGross),
       "Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt."},
      {"kein Server", 200, gut, sha256Hex(gut), "Download fehlgeschlagen",
       "http://127.0.0.1:" + std::to_string(quorva::test::freierPort()) + exePfad},
  };
  for (const Fall& f : faelle) {
    bediene(exePfad, f.status, f.koerper);
    auto r = SelbstUpdateVon(*app, f.adresse.empty() ? adresse() : f.adresse, f.erwartet);
    ASSERT_FALSE(r) << f.name;
    EXPECT_EQ(r.error().text, f.text) << f.name;
    unveraendert(f.name);
    if (f.erwartet.empty()) {
      EXPECT_TRUE(gefragt().empty()) << "nothing is downloaded without a checksum";
    }
  }
  setzeSpracheWert("en");
  bediene(exePfad, 200, programmDatei(900 * 1024));
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(programmDatei(900 * 1024)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Download incomplete");
  r = SelbstUpdateVon(*app, adresse(), "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "No checksum available for this version. Please download it manually from Zelvo.");
}

TEST_F(SelbstUpdateVonTest, WartetVorDemTauschAufDieLaufendeOperation) {
  const std::string neu = programmDatei(1048576);
  bediene(exePfad, 200, neu);
  std::unique_lock laufend(app->mu);  // an examination or a restore runs
  auto ergebnis = std::async(std::launch::async, [&] { return SelbstUpdateVon(*app, adresse(), sha256Hex(neu)); });
  // The download does not wait: the new file arrives beside the program.
  ASSERT_TRUE(warteAufNeu());
  EXPECT_EQ(ergebnis.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(leseAlles(programm), alteVersion);
  EXPECT_FALSE(gibt(programm + ".alt"));
  laufend.unlock();
  auto r = ergebnis.get();
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neu);
  ASSERT_EQ(enden.size(), 1u);
}

// A second update while the first waits to swap would rewrite the checked
// ".neu" under it: it is refused, and the first swaps in what it checked.
TEST_F(SelbstUpdateVonTest, ZweitesUpdateWaehrendDesErstenWirdAbgelehnt) {
  const std::string neu = programmDatei(1048576);
  const std::string anderes = "MZ" + std::string(1048576, 'y');
  bediene(exePfad, 200, neu);
  std::unique_lock laufend(app->mu);
  auto erstes = std::async(std::launch::async, [&] { return SelbstUpdateVon(*app, adresse(), sha256Hex(neu)); });
  ASSERT_TRUE(warteAufNeu());
  bediene(exePfad, 200, anderes);
  auto zweites = SelbstUpdateVon(*app, adresse(), sha256Hex(anderes));
  ASSERT_FALSE(zweites);
  EXPECT_EQ(zweites.error().text, "Ein Update läuft schon.");
  laufend.unlock();
  auto r = erstes.get();
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neu);
  ASSERT_EQ(enden.size(), 1u);
}

TEST_F(SelbstUpdateVonTest, MisslungeneUmbenennungLaesstDasProgrammUnterSeinemNamen) {
  const std::string neu = programmDatei(1048576);
  bediene(exePfad, 200, neu);
  // The running program cannot be renamed: the new file goes again.
  updateWege().umbenennen = [&](const std::string& von, const std::string& nach) -> Ergebnis<> {
    if (von == programm) return fehler("gesperrt");
    return plattform::ersetzeDatei(von, nach);
  };
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(neu));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "gesperrt");
  unveraendert("erste Umbenennung");

  // The new file cannot take the program's name: the old file gets it back; ".neu" stays.
  updateWege().umbenennen = [&](const std::string& von, const std::string& nach) -> Ergebnis<> {
    if (von == programm + ".neu") return fehler("belegt");
    return plattform::ersetzeDatei(von, nach);
  };
  r = SelbstUpdateVon(*app, adresse(), sha256Hex(neu));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "belegt");
  EXPECT_EQ(leseAlles(programm), alteVersion);
  EXPECT_EQ(leseAlles(programm + ".neu"), neu);
  EXPECT_FALSE(gibt(programm + ".alt"));
  warteAufEnde();
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(enden.empty());
  EXPECT_TRUE(test::frei(app->mu));
}

TEST_F(SelbstUpdateVonTest, NichtStartbareNeueDateiBleibtAmPlatzOhneEnde) {
  const std::string neu = programmDatei(1048576);
  bediene(exePfad, 200, neu);
  updateWege().starte = {};  // the system's own start: "MZ" and filler is no program it can run
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(neu));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neu);
  EXPECT_EQ(leseAlles(programm + ".alt"), alteVersion);
  EXPECT_FALSE(gibt(programm + ".neu"));
  EXPECT_TRUE(enden.empty());
  EXPECT_TRUE(test::frei(app->mu));
}

TEST_F(SelbstUpdateVonTest, NichtSchreibbareNeuDateiAendertNichts) {
  const std::string neu = programmDatei(1048576);
  bediene(exePfad, 200, neu);
  // A folder holds the name of ".neu": writing there fails with the system's reason.
  tmp.schreibe("Programm/OBS-Quorva.exe.neu/drin", "x");
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(neu));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().text.empty());
  EXPECT_EQ(leseAlles(programm), alteVersion);
  EXPECT_EQ(leseAlles(programm + ".neu/drin"), "x");
  EXPECT_FALSE(gibt(programm + ".alt"));
  warteAufEnde();
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(enden.empty());
}

// On Windows a running program cannot be overwritten or removed, only
// renamed: the swap works on the running file. This test swaps the running
// test program for a copy of itself and puts it back afterwards.
TEST_F(SelbstUpdateVonTest, TauschBenenntDasLaufendeProgrammUm) {
#ifndef _WIN32
  GTEST_SKIP() << "only on Windows: the running program file there can only be renamed";
#else
  updateWege().eigenesProgramm = {};
  const std::string selbst = plattform::eigenesProgramm();
  ASSERT_FALSE(selbst.empty());
  ASSERT_FALSE(gibt(selbst + ".alt"));
  const std::string bytes = leseAlles(selbst);
  ASSERT_TRUE(bytes.starts_with("MZ"));
  ASSERT_GE(bytes.size(), 1048576u);
  ASSERT_LE(bytes.size(), 104857600u);
  struct Zurueck {
    std::string pfad;
    ~Zurueck() {
      std::error_code ec;
      if (!fs::exists(zuPfad(pfad + ".alt"), ec)) return;
      fs::remove(zuPfad(pfad), ec);
      fs::rename(zuPfad(pfad + ".alt"), zuPfad(pfad), ec);
    }
  } zurueck{selbst};
  bediene(exePfad, 200, bytes);
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(bytes));
  ASSERT_TRUE(r) << r.error().text;
  warteAufEnde();
  EXPECT_TRUE(gibt(selbst + ".alt"));  // the running program, under its new name
  EXPECT_EQ(leseAlles(selbst), bytes);
  EXPECT_FALSE(gibt(selbst + ".neu"));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].befehl.programm, selbst);
  ASSERT_EQ(enden.size(), 1u);
#endif
}

// Elsewhere the download would be a Windows program in place of this one.
TEST_F(SelbstUpdateVonTest, AusserhalbVonWindowsWirdNichtsErsetzt) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows program is the one the maker publishes";
#else
  updateWege().eigenesProgramm = {};
  const std::string selbst = plattform::eigenesProgramm();
  const std::string bytes = programmDatei(1048576);
  bediene(exePfad, 200, bytes);
  auto r = SelbstUpdateVon(*app, adresse(), sha256Hex(bytes));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Das Selbst-Update ersetzt nur das Windows-Programm; hier wurde nichts ersetzt.");
  EXPECT_FALSE(gibt(selbst + ".neu"));
  EXPECT_FALSE(gibt(selbst + ".alt"));
  EXPECT_TRUE(starts.empty());
#endif
}

class SelbstUpdateRoute : public test::UpdateTest {
 protected:
  void regeln(std::string neueste, std::string sha) {
    auto r = std::make_shared<analyse::RemoteRegeln>();
    r->NeuesteApp = std::move(neueste);
    r->AppSha256 = std::move(sha);
    std::lock_guard l(app->regelnMu);
    app->regelnGeladen = true;
    app->remote = std::move(r);
  }
};

TEST_F(SelbstUpdateRoute, OhneNeuereVersionWirdNichtsGeladen) {
  const std::string neu = programmDatei(1048576);
  bediene(exePfad, 200, neu);
  struct Fall {
    const char* name;
    std::optional<std::string> neueste;  // nullopt: no rules at all
  };
  const Fall faelle[] = {{"keine Regeln", std::nullopt}, {"keine Version", ""}, {"gleich", "0.9.12"},
                         {"älter", "0.9.11"}, {"0.9.9 ist älter als 0.9.12", "0.9.9"}};
  for (const Fall& f : faelle) {
    if (f.neueste) regeln(*f.neueste, sha256Hex(neu));
    else {
      std::lock_guard l(app->regelnMu);
      app->regelnGeladen = true;
      app->remote = nullptr;
    }
    auto r = selbstUpdate(*app, Anfrage{});
    ASSERT_FALSE(r) << f.name;
    EXPECT_EQ(r.error().text, "Du hast schon die neueste Version.") << f.name;
    unveraendert(f.name);
  }
  setzeSpracheWert("en");
  auto r = selbstUpdate(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "You already have the latest version.");
  EXPECT_TRUE(gefragt().empty());
}

TEST_F(SelbstUpdateRoute, NeuereVersionKommtVomMakerServer) {
  const std::string neu = programmDatei(1048576 + 5);
  bediene(exePfad, 200, neu);
  regeln("0.9.13", "");  // newer, but nothing signed to check it with
  auto r = selbstUpdate(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Für diese Version liegt keine Prüfsumme vor. Bitte von Hand von Zelvo laden.");
  EXPECT_TRUE(gefragt().empty());

  regeln("0.10.0", sha256Hex(neu));
  r = selbstUpdate(*app, Anfrage{});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(schreibeJson(*r, jsonApi), "{\"ok\":true}\n");
  warteAufEnde();
  EXPECT_EQ(leseAlles(programm), neu);
  EXPECT_EQ(gefragt(), std::vector<std::string>{exePfad});  // outside internal builds no manifest is asked
  EXPECT_EQ(enden.size(), 1u);
}

}  // namespace
}  // namespace quorva::shell
