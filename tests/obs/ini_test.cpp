/*
 * Checks that the INI reader and writer leave alone what they were not asked to change, and where
 * new keys and sections go. Some tests take a file on disk through LeseIni, Setze and Speichern
 * and compare the raw bytes afterwards. The others build an Ini in memory with IniAusText and look
 * at Wert or Bytes(), which is enough for the parsing and insertion rules. Each test makes its own
 * Ini, so the tests do not depend on their order.
 */
#include "obs/ini.h"

#include <gtest/gtest.h>

#include "obs/obs_hilfe.h"

namespace quorva::obs {
namespace {

using test::TempOrdner;

// Ends each element with nl, the last one too, so zeilen({"[A]", "x=1"}) gives "[A]\nx=1\n" and an
// empty string in the list becomes a blank line.
std::string zeilen(std::initializer_list<const char*> z, const char* nl = "\n") {
  std::string s;
  for (auto* l : z) s += std::string(l) + nl;
  return s;
}

// The files real OBS 29 wrote on its first run and at its exit come back byte for byte.
TEST(Ini, EchteObsDateienUnveraendert) {
  for (const char* name : {"global.ini", "basic.ini"}) {
    TempOrdner t;
    std::string original = test::fixture(name);
    ASSERT_FALSE(original.empty()) << name;
    test::schreibe(t / name, original);
    auto ini = LeseIni(t / std::string(name));
    ASSERT_TRUE(ini) << ini.error().text;
    ASSERT_TRUE(ini->Speichern());
    EXPECT_EQ(test::lies(t / std::string(name)), original) << name;
    // The temporary file must be gone after a successful save.
    EXPECT_FALSE(test::fs::exists(t / (std::string(name) + ".rirevedud.tmp")));
  }
}

TEST(Ini, EchteGlobalIniWerte) {
  Ini ini = IniAusText("global.ini", test::fixture("global.ini"));
  EXPECT_EQ(ini.Wert("Basic", "SceneCollectionFile"), "Untitled");
  EXPECT_EQ(ini.Wert("Basic", "ProfileDir"), "Untitled");
  EXPECT_EQ(ini.Wert("OBSWebSocket", "ServerPort"), "4455");
  EXPECT_EQ(ini.Wert("basic", "ProfileDir"), "");  // section names keep their case
  // A change of one existing key changes exactly that one line.
  Ini neu = ini;
  neu.Setze("OBSWebSocket", "ServerPort", "4466");
  // The loop below indexes both lists by the same i, so their sizes must match before it runs.
  ASSERT_EQ(neu.zeilen.size(), ini.zeilen.size());
  int anders = 0;
  for (std::size_t i = 0; i < ini.zeilen.size(); ++i) anders += ini.zeilen[i] != neu.zeilen[i];
  EXPECT_EQ(anders, 1);
  EXPECT_EQ(neu.Wert("OBSWebSocket", "ServerPort"), "4466");
}

TEST(Ini, BomUndCrlfBleiben) {
  TempOrdner t;
  auto pfad = t / "basic.ini";
  test::schreibe(pfad, "\xEF\xBB\xBF[Video]\r\nFPSCommon=30\r\n");
  auto ini = LeseIni(pfad);
  ASSERT_TRUE(ini);
  // Both marks are noted while reading, since the save has to put them back; the bytes compared at
  // the end differ from the input only in 30 and 60.
  EXPECT_TRUE(ini->bom);
  EXPECT_TRUE(ini->crlf);
  EXPECT_EQ(ini->Wert("Video", "FPSCommon"), "30");
  ini->Setze("Video", "FPSCommon", "60");
  ASSERT_TRUE(ini->Speichern());
  EXPECT_EQ(test::lies(pfad), "\xEF\xBB\xBF[Video]\r\nFPSCommon=60\r\n");
}

// Setze first looks for the key in every block of the section and adds it to the first block only
// if none has it. With "[A] a=1 [B] b=1 [A] x=1", setting x changes the last line. The key is the
// text before "=" without its indentation but with blanks at its end, so "   x = 1" holds the key
// "x " and is passed over when "x" is set.
TEST(Ini, Einfuegeregeln) {
  struct Fall {
    const char* name;
    std::string vorher;
    const char *sektion, *schluessel, *wert;
    std::string nachher;
  };
  // A new key goes directly before the next header, below any blank line, but in the last block
  // above the blank lines at the end. A new section is set off by one blank line unless the last
  // line is already blank or the file is empty. CR and LF are dropped from a value, so
  // "2\r\n[B]\nk=v" stays on one line as "2[B]k=v".
  const Fall faelle[] = {
      {"vor dem naechsten Kopf, Leerzeile bleibt oben", zeilen({"[A]", "x=1", "", "[B]"}), "A", "y", "2",
       zeilen({"[A]", "x=1", "", "y=2", "[B]"})},
      {"letzter Block: Leerzeilen am Ende bleiben unten", zeilen({"[A]", "x=1", "", ""}), "A", "y", "2",
       zeilen({"[A]", "x=1", "y=2", "", ""})},
      {"neue Sektion nach Leerzeile", zeilen({"[A]", "x=1"}), "S", "k", "v", zeilen({"[A]", "x=1", "", "[S]", "k=v"})},
      {"neue Sektion, letzte Zeile schon leer", zeilen({"[A]", "x=1", ""}), "S", "k", "v",
       zeilen({"[A]", "x=1", "", "[S]", "k=v"})},
      {"leere Datei", "", "S", "k", "v", zeilen({"[S]", "k=v"})},
      {"eingerueckt: ersetzt ohne Einzug", zeilen({"[A]", "   x = 1", "  x=1"}), "A", "x", "9",
       zeilen({"[A]", "   x = 1", "x=9"})},
      {"Leerzeichen vor = ist ein anderer Schluessel", zeilen({"[A]", "x =1"}), "A", "x", "2",
       zeilen({"[A]", "x =1", "x=2"})},
      {"zweiter Block derselben Sektion", zeilen({"[A]", "a=1", "[B]", "b=1", "[A]", "x=1"}), "A", "x", "2",
       zeilen({"[A]", "a=1", "[B]", "b=1", "[A]", "x=2"})},
      {"neuer Schluessel im ersten Block", zeilen({"[A]", "a=1", "[B]", "[A]", "c=1"}), "A", "x", "2",
       zeilen({"[A]", "a=1", "x=2", "[B]", "[A]", "c=1"})},
      {"Zeilenende im Wert schreibt keine neue Sektion", zeilen({"[A]", "x=1"}), "A", "x", "2\r\n[B]\nk=v",
       zeilen({"[A]", "x=2[B]k=v"})},
      {"ohne Sektion, vor dem ersten Kopf", zeilen({"k=1", "[A]"}), "", "n", "2", zeilen({"k=1", "n=2", "[A]"})},
      {"Kleinschreibung ist eine andere Sektion", zeilen({"[basic]", "x=1"}), "Basic", "x", "2",
       zeilen({"[basic]", "x=1", "", "[Basic]", "x=2"})},
  };
  for (const auto& f : faelle) {
    Ini ini = IniAusText("x.ini", f.vorher);
    ini.Setze(f.sektion, f.schluessel, f.wert);
    EXPECT_EQ(ini.Bytes(), f.nachher) << f.name;
  }
}

TEST(Ini, WertRegeln) {
  // Lines before the first header belong to the section "". The second "[A]" repeats x, and the
  // first value wins when reading.
  Ini ini = IniAusText("x.ini", zeilen({"oben=1", "[A]", "  x=  1  ", "A=b=c", "=nein", "k =leer", "[A]", "x=2",
                                        "[ A ]", "y=3"}));
  EXPECT_EQ(ini.Wert("", "oben"), "1");
  EXPECT_EQ(ini.Wert("A", "x"), "  1");  // blanks after "=" stay, trailing ones go
  EXPECT_EQ(ini.Wert("A", "A"), "b=c");
  // The line "=nein" has an empty key and is not found by it; the answer is the same empty string
  // as for a missing key.
  EXPECT_EQ(ini.Wert("A", ""), "");
  EXPECT_EQ(ini.Wert("A", "k"), "");
  EXPECT_EQ(ini.Wert("A", "k "), "leer");
  EXPECT_EQ(ini.Wert(" A ", "y"), "3");
  EXPECT_EQ(ini.Wert("A", "y"), "");
}

TEST(Ini, Zeilenenden) {
  struct Fall {
    std::string vorher, nachher;
  };
  // A single CR LF is enough to turn the whole file to CR LF. Empty text stays empty and gains no
  // line end.
  const Fall faelle[] = {
      {"[A]\nx=1", "[A]\nx=1\n"},               // a last line without line end gains one
      {"[A]\nx=1\r\n", "[A]\r\nx=1\r\n"},       // mixed endings all become CR LF
      {"[A]\r\r\nx=1\r\n", "[A]\r\nx=1\r\n"},   // every CR at a line's end goes
      {"", ""},
      {"\n\n", "\n\n"},
  };
  for (const auto& f : faelle) EXPECT_EQ(IniAusText("x", f.vorher).Bytes(), f.nachher) << f.vorher;
}

TEST(Ini, Fehler) {
  TempOrdner t;
  auto fehlt = LeseIni(t / "fehlt.ini");
  ASSERT_FALSE(fehlt);
  EXPECT_FALSE(fehlt.error().text.empty());
  // A failed save leaves the old file alone.
  Ini ini = IniAusText((test::fs::path(t / "nicht") / "da.ini").string(), "[A]\n");
  EXPECT_FALSE(ini.Speichern());
  // Saving does not create missing parent folders, which is what makes this save fail.
  EXPECT_FALSE(test::fs::exists(t / "nicht"));
}

}  // namespace
}  // namespace quorva::obs
