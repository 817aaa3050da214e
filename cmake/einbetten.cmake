# Writes every file below ui/ and winui/ as a byte array into one C++ source,
# so the program serves its page without any file beside it.
file(GLOB_RECURSE dateien RELATIVE ${QUELLE} ${QUELLE}/ui/* ${QUELLE}/winui/*)
list(FILTER dateien EXCLUDE REGEX "/node_modules/|/tests?/|package(-lock)?\\.json$")
list(SORT dateien)
include(${CMAKE_CURRENT_LIST_DIR}/bytefelder.cmake)
bytefelder(${QUELLE} d "${dateien}" arrays tabelle)
file(WRITE ${ZIEL}.neu "// Generated from ui/ and winui/; do not edit.\n#include \"shell/eingebettet.h\"\n\nnamespace quorva::shell {\n\n${arrays}\nconst std::vector<EingebetteteDatei>& eingebetteteDateien() {\n  static const std::vector<EingebetteteDatei> liste = {\n${tabelle}  };\n  return liste;\n}\n\n}  // namespace quorva::shell\n")
file(COPY_FILE ${ZIEL}.neu ${ZIEL} ONLY_IF_DIFFERENT)
file(REMOVE ${ZIEL}.neu)
