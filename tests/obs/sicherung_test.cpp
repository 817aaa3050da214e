/*
 * Checks how backups of an OBS configuration folder are made, listed, unpacked and restored, using
 * real files and real ZIP archives in temporary folders. A typical test fills the folder that
 * Umfeld provides, calls the function under test and then opens the resulting archive with
 * leseZip, which uses libzip directly instead of the backup code. Archives with hostile or damaged
 * content come from baueZip or are written as plain bytes. Umfeld redirects the home and backup
 * folders through environment variables, so it must exist before the first call that looks them
 * up. Language and test clock are shared state too: tests that compare message texts set the
 * language first.
 */
#include "obs/sicherung.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstring>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/obs_hilfe.h"
#include "plattform/dateien.h"
#include "plattform/prozesse.h"

namespace quorva::obs {
namespace {

namespace fs = std::filesystem;
using test::SetzeUmgebung;
using test::TempOrdner;

// Expected texts in the tests are written in English, so a test holds one of these while it
// compares them. The destructor sets "de" whatever language was active before; it does not restore
// an earlier value.
struct Englisch {
  Englisch() { setzeSpracheWert("en"); }
  ~Englisch() { setzeSpracheWert("de"); }
};

// A home with its own backup folder, so nothing touches the real one.
struct Umfeld {
  // Must stay the first member: the two variables below build their paths from it, and since
  // members are destroyed in reverse order, the folder outlives them.
  TempOrdner t;
  SetzeUmgebung heim{quorva::test::heimVariable, t / "heim"};
  // The constructor creates the home and the OBS folder but not this one. Tests rely on that:
  // Verweigert takes its absence as proof that no backup was started.
  SetzeUmgebung sich{"RIREVEDUD_SICHERUNGEN", t / "heim/Sicherungen"};
  OBS obs;
  Umfeld() {
    fs::create_directories(zuPfad(t / "heim"));
    obs.Ordner = t / "obs-studio";
    fs::create_directories(zuPfad(obs.Ordner));
  }
  fs::path ordner() const { return zuPfad(obs.Ordner); }
  fs::path sicherungen() const { return zuPfad(t / "heim/Sicherungen"); }
};

// The vectors run in parallel: index i in each belongs to entry i of the archive, in archive
// order. Tests use this to pick the mode, time or content of a known entry.
struct ZipInhalt {
  std::vector<std::string> namen;
  std::vector<zip_uint16_t> methoden;
  std::vector<std::string> daten;
  std::vector<std::uint32_t> modi;
  std::vector<time_t> zeiten;
  std::string kommentar;
  bool hatKommentar = false;
};

// Reads the whole archive into memory. If it cannot be opened, the test is marked as failed and an
// empty result comes back; an ASSERT is not possible here because it needs a function returning
// void.
ZipInhalt leseZip(const std::string& pfad) {
  ZipInhalt z;
  int code = 0;
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening, so an archive with
  // contradictory headers already fails here.
  zip_t* za = zip_open(pfad.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  EXPECT_NE(za, nullptr) << pfad;
  if (!za) return z;
  int laenge = 0;
  // The raw flag returns the comment's bytes without conversion, and the length is passed
  // separately, so the text is copied by length and not up to a null byte.
  if (const char* k = zip_get_archive_comment(za, &laenge, ZIP_FL_ENC_RAW)) {
    z.kommentar.assign(k, static_cast<std::size_t>(laenge));
    z.hatKommentar = laenge > 0;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    z.namen.push_back(st.name);
    z.methoden.push_back(st.comp_method);
    z.zeiten.push_back(st.mtime);
    zip_uint8_t sys;
    zip_uint32_t attr;
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &sys, &attr);
    // Unix modes sit in the upper 16 bits of the external attributes: 0100640 << 16 in the archive
    // becomes 0100640 here, file type and permissions together.
    z.modi.push_back(attr >> 16);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    std::string d(st.size, '\0');
    if (f) {
      zip_fread(f, d.data(), st.size);
      zip_fclose(f);
    }
    z.daten.push_back(d);
  }
  // Closes the archive without writing anything back, which is enough for a reader.
  zip_discard(za);
  return z;
}

// The archive passes a check: unzip, a reader independent of the writer, where
// it exists. Windows has no unzip; there libzip checks the archive's structure
// and reads every entry to its end, which compares each entry's CRC.
void unzipTestet(const std::string& pfad) {
#ifdef _WIN32
  int code = 0;
  zip_t* za = zip_open(pfad.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  ASSERT_NE(za, nullptr) << pfad << ": libzip error " << code;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr) << pfad << " #" << i << ": " << zip_strerror(za);
    if (!f) continue;
    char puffer[65536];
    zip_int64_t n = 0;
    // The data is thrown away; what counts is how the loop ends. zip_fread gives 0 at the end of
    // the entry and a negative value on an error, which the check after the loop tells apart.
    while ((n = zip_fread(f, puffer, sizeof puffer)) > 0) {
    }
    EXPECT_EQ(n, 0) << pfad << " #" << i << ": " << zip_file_strerror(f);
    EXPECT_EQ(zip_fclose(f), 0) << pfad << " #" << i;
  }
  zip_discard(za);
#else
  auto r = plattform::fuehreAus({.programm = "unzip", .argumente = {"-t", pfad}});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->code, 0) << r->aus << r->fehler;
#endif
}

// Writes an archive with the given raw entry names and contents.
void baueZip(const std::string& pfad, const std::vector<std::pair<std::string, std::string>>& eintraege,
             bool alsLink = false) {
  int code = 0;
  zip_t* za = zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  // The buffers must live until zip_close reads them.
  std::vector<std::string> halter;
  // Without the reserve, a growing vector would move its strings. A short string keeps its
  // characters inside the object, so the pointers already handed to libzip would then point to
  // freed memory.
  halter.reserve(eintraege.size());
  for (const auto& [name, daten] : eintraege) {
    halter.push_back(daten);
    // The final 0 tells libzip not to free the buffer, since the string in halter owns it.
    zip_source_t* q = zip_source_buffer(za, halter.back().data(), halter.back().size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), q, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << name << ": " << zip_strerror(za);
    // 0120777 is the Unix mode of a symbolic link (type 0120000, permissions 0777), shifted into
    // the upper half of the attributes. The entry's content then serves as the link's target.
    if (alsLink) zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  // Up to here the entries are only registered; closing compresses them and writes the file.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

TEST(Sicherung, InhaltUndForm) {
  Englisch e;
  Umfeld u;
  test::schreibe(u.ordner() / "global.ini", "[General]\nFirstRun=false\n");
  test::schreibe(u.ordner() / "basic/scenes/Stream.json", std::string(100'000, 'x'));
  // From here on, wanted and unwanted files are mixed. Left out are the temporary file, the
  // contents of Cache and GPUCache, crashes and updates; Cookies, right beside the Cache folder,
  // is kept.
  test::schreibe(u.ordner() / "basic/scenes/Stream.json.rirevedud.tmp", "halb");
  test::schreibe(u.ordner() / "basic/profiles/Haupt/basic.ini", "[Video]\nFPSCommon=30\n");
  test::schreibe(u.ordner() / "plugin_config/obs-browser/Cache/data_0", "cache");
  test::schreibe(u.ordner() / "plugin_config/obs-browser/Cookies", "keks");
  test::schreibe(u.ordner() / "plugin_config/obs-browser/GPUCache/x", "x");
  test::schreibe(u.ordner() / "crashes/Crash 1.txt", "crash");
  test::schreibe(u.ordner() / "updates/u.bin", "u");
  test::schreibe(u.ordner() / "cache/klein", "kleines cache bleibt");  // names compare with case
  test::schreibe(u.ordner() / "logs/2025-01-01 10-00-00.txt", "log");
  // An empty folder gets no entry of its own: "leer" is missing from the expected names below.
  fs::create_directories(u.ordner() / "leer");
  fs::permissions(u.ordner() / "global.ini", fs::perms(0640));
  // Two days back, so that the time in the archive can only match if it was taken from the file
  // and not from the moment of the backup.
  fs::last_write_time(u.ordner() / "global.ini", fs::last_write_time(u.ordner() / "global.ini") - std::chrono::hours(48));
#ifndef _WIN32
  // A link to a file outside the folder is not followed into the backup.
  // (The standard library here makes no links on Windows.)
  TempOrdner draussen;
  test::schreibe(zuPfad(draussen / "geheim"), "geheim");
  fs::create_symlink(zuPfad(draussen / "geheim"), u.ordner() / "link");
#endif

  auto pfad = ErstelleSicherung(u.obs, "Vor der Reparatur");
  ASSERT_TRUE(pfad) << pfad.error().text;
  EXPECT_EQ(zuPfad(*pfad).parent_path(), u.sicherungen());
  EXPECT_TRUE(pfadText(zuPfad(*pfad).filename()).starts_with("OBS-Sicherung-"));
  auto z = leseZip(*pfad);
  // Names are relative to the OBS folder, use "/" and come in sorted order. The indexes below
  // depend on this order: 1 is Stream.json, 3 is global.ini.
  EXPECT_EQ(z.namen, (std::vector<std::string>{"basic/profiles/Haupt/basic.ini", "basic/scenes/Stream.json",
                                               "cache/klein", "global.ini", "logs/2025-01-01 10-00-00.txt",
                                               "plugin_config/obs-browser/Cookies"}));
  for (auto m : z.methoden) EXPECT_EQ(m, ZIP_CM_DEFLATE);
  EXPECT_EQ(z.kommentar, "Vor der Reparatur");
  EXPECT_EQ(z.daten[1], std::string(100'000, 'x'));
#ifndef _WIN32
  EXPECT_EQ(z.modi[3] & 0777, 0640u);  // POSIX modes
#endif
  // 0170000 masks the file type, and 0100000 stands for a regular file. This holds on Windows too,
  // while the permission bits are compared on POSIX systems only.
  EXPECT_EQ(z.modi[3] & 0170000, 0100000u);
  auto erwartet = std::chrono::system_clock::to_time_t(*aenderungsZeit(pfadText(u.ordner() / "global.ini")));
  EXPECT_LE(std::abs(z.zeiten[3] - erwartet), 2);  // DOS times have two-second steps
  unzipTestet(*pfad);
  // The backup folder holds the archive and nothing else (no temporary files).
  int n = 0;
  for (auto& x : fs::directory_iterator(u.sicherungen())) n += (void(x), 1);
  EXPECT_EQ(n, 1);
}

// A ZIP stores the length of its comment in 16 bits, so 65,535 bytes is the most it can hold. A
// reason of 70,000 bytes is dropped as a whole, not cut, and the backup still succeeds; one of
// exactly 65,535 is kept in full.
TEST(Sicherung, LangerGrundOhneKommentar) {
  Umfeld u;
  test::schreibe(u.ordner() / "global.ini", "x");
  auto lang = ErstelleSicherung(u.obs, std::string(70'000, 'g'));
  ASSERT_TRUE(lang);
  EXPECT_FALSE(leseZip(*lang).hatKommentar);
  fs::remove(zuPfad(*lang));
  auto grenze = ErstelleSicherung(u.obs, std::string(65'535, 'g'));
  ASSERT_TRUE(grenze);
  EXPECT_EQ(leseZip(*grenze).kommentar.size(), 65'535u);
  unzipTestet(*grenze);
}

TEST(Sicherung, LeererOrdnerGibtKeineSicherung) {
  Englisch e;
  // Two ways to have nothing to back up: with true the folder holds only empty subfolders, with
  // false it does not exist at all. Both must give the same error.
  for (bool gibtEs : {true, false}) {
    Umfeld u;
    if (!gibtEs) fs::remove(u.ordner());
    else fs::create_directories(u.ordner() / "nur/ordner");
    auto r = ErstelleSicherung(u.obs, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Backup incomplete (0 of 0 files), nothing was changed");
    // is_empty throws on a missing folder, so this asks for two things: the backup folder exists
    // after the failure, and no unfinished archive is left in it.
    EXPECT_TRUE(fs::is_empty(u.sicherungen()));
  }
}

TEST(Sicherung, GleicheSekundeUeberschreibtNicht) {
  Umfeld u;
  test::schreibe(u.ordner() / "a.txt", "a");
  // With the test clock in place, both backups start in the same second and would ask for the same
  // file name.
  uhr::TestUhr uhr;
  auto eins = ErstelleSicherung(u.obs, "eins");
  auto zwei = ErstelleSicherung(u.obs, "zwei");
  ASSERT_TRUE(eins);
  ASSERT_TRUE(zwei);
  EXPECT_NE(*eins, *zwei);
  EXPECT_EQ(leseZip(*eins).kommentar, "eins");
  EXPECT_EQ(leseZip(*zwei).kommentar, "zwei");
  unzipTestet(*eins);
  unzipTestet(*zwei);
  // The second archive bears the name for the time the test clock shows now, and that differs from
  // the first one's. The clash is thus solved by moving to a later second, not by adding a suffix
  // or replacing the first file.
  EXPECT_EQ(pfadText(zuPfad(*zwei).filename()), sicherungsName(uhr.jetzt()));
  EXPECT_EQ(sicherungsName(uhr.jetzt()).size(), std::string("OBS-Sicherung-2025-01-01_10-00-00.zip").size());
}

// A file that cannot be read does not make the backup fail: the call succeeds and the archive
// simply lacks that entry.
TEST(Sicherung, UnlesbareDateiFehltStill) {
  Umfeld u;
  test::schreibe(u.ordner() / "a.txt", "a");
  test::schreibe(u.ordner() / "gesperrt.txt", "b");
#ifdef _WIN32
  // Another program holds the file open and shares it with nobody.
  HANDLE sperre = CreateFileW((u.ordner() / "gesperrt.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(sperre, INVALID_HANDLE_VALUE);
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::permissions(u.ordner() / "gesperrt.txt", fs::perms::none);
#endif
  auto r = ErstelleSicherung(u.obs, "x");
#ifdef _WIN32
  // Released before the assertions: a failing ASSERT leaves the test at once, and a handle still
  // open would keep the temporary folder from being deleted.
  CloseHandle(sperre);
#endif
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(leseZip(*r).namen, std::vector<std::string>{"a.txt"});
}

TEST(Sicherung, OffenesLogKommtMit) {
  // OBS keeps its log open for writing while it runs (and shares it for reading and writing).
  Umfeld u;
  test::schreibe(u.ordner() / "logs/2025-03-01 20-15-07.txt", "16:00:00.000: OBS 30.2.3\n");
#ifdef _WIN32
  HANDLE obs = CreateFileW((u.ordner() / "logs/2025-03-01 20-15-07.txt").c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(obs, INVALID_HANDLE_VALUE);
#else
  // Append mode keeps the line written above; opening the stream with its default mode would empty
  // the file. The stream stays open during the backup, as the log does under a running OBS.
  std::ofstream obs(u.ordner() / "logs/2025-03-01 20-15-07.txt", std::ios::app);
#endif
  auto r = ErstelleSicherung(u.obs, "x");
#ifdef _WIN32
  CloseHandle(obs);
#endif
  ASSERT_TRUE(r) << r.error().text;
  auto z = leseZip(*r);
  EXPECT_EQ(z.namen, std::vector<std::string>{"logs/2025-03-01 20-15-07.txt"});
  EXPECT_EQ(z.daten, std::vector<std::string>{"16:00:00.000: OBS 30.2.3\n"});
}

// Below 1 MB the size is cut down to whole KB: 1023 bytes give 0 KB and 1048575 give 1023 KB. From
// 1048576 bytes on it is shown in MB with one decimal, and MB stays the largest unit, so 5 GB
// reads 5120.0 MB. The language decides between point and comma.
TEST(Sicherung, Groesse) {
  struct Fall {
    std::uint64_t bytes;
    const char *en, *de;
  };
  const Fall faelle[] = {{0, "0 KB", "0 KB"},           {1023, "0 KB", "0 KB"},
                         {524288, "512 KB", "512 KB"},  {1048575, "1023 KB", "1023 KB"},
                         {1048576, "1.0 MB", "1,0 MB"}, {1572864, "1.5 MB", "1,5 MB"},
                         {5ull << 30, "5120.0 MB", "5120,0 MB"}};
  for (const auto& f : faelle) {
    setzeSpracheWert("en");
    EXPECT_EQ(groesse(f.bytes), f.en);
    setzeSpracheWert("de");
    EXPECT_EQ(groesse(f.bytes), f.de);
  }
}

TEST(Sicherung, ListeMitDesktop) {
  Englisch e;
  Umfeld u;
  fs::create_directories(u.sicherungen());
  auto heim = fs::path(u.t / "heim");
  // Five hours back, so that even the latest offset used below, four hours, still lies in the
  // past.
  auto alt = std::chrono::file_clock::now() - std::chrono::hours(5);
  // The time is set after the content, because writing the file would change it again.
  auto setze = [](const fs::path& p, const std::string& inhalt, fs::file_time_type zeit) {
    test::schreibe(p, inhalt);
    fs::last_write_time(p, zeit);
  };
  // A real backup with a comment, a zip that is not one, and other files.
  test::schreibe(u.ordner() / "a.txt", "a");
  auto echt = ErstelleSicherung(u.obs, "Grund A");
  ASSERT_TRUE(echt);
  // The times fix the expected order, newest first: this one at +3 h, two desktop archives at +2
  // h, fremd.zip at +1 h.
  fs::last_write_time(*echt, alt + std::chrono::hours(3));
  setze(u.sicherungen() / "fremd.zip", "kein zip", alt + std::chrono::hours(1));
  // Files that must not be listed: an ending in capitals, another file type, a folder named like
  // an archive and, on the desktop, a ZIP without the OBS-Sicherung prefix.
  setze(u.sicherungen() / "gross.ZIP", "x", alt);
  setze(u.sicherungen() / "notiz.txt", "x", alt);
  fs::create_directories(u.sicherungen() / "ordner.zip");
  setze(heim / "Desktop/OBS-Sicherung-alt.zip", "x", alt + std::chrono::hours(2));
  setze(heim / "Desktop/OBS-Sicherung-gross.ZIP", "x", alt);
  setze(heim / "Desktop/anderes.zip", "x", alt);
  // Same name as the archive on the first desktop, but newer. At +4 h it would head the list; it
  // is dropped because the first desktop folder's file of that name wins.
  setze(heim / "OneDrive/Desktop/OBS-Sicherung-alt.zip", "x", alt + std::chrono::hours(4));
  setze(heim / "OneDrive/Desktop/OBS-Sicherung-2.zip", "xx", alt + std::chrono::hours(2));

  EXPECT_EQ(desktopOrdner(), (std::vector<std::string>{pfadText(heim / "Desktop"), pfadText(heim / "OneDrive" / "Desktop")}));
  auto liste = ListeSicherungen();
  std::vector<std::string> namen;
  for (const auto& s : liste) namen.push_back(s.Datei + (s.Extern ? " (extern)" : ""));
  EXPECT_EQ(namen, (std::vector<std::string>{fs::path(*echt).filename().string(), "OBS-Sicherung-alt.zip (extern)",
                                             "OBS-Sicherung-2.zip (extern)", "fremd.zip"}));
  EXPECT_EQ(liste[0].Grund, "Grund A");
  EXPECT_EQ(liste[1].Grund, "Found on the desktop (check only)");
  // An archive that cannot be read is still listed, with an empty reason.
  EXPECT_EQ(liste[3].Grund, "");
  EXPECT_EQ(liste[1].pfad, heim / "Desktop/OBS-Sicherung-alt.zip");
  EXPECT_EQ(liste[2].Groesse, "0 KB");
  EXPECT_EQ(schreibeJson(sicherungJson(liste[1]), jsonKompakt),
            R"({"datei":"OBS-Sicherung-alt.zip","name":"OBS-Sicherung-alt.zip","zeit":")" + liste[1].Zeit +
                R"x(","grund":"Found on the desktop (check only)","groesse":"0 KB","extern":true})x");
  // For a backup in the program's own folder the key is left out, not written as false.
  EXPECT_EQ(sicherungJson(liste[0]).finde("extern"), nullptr);

  auto gef = SicherungsPfad("fremd.zip");
  ASSERT_TRUE(gef);
  EXPECT_EQ(gef->pfad, u.sicherungen() / "fremd.zip");
  // Each name is refused for its own reason: the first leads to an existing backup but contains a
  // path, the next two exist in the folder but do not count as backups, and the last is empty.
  for (const char* name : {"../Sicherungen/fremd.zip", "gross.ZIP", "notiz.txt", ""}) {
    auto r = SicherungsPfad(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().text, "Backup not found");
  }
}

TEST(Entpacke, NichtsAusserhalbDesZiels) {
  TempOrdner t;
  std::string zip = t / "boese.zip";
  fs::path ziel = fs::path(t / "ziel");
  fs::create_directories(ziel);
  // The first four slash and backslash variants try to leave the target or start at the root.
  // Unusable entries are skipped without an error, so the good ones after them must still arrive.
  baueZip(zip, {{"../x", "1"},
                {"a/../../x", "2"},
                {"/abs", "3"},
                {"a\\..\\..\\y", "4"},
                {"a\\..\\x", "5"},
                {"..", "6"},
                {"./", "7"},
                {"ok/datei.txt", "gut"},
                {"unter/ordner/", ""}});
  ASSERT_TRUE(Entpacke(zip, ziel.string()));
  std::vector<std::string> draussen;
  // The folder around the target is where a "../x" or "..\y" would land, so it may hold nothing
  // but the archive and the target itself.
  for (auto& e : fs::directory_iterator(t.pfad())) draussen.push_back(e.path().filename().string());
  std::sort(draussen.begin(), draussen.end());
  EXPECT_EQ(draussen, (std::vector<std::string>{"boese.zip", "ziel"}));
  EXPECT_EQ(test::lies(ziel / "ok/datei.txt"), "gut");
  EXPECT_EQ(test::lies(ziel / "abs"), "3");  // a leading "/" is taken as relative to the target
  // The content "5" belongs to "a\..\x": a backslash counts as a separator on every system, and a
  // ".." that stays within the target is resolved.
  EXPECT_EQ(test::lies(ziel / "x"), "5");
  EXPECT_TRUE(fs::is_directory(ziel / "unter/ordner"));
  EXPECT_FALSE(fs::exists(ziel / "ok/datei.txt.rirevedud.tmp"));
}

TEST(Entpacke, NamenAusserhalbDerAnsiCodepage) {
  // Names no Windows ANSI code page holds: into the zip in UTF-8 and back under the same name.
  Umfeld u;
  const std::string name = "Jürgen's Szenen/Ω Überblick 😀.json";
  test::schreibe(u.ordner() / zuPfad(name), "{\"a\":1}");
  auto r = ErstelleSicherung(u.obs, "x");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(leseZip(*r).namen, std::vector<std::string>{name});
  // Removes the original, so that the file read below can only come from the archive.
  fs::remove_all(u.ordner() / zuPfad("Jürgen's Szenen"));
  ASSERT_TRUE(Entpacke(*r, u.obs.Ordner));
  EXPECT_EQ(test::lies(u.ordner() / zuPfad(name)), "{\"a\":1}");
  // Reads the name back from the disk. Opening the file through zuPfad alone would not show a
  // wrong name if writing and reading converted it the same wrong way.
  auto ordner = plattform::leseOrdner(pfadText(u.ordner() / zuPfad("Jürgen's Szenen")));
  ASSERT_TRUE(ordner);
  ASSERT_EQ(ordner->size(), 1u);
  EXPECT_EQ((*ordner)[0].name, "Ω Überblick 😀.json");
}

TEST(Entpacke, FolgtUndMachtKeineLinks) {
  TempOrdner t;
  fs::path ziel = zuPfad(t / "ziel"), aussen = zuPfad(t / "aussen");
  fs::create_directories(ziel);
  fs::create_directories(aussen);
  // A link entry of the archive becomes nothing on disk, on every system.
  std::string linkZip = t / "l.zip";
  baueZip(linkZip, {{"gemacht", "/etc/passwd"}}, true);
  ASSERT_TRUE(Entpacke(linkZip, pfadText(ziel)));
  // symlink_status looks at the link itself; a plain exists would follow it and report a dangling
  // link as missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ziel / "gemacht")));

  QUORVA_NUR_LINUX("symbolic links");
  test::schreibe(aussen / "datei", "original");
  fs::create_directory_symlink(aussen, ziel / "ordnerlink");
  fs::create_symlink(aussen / "datei", ziel / "dateilink");
  std::string zip = t / "a.zip";
  // Two entries lead through a folder link and one has the name of a file link. The first two are
  // skipped while the call still succeeds, so the outside folder keeps its old file and gains no
  // new one.
  baueZip(zip, {{"ordnerlink/datei", "boese"}, {"ordnerlink/neu", "boese"}, {"dateilink", "neuer Inhalt"}});
  ASSERT_TRUE(Entpacke(zip, pfadText(ziel)));
  EXPECT_EQ(test::lies(aussen / "datei"), "original");
  EXPECT_FALSE(fs::exists(aussen / "neu"));
  // The link at a file's name is replaced by the file, never written through.
  EXPECT_FALSE(fs::is_symlink(ziel / "dateilink"));
  EXPECT_EQ(test::lies(ziel / "dateilink"), "neuer Inhalt");
}

TEST(Entpacke, SchlechteArchive) {
  Englisch e;
  TempOrdner t;
  fs::path ziel = fs::path(t / "ziel");
  fs::create_directories(ziel);
  test::schreibe(ziel / "bleibt", "alt");
  // Run after each refusal: the target must hold its one old file with its old content, so a
  // refused archive may leave neither finished nor partial files behind.
  auto unveraendert = [&] {
    int n = 0;
    for (auto& x : fs::recursive_directory_iterator(ziel)) n += (void(x), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(test::lies(ziel / "bleibt"), "alt");
  };

  std::string gut = t / "gut.zip";
  baueZip(gut, {{"a.txt", std::string(50'000, 'a') + "ende"}, {"b.txt", "b"}});
  std::string ganz = test::lies(gut);
  std::string abgeschnitten = t / "abgeschnitten.zip";
  // The directory of a ZIP stands at its end, so half the file has lost it and cannot be opened.
  test::schreibe(fs::path(abgeschnitten), ganz.substr(0, ganz.size() / 2));
  std::string leer = t / "leer.zip";
  test::schreibe(fs::path(leer), "");
  for (const auto& pfad : {abgeschnitten, leer, std::string(t / "fehlt.zip")}) {
    auto r = Entpacke(pfad, ziel.string());
    ASSERT_FALSE(r) << pfad;
    EXPECT_TRUE(r.error().text.starts_with("Cannot read ZIP: ")) << r.error().text;
    unveraendert();
  }

  std::string bombe = t / "bombe.zip";
  // 10 MiB of zeros shrink to a tiny fraction. The harmless entry in front shows that the refusal
  // covers the whole archive: "klein" must not be left in the target either.
  baueZip(bombe, {{"klein", "k"}, {"nullen", std::string(10u << 20, '\0')}});
  auto r = Entpacke(bombe, ziel.string());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("suspiciously highly compressed"), std::string::npos) << r.error().text;
  unveraendert();

  // The entry limit, shown with a small limit (the default is checked below).
  std::vector<std::pair<std::string, std::string>> viele;
  // 1,001 entries are exactly one more than the limit passed below; the message names both
  // numbers.
  for (int i = 0; i < 1'001; ++i) viele.push_back({"d/" + std::to_string(i), ""});
  std::string vieleZip = t / "viele.zip";
  baueZip(vieleZip, viele);
  r = Entpacke(vieleZip, ziel.string(), EntpackGrenzen{.maxEintraege = 1'000});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "ZIP is not unpacked: more than 1000 entries (1001)");
  unveraendert();
  EXPECT_EQ(EntpackGrenzen{}.maxEintraege, 100'000u);
  EXPECT_EQ(EntpackGrenzen{}.maxBytes, 4ull * 1024 * 1024 * 1024);

  // The total is checked from the headers first and again while writing.
  std::string gross = t / "gross.zip";
  std::string zufall(300'000, '\0');
  std::uint32_t x = 12345;
  // Pseudorandom bytes hardly compress, so the compression check does not step in before the size
  // limit. The top byte is taken because the low bits of such a generator repeat quickly, and the
  // fixed start value gives the same data on each run.
  for (auto& c : zufall) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  baueZip(gross, {{"a", zufall}, {"b", zufall}});
  // Each entry of 300,000 bytes fits the limit of 500,000, but together they make 600,000, so it
  // is the sum that gets refused.
  r = Entpacke(gross, ziel.string(), EntpackGrenzen{.maxBytes = 500'000});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("ZIP is not unpacked: larger than")) << r.error().text;
  unveraendert();
}

TEST(Wiederherstellen, BringtZurueckUndBehaeltNeues) {
  Englisch e;
  Umfeld u;
  test::schreibe(u.ordner() / "basic/scenes/A.json", "{\"alt\":1}");
  test::schreibe(u.ordner() / "global.ini", "[Basic]\nSceneCollectionFile=A\n");
  auto sicherung = ErstelleSicherung(u.obs, "vorher");
  ASSERT_TRUE(sicherung);
  uhr::TestUhr uhr;  // the safety backup gets the next second's name, not this one's
  test::schreibe(u.ordner() / "basic/scenes/A.json", "{\"kaputt\":");
  // Created after the backup and therefore not in the archive. Restoring overwrites the files the
  // archive contains but deletes nothing else, so B.json must survive.
  test::schreibe(u.ordner() / "basic/scenes/B.json", "{\"neu\":1}");
  auto w = StelleWiederHer(u.obs, pfadText(zuPfad(*sicherung).filename()));
  ASSERT_TRUE(w.ergebnis) << w.ergebnis.error().text;
  EXPECT_EQ(test::lies(u.ordner() / "basic/scenes/A.json"), "{\"alt\":1}");
  EXPECT_EQ(test::lies(u.ordner() / "basic/scenes/B.json"), "{\"neu\":1}");
  ASSERT_FALSE(w.sicherheitsKopie.empty());
  auto kopie = leseZip(w.sicherheitsKopie);
  EXPECT_EQ(kopie.kommentar, "Automatically before restoring " + pfadText(zuPfad(*sicherung).filename()));
  // Entry 0 is basic/scenes/A.json, first in sorted order. It holds the broken text, which shows
  // that the safety backup captures the state before the restore writes anything.
  EXPECT_EQ(kopie.daten[0], "{\"kaputt\":");
  unzipTestet(w.sicherheitsKopie);
}

TEST(Wiederherstellen, SicherheitskopieInDerselbenSekundeLaesstDieSicherungStehen) {
  // Backup and restore within one second: the safety backup made before the
  // restore must not take the name of the backup being restored.
  Englisch e;
  Umfeld u;
  // Set before the first backup, unlike in the test above, so that the backup and the safety
  // backup compete for the same second.
  uhr::TestUhr uhr;
  test::schreibe(u.ordner() / "basic/scenes/A.json", "{\"alt\":1}");
  auto sicherung = ErstelleSicherung(u.obs, "vorher");
  ASSERT_TRUE(sicherung);
  test::schreibe(u.ordner() / "basic/scenes/A.json", "{\"kaputt\":");
  auto w = StelleWiederHer(u.obs, pfadText(zuPfad(*sicherung).filename()));
  ASSERT_TRUE(w.ergebnis) << w.ergebnis.error().text;
  EXPECT_NE(w.sicherheitsKopie, *sicherung);
  EXPECT_EQ(test::lies(u.ordner() / "basic/scenes/A.json"), "{\"alt\":1}");
  // The restored archive itself must be unchanged, with its own comment and the old content, while
  // the broken content is found in the safety backup.
  auto z = leseZip(*sicherung);
  EXPECT_EQ(z.kommentar, "vorher");
  EXPECT_EQ(z.daten, std::vector<std::string>{"{\"alt\":1}"});
  EXPECT_EQ(leseZip(w.sicherheitsKopie).daten, std::vector<std::string>{"{\"kaputt\":"});
}

TEST(Wiederherstellen, EigeneSicherungOhneZipBombenGrenzen) {
  // One very repetitive file (a long log of one repeated line) packs far tighter than 1:200; a foreign zip
  // with it is refused, the program's own backup of it is restored all the same.
  Englisch e;
  Umfeld u;
  // 20 MiB of one letter. To stay within 1:200 the packed entry would need about 105,000 bytes,
  // and deflate gets far below that.
  std::string gross(20 << 20, 'x');
  test::schreibe(u.ordner() / "logs/lang.txt", gross);
  auto sicherung = ErstelleSicherung(u.obs, "vorher");
  ASSERT_TRUE(sicherung) << sicherung.error().text;
  TempOrdner fremd;
  auto r = Entpacke(*sicherung, fremd / "ziel");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("suspiciously highly compressed"), std::string::npos) << r.error().text;

  test::schreibe(u.ordner() / "logs/lang.txt", "gekuerzt");
  auto w = StelleWiederHer(u.obs, pfadText(zuPfad(*sicherung).filename()));
  ASSERT_TRUE(w.ergebnis) << w.ergebnis.error().text;
  // Compared inside EXPECT_TRUE so that a failure does not print 20 MiB of text.
  EXPECT_TRUE(test::lies(u.ordner() / "logs/lang.txt") == gross);
}

TEST(Wiederherstellen, Verweigert) {
  Englisch e;
  Umfeld u;
  test::schreibe(u.ordner() / "a.txt", "a");
  // The desktop archive shows up in the list as external, but it can only be checked there, so
  // asking to restore it is refused with its own message, not with "Backup not found".
  test::schreibe(fs::path(u.t / "heim/Desktop/OBS-Sicherung-x.zip"), "x");
  auto w = StelleWiederHer(u.obs, "OBS-Sicherung-x.zip");
  ASSERT_FALSE(w.ergebnis);
  EXPECT_EQ(w.ergebnis.error().text,
            "This backup is on the desktop and can only be checked here. To restore it, follow the instructions of "
            "the script that created it.");
  EXPECT_FALSE(fs::exists(u.sicherungen()));  // no safety backup was made
  w = StelleWiederHer(u.obs, "fehlt.zip");
  EXPECT_EQ(w.ergebnis.error().text, "Backup not found");
  test::schreibe(u.sicherungen() / "kaputt.zip", "kein zip");
  w = StelleWiederHer(u.obs, "kaputt.zip");
  ASSERT_FALSE(w.ergebnis);
  EXPECT_TRUE(w.ergebnis.error().text.starts_with("Cannot read backup: ")) << w.ergebnis.error().text;
  // Only kaputt.zip itself is there: when the chosen backup cannot be read, no safety backup is
  // left beside it, and the configuration stays as it was.
  EXPECT_EQ(std::distance(fs::directory_iterator(u.sicherungen()), fs::directory_iterator()), 1);
  EXPECT_EQ(test::lies(u.ordner() / "a.txt"), "a");
}

}  // namespace
}  // namespace quorva::obs
