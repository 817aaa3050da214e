# Checks the internal-build settings before anything is built.
#
# A build finds out whether a newer internal build exists by comparing its
# stamp with the manifest's byte by byte, so every stamp must have the same
# fixed width and field order: "2026-03-01.1200" (date, ".", hour and minute,
# UTC). The channel is one folder name in the server's address.
#
# Included by CMakeLists.txt; also runs on its own (the tests use this):
#   cmake -DSTEMPEL=... -DKANAL=... -P cmake/bau_pruefen.cmake

function(quorva_pruefe_bau stempel kanal)
  set(ziffer "[0-9]")
  if(NOT stempel STREQUAL "" AND NOT stempel MATCHES
     "^${ziffer}${ziffer}${ziffer}${ziffer}-[01]${ziffer}-[0-3]${ziffer}\\.[0-2]${ziffer}[0-5]${ziffer}$")
    message(FATAL_ERROR "QUORVA_BAU_STEMPEL \"${stempel}\" is not a stamp of the form 2026-03-01.1200 "
                        "(internal builds compare stamps as text, so all must have this one width)")
  endif()
  if(NOT kanal STREQUAL "" AND NOT kanal MATCHES "^[A-Za-z0-9][A-Za-z0-9_-]*$")
    message(FATAL_ERROR "QUORVA_INTERN_KANAL \"${kanal}\" is not a plain folder name "
                        "(letters, digits, \"-\" and \"_\", beginning with a letter or digit)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorva_pruefe_bau("${STEMPEL}" "${KANAL}")
endif()
