# Writes every PowerShell script of src/windows/ as a byte array into one C++
# source, so the program carries its scripts inside itself.
file(GLOB dateien RELATIVE ${QUELLE}/src/windows ${QUELLE}/src/windows/*.ps1)
list(SORT dateien)
include(${CMAKE_CURRENT_LIST_DIR}/bytefelder.cmake)
bytefelder(${QUELLE}/src/windows s "${dateien}" arrays tabelle)
file(WRITE ${ZIEL}.neu "// Generated from src/windows/*.ps1; do not edit.\n#include \"windows/skripte.h\"\n\n#include <utility>\n#include <vector>\n\nnamespace quorva::windows {\n\n${arrays}\nstd::string_view skript(std::string_view name) {\n  static const std::vector<std::pair<std::string_view, std::string_view>> liste = {\n${tabelle}  };\n  for (const auto& [n, inhalt] : liste)\n    if (n == name) return inhalt;\n  return {};\n}\n\n}  // namespace quorva::windows\n")
file(COPY_FILE ${ZIEL}.neu ${ZIEL} ONLY_IF_DIFFERENT)
file(REMOVE ${ZIEL}.neu)
