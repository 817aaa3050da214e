# Shared by the scripts that build files into the program: every file of the
# list (relative to basis) as a byte array named <praefix><n>, plus the table
# rows {"<file>", {pointer, size}} that name them.
function(bytefelder basis praefix dateien arrays_aus tabelle_aus)
  set(arrays "")
  set(tabelle "")
  set(n 0)
  foreach(d IN LISTS dateien)
    file(READ ${basis}/${d} hex HEX)
    string(LENGTH "${hex}" laenge)
    math(EXPR bytes "${laenge} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(APPEND arrays "static const unsigned char ${praefix}${n}[] = {${hex} 0};\n")
    string(APPEND tabelle "    {\"${d}\", {reinterpret_cast<const char*>(${praefix}${n}), ${bytes}}},\n")
    math(EXPR n "${n} + 1")
  endforeach()
  set(${arrays_aus} "${arrays}" PARENT_SCOPE)
  set(${tabelle_aus} "${tabelle}" PARENT_SCOPE)
endfunction()
