#include "plattform/dateien.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "basis/krypto.h"
#include "basis/pfad.h"
#include "hilfe/umgebung.h"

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

// Removes a tree of any path length (the library's remove_all reads folders
// through the C runtime, which on Windows stops at 260 characters).
void entferne(const fs::path& p) {
  if (auto e = leseOrdner(pfadText(p)))
    for (const auto& x : *e) {
      if (x.art == OrdnerEintrag::Art::Ordner) entferne(p / zuPfad(x.name));
      else fs::remove(p / zuPfad(x.name));
    }
  std::error_code ec;
  fs::remove(p, ec);
}

class Dateien : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner = fs::temp_directory_path() /
             ("quorva-dateien-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    entferne(ordner);
    fs::create_directories(ordner);
  }
  void TearDown() override { entferne(ordner); }
  fs::path ordner;
};

TEST_F(Dateien, ErsetztEinVorhandenesZiel) {
  schreibe(ordner / "basic.ini.rirevedud.tmp", "neu");
  schreibe(ordner / "basic.ini", "alt und laenger");
  ASSERT_TRUE(ersetzeDatei((ordner / "basic.ini.rirevedud.tmp").string(), (ordner / "basic.ini").string()));
  EXPECT_EQ(lies(ordner / "basic.ini"), "neu");
  EXPECT_FALSE(fs::exists(ordner / "basic.ini.rirevedud.tmp"));
}

TEST_F(Dateien, LegtEinFehlendesZielAn) {
  schreibe(ordner / "a.tmp", "x");
  ASSERT_TRUE(ersetzeDatei((ordner / "a.tmp").string(), (ordner / "a.json").string()));
  EXPECT_EQ(lies(ordner / "a.json"), "x");
}

TEST_F(Dateien, OhneQuelleBleibtDasZielUnberuehrt) {
  schreibe(ordner / "ziel", "bleibt");
  auto e = ersetzeDatei((ordner / "fehlt").string(), (ordner / "ziel").string());
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().text.empty());
  EXPECT_EQ(lies(ordner / "ziel"), "bleibt");
}

// A folder well past the 260 characters Windows once allowed, with umlauts and an emoji.
fs::path tieferOrdner(const fs::path& basis) {
  fs::path p = basis;
  for (int i = 0; i < 8; ++i) p /= zuPfad("Ordner mit langem Namen " + std::to_string(i) + " für OBS 😀");
  fs::create_directories(p);
  return p;
}

TEST_F(Dateien, LeseOrdnerNenntJedenEintragMitSeinerArt) {
  for (const fs::path& o : {ordner, tieferOrdner(ordner)}) {
    SCOPED_TRACE(pfadText(o));
    schreibe(o / zuPfad("Jürgen's Datei.txt"), "x");
    fs::create_directory(o / "unter");
    auto e = leseOrdner(pfadText(o));
    ASSERT_TRUE(e) << e.error().text;
    std::vector<std::pair<std::string, OrdnerEintrag::Art>> gesehen;
    for (const auto& x : *e)
      if (!x.name.starts_with("Ordner mit langem")) gesehen.emplace_back(x.name, x.art);
    std::sort(gesehen.begin(), gesehen.end());
    using Art = OrdnerEintrag::Art;
    EXPECT_EQ(gesehen, (std::vector<std::pair<std::string, Art>>{{"Jürgen's Datei.txt", Art::Datei}, {"unter", Art::Ordner}}));
  }
  EXPECT_GT(pfadText(tieferOrdner(ordner)).size(), 300u);
  EXPECT_FALSE(leseOrdner(pfadText(ordner / "fehlt")));
  auto leer = leseOrdner(pfadText(ordner / "unter"));
  ASSERT_TRUE(leer);
  EXPECT_TRUE(leer->empty());
}

TEST_F(Dateien, LeseOrdnerFolgtKeinemLink) {
#ifdef _WIN32
  GTEST_SKIP() << "only on Linux: symbolic links need a privilege on Windows";
#endif
  fs::create_directory(ordner / "echt");
  fs::create_directory_symlink(ordner / "echt", ordner / "link");
  auto e = leseOrdner(pfadText(ordner));
  ASSERT_TRUE(e);
  for (const auto& x : *e)
    EXPECT_EQ(x.art, x.name == "link" ? OrdnerEintrag::Art::Link : OrdnerEintrag::Art::Ordner) << x.name;
}

TEST_F(Dateien, NeueDateiNurWoNochNichtsIst) {
  for (const fs::path& o : {ordner, tieferOrdner(ordner)}) {
    std::string pfad = pfadText(o / zuPfad("Sicherung 😀.zip"));
    auto d = NeueDatei::erzeuge(pfad);
    ASSERT_TRUE(d) << d.error().text;
    ASSERT_TRUE(d->schreibe("erste"));
    ASSERT_TRUE(d->schreibe(" Zeile"));
    ASSERT_TRUE(d->schliesse());
    EXPECT_EQ(lies(zuPfad(pfad)), "erste Zeile");

    // A second writer of the same name is refused and changes nothing.
    auto zweite = NeueDatei::erzeuge(pfad);
    ASSERT_FALSE(zweite);
    EXPECT_TRUE(zweite.error().schonDa);
    EXPECT_EQ(lies(zuPfad(pfad)), "erste Zeile");
  }
  auto ohneOrdner = NeueDatei::erzeuge(pfadText(ordner / "fehlt" / "a.zip"));
  ASSERT_FALSE(ohneOrdner);
  EXPECT_FALSE(ohneOrdner.error().schonDa);
  EXPECT_FALSE(ohneOrdner.error().text.empty());
}

// A held file is read through its handle; on every system the path's last
// place must be the file itself, and what is read is what was held.
TEST_F(Dateien, GehalteneDateiLiestWasGehaltenWird) {
  for (const fs::path& o : {ordner, tieferOrdner(ordner)}) {
    const fs::path p = o / zuPfad("Installer 😀.exe");
    schreibe(p, "MZ installer");
    auto g = GehalteneDatei::oeffne(pfadText(p));
    ASSERT_TRUE(g) << g.error().text;
    EXPECT_EQ(*g->sha256Hex(), sha256Hex("MZ installer"));
    EXPECT_EQ(*g->sha256Hex(), sha256Hex("MZ installer"));  // from the first byte again
    EXPECT_TRUE(g->dieselbe());
  }
  EXPECT_FALSE(GehalteneDatei::oeffne(pfadText(ordner / "fehlt.exe")));
  EXPECT_FALSE(GehalteneDatei::oeffne(pfadText(ordner)));  // a folder
}

TEST_F(Dateien, GehalteneDateiMerktDenTausch) {
  QUORVA_NUR_LINUX("the system stops nobody from replacing an open file; symbolic links");
  schreibe(ordner / "setup.exe", "echt");
  auto g = GehalteneDatei::oeffne(pfadText(ordner / "setup.exe"));
  ASSERT_TRUE(g) << g.error().text;
  // Another file put in its place: the held one is still what is read, and
  // the path no longer names it.
  schreibe(ordner / "anders.exe", "boese");
  fs::rename(ordner / "anders.exe", ordner / "setup.exe");
  EXPECT_EQ(*g->sha256Hex(), sha256Hex("echt"));
  EXPECT_FALSE(g->dieselbe());
  // A link in the path's last place is not followed, held or checked.
  fs::create_symlink(ordner / "setup.exe", ordner / "link.exe");
  EXPECT_FALSE(GehalteneDatei::oeffne(pfadText(ordner / "link.exe")));
  auto h = GehalteneDatei::oeffne(pfadText(ordner / "setup.exe"));
  ASSERT_TRUE(h);
  fs::remove(ordner / "setup.exe");
  fs::create_symlink(ordner / "anders", ordner / "setup.exe");
  schreibe(ordner / "anders", "boese");
  EXPECT_FALSE(h->dieselbe());
}

TEST_F(Dateien, LeseDateiGanzOderMitDemGrundDesSystems) {
  for (const fs::path& o : {ordner, tieferOrdner(ordner)}) {
    fs::path p = o / zuPfad("Jürgen's Log 😀.txt");
    std::string gross(3'000'001, 'x');
    schreibe(p, gross);
    auto e = leseDatei(pfadText(p));
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_TRUE(*e == gross);
    schreibe(p, "");
    EXPECT_EQ(leseDatei(pfadText(p)), std::string());
  }
  // A folder in the place of a scene collection says so, on every system alike.
  fs::create_directory(ordner / "Szene.json");
  auto ordnerStattDatei = leseDatei(pfadText(ordner / "Szene.json"));
  ASSERT_FALSE(ordnerStattDatei);
  EXPECT_EQ(ordnerStattDatei.error().text, std::make_error_code(std::errc::is_a_directory).message());
  auto fehlt = leseDatei(pfadText(ordner / "fehlt.txt"));
  ASSERT_FALSE(fehlt);
  EXPECT_FALSE(fehlt.error().text.empty());
}

}  // namespace
}  // namespace quorva::plattform
