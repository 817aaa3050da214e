#include "plattform/kommandozeile.h"

#include <charconv>

#include "basis/krypto.h"
#include "basis/pfad.h"
#include "basis/sprache.h"

namespace quorva::plattform {

std::string windowsArgument(std::string_view argument) {
  bool quoten = argument.empty();
  bool escapen = false;
  for (char c : argument) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v') quoten = true;
    if (c == '"') escapen = true;
  }
  if (!quoten && !escapen) return std::string(argument);
  // A quote inside the argument would otherwise toggle the quoting state, so
  // it always gets its escape; backslashes matter only right before a quote.
  std::string aus;
  aus.reserve(argument.size() + 8);
  if (quoten) aus += '"';
  std::size_t striche = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++striche;
    } else if (c == '"') {
      aus.append(striche + 1, '\\');
      striche = 0;
    } else {
      striche = 0;
    }
    aus += c;
  }
  if (quoten) {
    aus.append(striche, '\\');  // the closing quote must stay a quote
    aus += '"';
  }
  return aus;
}

std::string windowsProgramm(std::string_view programm) {
  if (programm.empty() || programm.find_first_of(" \t") != std::string_view::npos) {
    std::string aus = "\"";
    aus.append(programm);
    aus += '"';
    return aus;
  }
  return std::string(programm);
}

std::string windowsArgumente(const std::vector<std::string>& argumente) {
  std::string aus;
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    if (i > 0) aus += ' ';
    aus += windowsArgument(argumente[i]);
  }
  return aus;
}

std::string windowsKommandozeile(std::string_view programm, const std::vector<std::string>& argumente) {
  std::string aus = windowsProgramm(programm);
  for (const auto& a : argumente) {
    aus += ' ';
    aus += windowsArgument(a);
  }
  return aus;
}

std::size_t windowsLaenge(std::string_view utf8) { return pfad_detail::ausUtf8<std::u16string>(utf8).size(); }

std::string erhoehtSkript(const Befehl& befehl) {
  // Windows elevates only through the shell; PowerShell's Start-Process asks
  // for it and hands back the exit code. The values are quoted for
  // PowerShell, the arguments already joined by the child's own rules, since
  // Start-Process joins an array with blanks and no quoting at all.
  std::string skript =
      "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ErrorActionPreference='Stop';"
      "try{$p=Start-Process -FilePath '" + psText(befehl.programm) + "'";
  if (!befehl.argumente.empty()) skript += " -ArgumentList '" + psText(windowsArgumente(befehl.argumente)) + "'";
  if (!befehl.ordner.empty()) skript += " -WorkingDirectory '" + psText(befehl.ordner) + "'";
  if (befehl.versteckt) skript += " -WindowStyle Hidden";
  skript +=
      " -Verb RunAs -Wait -PassThru;[Console]::Out.WriteLine('OBSQ_CODE='+$p.ExitCode)}"
      "catch{[Console]::Error.WriteLine($_.Exception.Message);exit 1}";
  return skript;
}

Befehl erhoehterAufruf(const Befehl& befehl) {
  return Befehl{.programm = "powershell",
                .argumente = {"-NoProfile", "-NonInteractive", "-Command", erhoehtSkript(befehl)},
                .ordner = "",
                .umgebung = befehl.umgebung,
                .versteckt = true};
}

Befehl psKodiertBefehl(std::string_view skript) {
  auto breit = pfad_detail::ausUtf8<std::u16string>(skript);
  std::string bytes;
  bytes.reserve(breit.size() * 2);
  for (char16_t z : breit) {
    bytes += static_cast<char>(z & 0xFF);
    bytes += static_cast<char>(z >> 8);
  }
  return Befehl{.programm = "powershell",
                .argumente = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
                              base64(bytes)},
                .ordner = "",
                .umgebung = {},
                .versteckt = true};
}

std::string psSkriptVeraendertText() {
  return T("Das Skript wurde nach dem Schreiben verändert und nicht ausgeführt",
           "The script was changed after it was written and was not run");
}

std::string psStarter(std::string_view datei, std::string_view sha256Hex) {
  // The bytes are read once; the hash and the run both use that one copy,
  // so a file swapped after the check is never what runs. A file that
  // cannot be read counts as changed.
  return "$ErrorActionPreference='Stop'\n"
         "try{$quorvaBytes=[IO.File]::ReadAllBytes('" + psText(datei) + "')}catch{$quorvaBytes=$null}\n"
         "if($null -eq $quorvaBytes -or [BitConverter]::ToString([Security.Cryptography.SHA256]::Create()"
         ".ComputeHash($quorvaBytes)).Replace('-','') -ne '" + psText(sha256Hex) + "'){"
         "[Console]::Error.WriteLine('" + psText(psSkriptVeraendertText()) + "');exit " +
         std::to_string(psSkriptVeraendert) + "}\n"
         "$quorvaText=[Text.Encoding]::UTF8.GetString($quorvaBytes).TrimStart([char]0xFEFF)\n"
         "Remove-Variable quorvaBytes\n"
         "$ErrorActionPreference='Continue'\n"
         "& ([ScriptBlock]::Create($quorvaText))\n";
}

Befehl psSkriptBefehl(std::string_view skript, std::string_view datei) {
  Befehl b = psKodiertBefehl(skript);
  const Befehl aufruf = erhoehterAufruf(b);
  if (windowsLaenge(windowsKommandozeile(aufruf.programm, aufruf.argumente)) < windowsZeilenGrenze) return b;
  std::string bytes = "\xEF\xBB\xBF";
  bytes += skript;
  return psKodiertBefehl(psStarter(datei, sha256Hex(bytes)));
}

namespace {

// One CSV line into its fields; false when the line is not a well-formed row.
bool csvFelder(std::string_view zeile, std::vector<std::string>& felder) {
  felder.clear();
  std::size_t i = 0;
  while (true) {
    std::string feld;
    if (i < zeile.size() && zeile[i] == '"') {
      ++i;
      while (true) {
        if (i >= zeile.size()) return false;  // unclosed quote
        if (zeile[i] == '"') {
          if (i + 1 < zeile.size() && zeile[i + 1] == '"') {
            feld += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        feld += zeile[i++];
      }
    } else {
      while (i < zeile.size() && zeile[i] != ',') feld += zeile[i++];
    }
    felder.push_back(std::move(feld));
    if (i >= zeile.size()) return true;
    if (zeile[i] != ',') return false;
    ++i;
  }
}

}  // namespace

std::vector<Prozess> leseTasklistCsv(std::string_view ausgabe) {
  std::vector<Prozess> liste;
  std::vector<std::string> felder;
  while (!ausgabe.empty()) {
    std::size_t ende = ausgabe.find('\n');
    std::string_view zeile = ausgabe.substr(0, ende);
    ausgabe = ende == std::string_view::npos ? std::string_view{} : ausgabe.substr(ende + 1);
    while (!zeile.empty() && (zeile.back() == '\r' || zeile.back() == ' ')) zeile.remove_suffix(1);
    if (zeile.empty() || zeile.front() != '"') continue;
    if (!csvFelder(zeile, felder) || felder.size() < 2 || felder[0].empty()) continue;
    long pid = 0;
    const std::string& p = felder[1];
    auto [rest, fehlerCode] = std::from_chars(p.data(), p.data() + p.size(), pid);
    if (fehlerCode != std::errc{} || rest != p.data() + p.size() || pid < 0) continue;
    liste.push_back(Prozess{.pid = pid, .name = felder[0], .pfad = ""});
  }
  return liste;
}

}  // namespace quorva::plattform
