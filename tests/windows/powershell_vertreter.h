#pragma once
// A stand-in "powershell" on PATH for the tests of the facts scripts.
#include <filesystem>
#include <string>

#include "basis/pfad.h"
#include "hilfe/umgebung.h"
#include "plattform/prozesse.h"

namespace quorva::test {

// Puts a stand-in "powershell" into t/bin. When QUORVA_AUFZEICHNUNG names a
// file it appends "powershell", each argument and "--" (one per line) to it
// and prints nothing; otherwise it prints facts behind a byte-order mark, as
// Windows PowerShell does. On Windows the test child plays it under that name.
inline void stellePowerShellAuf(const TempOrdner& t) {
#ifdef _WIN32
  std::filesystem::path selbst = zuPfad(plattform::eigenesProgramm());
  std::filesystem::create_directories(zuPfad(t / "bin"));
  std::filesystem::copy_file(selbst.parent_path() / "quorva_kind.exe", zuPfad(t / "bin/powershell.exe"));
#else
  std::string pfad = t.schreibe(
      "bin/powershell",
      "#!/bin/sh\n"
      "if [ -n \"$QUORVA_AUFZEICHNUNG\" ]; then\n"
      "  { echo powershell; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >> \"$QUORVA_AUFZEICHNUNG\"\n"
      "  exit 0\n"
      "fi\n"
      "printf '\\357\\273\\277{\"os\":{\"Caption\":\"Windows 11\",\"BuildNumber\":\"22631\"},\"osBuild\":\"22631\"}'\n");
  std::filesystem::permissions(zuPfad(pfad), std::filesystem::perms::owner_all);
#endif
}

}  // namespace quorva::test
