#pragma once
// OBS's INI files (user.ini / global.ini, each profile's basic.ini).
//
// The file is held as its lines plus two flags, so a rewrite touches only the
// lines a change replaces or inserts and leaves every other byte as OBS wrote it.
#include <string>
#include <string_view>
#include <vector>

#include "basis/fehler.h"

namespace quorva::obs {

struct Ini {
  std::string Pfad;
  std::vector<std::string> zeilen;  // without their line ends
  bool bom = false;                 // began with EF BB BF
  bool crlf = false;                // held at least one CR LF

  // The value of the first key line K in a block of section S; "" when absent.
  // Keys and section names compare exactly, with case and blanks.
  std::string Wert(std::string_view sektion, std::string_view schluessel) const;
  // Replaces the first key line K of section S by "K=V", or inserts it at the
  // end of the section's first block, or appends the section. Changes zeilen only.
  void Setze(std::string_view sektion, std::string_view schluessel, std::string_view wert);
  // Writes the lines back through the safe write, with the line end and byte
  // order mark the file was read with.
  Ergebnis<> Speichern() const;
  // The bytes Speichern writes.
  std::string Bytes() const;
};

// Reads an INI file. Fails only when the file cannot be read (system text).
Ergebnis<Ini> LeseIni(const std::string& pfad);
// The same from bytes already in memory.
Ini IniAusText(std::string pfad, std::string_view inhalt);

}  // namespace quorva::obs
