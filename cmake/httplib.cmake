# cpp-httplib, the web peers of the tests and benchmarks (the program's own server is Boost.Beast), from its
# single header split into declarations and one compiled source (cmake/httplib_teilen.py): the
# implementation is compiled once per tree instead of in every file that includes the header. Defines
# PkgConfig::HTTPLIB, the name the tests link.
function(quorva_httplib einzelkopf)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(ziel ${CMAKE_BINARY_DIR}/generiert/httplib)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/httplib_teilen.py ${einzelkopf} ${ziel}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not split ${einzelkopf}")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${einzelkopf} ${CMAKE_SOURCE_DIR}/cmake/httplib_teilen.py)
  add_library(quorva_httplib STATIC ${ziel}/httplib.cc)
  # Before every other folder: the Windows libraries' folder holds the single header too.
  target_include_directories(quorva_httplib SYSTEM BEFORE PUBLIC ${ziel})
  # A request body is read 64 KiB at a time instead of 4 KiB (test servers take uploads of many megabytes;
  # the buffer lives on the server thread's stack).
  target_compile_definitions(quorva_httplib PUBLIC "CPPHTTPLIB_RECV_BUFSIZ=size_t(65536u)")
  target_link_libraries(quorva_httplib PUBLIC Threads::Threads)
  if(WIN32)
    target_link_libraries(quorva_httplib PUBLIC ws2_32 crypt32)
  else()
    # As Debian builds it: poll() instead of select(), which fails on descriptors above 1023.
    target_compile_definitions(quorva_httplib PUBLIC CPPHTTPLIB_USE_POLL)
  endif()
  add_library(PkgConfig::HTTPLIB ALIAS quorva_httplib)
endfunction()
