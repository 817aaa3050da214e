# Fuzz build (QUORVA_FUZZ=ON): everything compiled with clang and
# AddressSanitizer/UBSan; the program's library and the libFuzzer programs under
# fuzz/ also with coverage instrumentation (fuzz/CMakeLists.txt). The unit tests
# run in the same tree under the sanitizers; fuzz/laufe configures it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUORVA_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-16)")
endif()
# The list by a path relative to the tree: the compiler cache cannot rewrite an absolute one in this form,
# and a clone elsewhere would miss every object.
file(RELATIVE_PATH ignorieren ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/fuzz/ignorieren.txt)
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -fsanitize-ignorelist=${ignorieren})
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  # libstdc++ 12 offers std::expected only when __cpp_concepts says 202002;
  # clang 16 implements what it needs (conditionally trivial members) but
  # still announces 201907.
  add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()
