// The Windows quoting rules, checked on every system: a table of exact
// command lines, and a parser written from the documented rules of
// CommandLineToArgvW that must give every argument back unchanged. On Windows
// (and under wine) the same table also goes through the real parser.
#include "plattform/kommandozeile.h"

#include <gtest/gtest.h>

#include "basis/krypto.h"
#include "basis/sprache.h"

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

TEST(Erhoeht, SkriptQuotetJedenWert) {
  // Every value stands between single quotes with its own quotes doubled, so
  // no path or argument can end the string and add commands; the arguments
  // are already one command line for the child.
  Befehl b{.programm = "C:\\Program Files\\O'Brien\\x.exe",
           .argumente = {"--pfad", "C:\\a b\\", "it's \"so\""},
           .ordner = "C:\\Users\\O’Neil';Remove-Item x;'",
           .umgebung = {},
           .versteckt = true};
  std::string s = erhoehtSkript(b);
  EXPECT_NE(s.find("-FilePath 'C:\\Program Files\\O''Brien\\x.exe'"), std::string::npos) << s;
  EXPECT_NE(s.find("-ArgumentList '--pfad \"C:\\a b\\\\\" \"it''s \\\"so\\\"\"'"), std::string::npos) << s;
  EXPECT_NE(s.find("-WorkingDirectory 'C:\\Users\\O’’Neil'';Remove-Item x;'''"), std::string::npos) << s;
  EXPECT_NE(s.find("-Verb RunAs -Wait -PassThru"), std::string::npos);
  EXPECT_NE(s.find("-WindowStyle Hidden"), std::string::npos);
  b.argumente.clear();
  b.versteckt = false;
  s = erhoehtSkript(b);
  EXPECT_EQ(s.find("-ArgumentList"), std::string::npos);
  EXPECT_EQ(s.find("-WindowStyle"), std::string::npos);
}


// What Windows runs to ask for the prompt, whole: the elevated program and
// its arguments in single quotes, the arguments already one command line.
TEST(Erhoeht, AufrufAlsGanzeZeile) {
  Befehl b{.programm = "C:\\Program Files\\OBS Quorva\\obs-quorva.exe",
           .argumente = {"--plugins", "C:\\Users\\O'Neil\\Temp\\rirevedud-plugins-0815\\auftrag.json",
                         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
           .ordner = "",
           .umgebung = {{"A", "b"}},
           .versteckt = true};
  Befehl a = erhoehterAufruf(b);
  EXPECT_EQ(a.umgebung, b.umgebung);
  EXPECT_TRUE(a.versteckt);
  EXPECT_EQ(windowsKommandozeile(a.programm, a.argumente),
            "powershell -NoProfile -NonInteractive -Command \"[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
            "$ErrorActionPreference='Stop';try{$p=Start-Process -FilePath 'C:\\Program Files\\OBS Quorva\\obs-quorva.exe' "
            "-ArgumentList '--plugins C:\\Users\\O''Neil\\Temp\\rirevedud-plugins-0815\\auftrag.json "
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef' -WindowStyle Hidden -Verb RunAs -Wait "
            "-PassThru;[Console]::Out.WriteLine('OBSQ_CODE='+$p.ExitCode)}catch{[Console]::Error.WriteLine("
            "$_.Exception.Message);exit 1}\"");

  // A script elevated: it travels in the command line itself, no file named.
  Befehl skript = psSkriptBefehl("Set-Content -LiteralPath 'C:\\x' -Value 'Ü'\n", "C:\\Temp\\winquorva-1.ps1");
  a = erhoehterAufruf(skript);
  EXPECT_EQ(windowsKommandozeile(a.programm, a.argumente),
            "powershell -NoProfile -NonInteractive -Command \"[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
            "$ErrorActionPreference='Stop';try{$p=Start-Process -FilePath 'powershell' -ArgumentList '-NoProfile "
            "-NonInteractive -ExecutionPolicy Bypass -EncodedCommand "
            "UwBlAHQALQBDAG8AbgB0AGUAbgB0ACAALQBMAGkAdABlAHIAYQBsAFAAYQB0AGgAIAAnAEMAOgBcAHgAJwAgAC0AVgBhAGwAdQBlACAAJwDcACcACgA=' "
            "-WindowStyle Hidden -Verb RunAs -Wait -PassThru;[Console]::Out.WriteLine('OBSQ_CODE='+$p.ExitCode)}"
            "catch{[Console]::Error.WriteLine($_.Exception.Message);exit 1}\"");
}

// The bytes of UTF-16LE, in Base64: what PowerShell decodes.
TEST(PowerShell, KodiertAlsUtf16) {
  Befehl b = psKodiertBefehl("Ü'");
  EXPECT_EQ(b.programm, "powershell");
  EXPECT_EQ(b.argumente, (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                                   "-EncodedCommand", "3AAnAA=="}));  // DC 00 27 00
  EXPECT_TRUE(b.versteckt);
  // Outside the basic plane: a surrogate pair (U+1F3AC).
  EXPECT_EQ(psKodiertBefehl("\xF0\x9F\x8E\xAC").argumente.back(), base64(std::string("\x3C\xD8\xAC\xDF", 4)));
  EXPECT_EQ(windowsLaenge("a\xC3\x9C\xE2\x80\x99\xF0\x9F\x8E\xAC"), 5u);
}

TEST(PowerShell, StarterPrueftDieGelesenenBytes) {
  setzeSpracheWert("de");
  EXPECT_EQ(psStarter("C:\\Users\\O'Neil\\Temp\\obs-update-1\\obs-update.ps1",
                      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
            "$ErrorActionPreference='Stop'\n"
            "try{$quorvaBytes=[IO.File]::ReadAllBytes('C:\\Users\\O''Neil\\Temp\\obs-update-1\\obs-update.ps1')}"
            "catch{$quorvaBytes=$null}\n"
            "if($null -eq $quorvaBytes -or [BitConverter]::ToString([Security.Cryptography.SHA256]::Create()"
            ".ComputeHash($quorvaBytes)).Replace('-','') -ne "
            "'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef'){[Console]::Error.WriteLine('Das "
            "Skript wurde nach dem Schreiben verändert und nicht ausgeführt');exit 86}\n"
            "$quorvaText=[Text.Encoding]::UTF8.GetString($quorvaBytes).TrimStart([char]0xFEFF)\n"
            "Remove-Variable quorvaBytes\n"
            "$ErrorActionPreference='Continue'\n"
            "& ([ScriptBlock]::Create($quorvaText))\n");
}

// Up to the limit the script itself travels; one character more and only
// the starter does, with the hash of the file's bytes (mark and script).
TEST(PowerShell, ZuLangesSkriptNurUeberDenStarter) {
  const std::string datei = "C:\\Users\\Jörg\\AppData\\Local\\Temp\\winquorva-0123456789abcdef.ps1";
  auto laenge = [](const Befehl& b) {
    Befehl a = erhoehterAufruf(b);
    return windowsLaenge(windowsKommandozeile(a.programm, a.argumente));
  };
  // Each "ä" is one UTF-16 unit, two bytes in UTF-8: the limit counts units.
  std::string skript;
  while (laenge(psKodiertBefehl(skript + "äää")) < windowsZeilenGrenze) skript += "äää";
  while (laenge(psKodiertBefehl(skript + "ä")) < windowsZeilenGrenze) skript += "ä";
  ASSERT_GT(skript.size(), 20000u);
  EXPECT_EQ(psSkriptBefehl(skript, datei).argumente, psKodiertBefehl(skript).argumente);

  skript += "ä";
  Befehl b = psSkriptBefehl(skript, datei);
  EXPECT_EQ(b.argumente, psKodiertBefehl(psStarter(datei, sha256Hex("\xEF\xBB\xBF" + skript))).argumente);
  EXPECT_LT(laenge(b), 4000u);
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
