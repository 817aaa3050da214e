# The Windows program cross-built on Linux with Debian's mingw-w64.
#
# QUORVA_WIN_PREFIX is the folder scripts/windows-bibliotheken prints: zlib,
# OpenSSL, curl, RE2, libzip, {fmt}, libpng and cpp-httplib, static, built from
# Debian's source packages. Boost.Asio/Beast and RapidJSON are headers only and
# the same for every system: they are taken from Debian's packages on this
# machine, without the rest of /usr/include. GoogleTest is built from the
# sources Debian's googletest package ships.
set(QUORVA_WIN_PREFIX "" CACHE PATH "prefix of the cross-built Windows libraries (scripts/windows-bibliotheken)")
if(NOT EXISTS "${QUORVA_WIN_PREFIX}/include/zlib.h")
  message(FATAL_ERROR "QUORVA_WIN_PREFIX must name the folder scripts/windows-bibliotheken prints")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${QUORVA_WIN_PREFIX}")

set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(re2 CONFIG REQUIRED)
find_package(PNG REQUIRED)
# libzip's package file does not look for zlib itself; ZLIB::ZLIB exists by now.
find_package(libzip CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)

foreach(paar IN ITEMS "RE2;re2::re2" "LIBPNG;PNG::PNG" "LIBZIP;libzip::zip")
  list(GET paar 0 name)
  list(GET paar 1 ziel)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::${name} INTERFACE ${ziel})
endforeach()
# OpenSSL's static libraries need these system libraries after them.
target_link_libraries(OpenSSL::Crypto INTERFACE ws2_32 crypt32 gdi32 advapi32 user32 bcrypt)

quorva_httplib("${QUORVA_WIN_PREFIX}/include/httplib.h")

# Only the two header trees, so that no Linux header can stand in for a
# Windows one.
set(_kopf "${CMAKE_BINARY_DIR}/kopf")
file(MAKE_DIRECTORY "${_kopf}")
foreach(baum boost rapidjson)
  find_path(_quelle_${baum} ${baum} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(CREATE_LINK "${_quelle_${baum}}/${baum}" "${_kopf}/${baum}" SYMBOLIC)
endforeach()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE "${_kopf}")
add_library(rapidjson INTERFACE IMPORTED)
target_include_directories(rapidjson SYSTEM INTERFACE "${_kopf}")

set(QUORVA_GTEST_QUELLE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest package)")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory("${QUORVA_GTEST_QUELLE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# Wine runs the Windows programs the build and the tests start.
find_program(QUORVA_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
