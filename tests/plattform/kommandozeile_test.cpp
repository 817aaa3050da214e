// The Windows quoting rules, checked on every system: a table of exact
// command lines, and a parser written from the documented rules of
// CommandLineToArgvW that must give every argument back unchanged. On Windows
// (and under wine) the same table also goes through the real parser.
#include "plattform/kommandozeile.h"

#include <gtest/gtest.h>

namespace quorva::plattform {
namespace {

struct Fall {
  const char* argument;
  const char* zeile;
};

// Expected text per argument, by the rules: quote when blank, tab, line end
// or empty; escape every quote; double backslashes only before a quote.
const Fall faelle[] = {
    {"abc", "abc"},
    {"", "\"\""},
    {"a b", "\"a b\""},
    {"a\tb", "\"a\tb\""},
    {"a\nb", "\"a\nb\""},
    {"a\"b", "a\\\"b"},
    {"\"", "\\\""},
    {"a \"b\"", "\"a \\\"b\\\"\""},
    {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    {"C:\\dir\\", "C:\\dir\\"},
    {"\\\\server\\share", "\\\\server\\share"},
    {"a\\\\\"b", "a\\\\\\\\\\\"b"},
    {"a b\\\\", "\"a b\\\\\\\\\""},
    {"\\", "\\"},
    {"it's", "it's"},
    {"'a b'", "\"'a b'\""},
    {"Grüße 日本", "\"Grüße 日本\""},
    {"--pfad=C:\\Users\\Jörg\\OBS Sicherung\\", "\"--pfad=C:\\Users\\Jörg\\OBS Sicherung\\\\\""},
    {"javascript:alert(\"a\\\"b\");close()", "javascript:alert(\\\"a\\\\\\\"b\\\");close()"},
};

// The parser of the C runtime and CommandLineToArgvW for the arguments after
// the program name: 2n backslashes before a quote give n and toggle quoting,
// 2n+1 give n and a literal quote, other backslashes stay as they are.
std::vector<std::string> zerlege(std::string_view zeile) {
  std::vector<std::string> aus;
  std::size_t i = 0;
  while (true) {
    while (i < zeile.size() && (zeile[i] == ' ' || zeile[i] == '\t')) ++i;
    if (i >= zeile.size()) return aus;
    std::string arg;
    bool inQuotes = false;
    while (i < zeile.size() && (inQuotes || (zeile[i] != ' ' && zeile[i] != '\t'))) {
      std::size_t striche = 0;
      while (i < zeile.size() && zeile[i] == '\\') {
        ++striche;
        ++i;
      }
      if (i < zeile.size() && zeile[i] == '"') {
        arg.append(striche / 2, '\\');
        if (striche % 2 == 1) {
          arg += '"';
        } else {
          inQuotes = !inQuotes;
        }
        ++i;
      } else {
        arg.append(striche, '\\');
        if (i < zeile.size() && (inQuotes || (zeile[i] != ' ' && zeile[i] != '\t'))) arg += zeile[i++];
      }
    }
    aus.push_back(std::move(arg));
  }
}

TEST(Kommandozeile, JedesArgumentNachDenRegeln) {
  for (const auto& f : faelle) {
    EXPECT_EQ(windowsArgument(f.argument), f.zeile) << "argument: [" << f.argument << "]";
  }
}

TEST(Kommandozeile, DerParserGibtJedesArgumentZurueck) {
  std::vector<std::string> alle;
  for (const auto& f : faelle) {
    alle.push_back(f.argument);
    EXPECT_EQ(zerlege(windowsArgument(f.argument)), std::vector<std::string>{f.argument}) << f.argument;
  }
  EXPECT_EQ(zerlege(windowsArgumente(alle)), alle);
}

TEST(Kommandozeile, ProgrammNameNurBeiLeerraumInAnfuehrungszeichen) {
  EXPECT_EQ(windowsKommandozeile("tasklist", {"/FI", "IMAGENAME eq obs64.exe", "/NH"}),
            "tasklist /FI \"IMAGENAME eq obs64.exe\" /NH");
  EXPECT_EQ(windowsKommandozeile("C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe", {"--portable"}),
            "\"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe\" --portable");
  // A trailing backslash in the program name is no escape: its rules differ.
  EXPECT_EQ(windowsProgramm("C:\\x y\\"), "\"C:\\x y\\\"");
  EXPECT_EQ(windowsKommandozeile("a", {}), "a");
  EXPECT_EQ(windowsArgumente({}), "");
  EXPECT_EQ(windowsArgumente({"", ""}), "\"\" \"\"");
}

TEST(Tasklist, ZeilenWerdenZuProzessen) {
  std::string ausgabe =
      "\r\n\"obs64.exe\",\"4242\",\"Console\",\"1\",\"312.044 K\"\r\n"
      "\"OBS64.EXE\",\"17\",\"Console\",\"1\",\"1,024 K\"\r\n"
      "\"a \"\"b\"\", c.exe\",\"9\",\"Services\",\"0\",\"8 K\"\n";
  auto liste = leseTasklistCsv(ausgabe);
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].name, "obs64.exe");
  EXPECT_EQ(liste[0].pid, 4242);
  EXPECT_EQ(liste[0].pfad, "");
  EXPECT_EQ(liste[1].name, "OBS64.EXE");
  EXPECT_EQ(liste[1].pid, 17);
  EXPECT_EQ(liste[2].name, "a \"b\", c.exe");
  EXPECT_EQ(liste[2].pid, 9);
}

TEST(Tasklist, HinweiseUndKaputteZeilenZaehlenNicht) {
  for (const char* ausgabe : {
           "INFO: No tasks are running which match the specified criteria.\r\n",
           "INFORMATION: Es werden keine Aufgaben mit den angegebenen Kriterien ausgeführt.\r\n",
           "",
           "\"obs64.exe\",\"abc\",\"Console\"\r\n",
           "\"obs64.exe\",\"-5\"\r\n",
           "\"obs64.exe\"\r\n",
           "\"obs64.exe,\"12\"\r\n",
           "\"\",\"12\"\r\n",
       }) {
    EXPECT_TRUE(leseTasklistCsv(ausgabe).empty()) << ausgabe;
  }
}

}  // namespace
}  // namespace quorva::plattform
