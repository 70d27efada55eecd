# Fuzz targets: each parser that reads outside input has a harness (LLVMFuzzerTestOneInput) that
# checks a property on every input, and a committed seed corpus beside it.
#
# In every build, vork_add_fuzz_target links the harness to a small main that replays the seed
# corpus once, as a CTest test labelled fuzz_corpus. With VORK_FUZZ=ON (scripts/fuzz; clang 16),
# every object is built with libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer,
# the harness is linked to libFuzzer instead, and `vork_fuzzers` builds the harnesses and only the
# libraries they need. fuzzers.txt in the build folder lists NAME BINARY CORPUS, one line each.
option(VORK_FUZZ "Build the fuzz targets with libFuzzer and the sanitizers (clang)" OFF)

if(VORK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "VORK_FUZZ needs clang 16 or later (CXX=clang++-16), not ${CMAKE_CXX_COMPILER_ID} "
                        "${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  if(VORK_SANITIZE)
    message(FATAL_ERROR "VORK_FUZZ brings its own sanitizers; leave VORK_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12 offers std::expected only where __cpp_concepts says P0848's conditionally trivial
  # members are there; clang 16 has them but still names the older value.
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
  # _FORTIFY_SOURCE's checked calls hide the accesses the sanitizers would report.
  set(VORK_HARDENING OFF CACHE BOOL "" FORCE)
  add_custom_target(vork_fuzzers)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
else()
  add_custom_target(vork_fuzz_replays)
endif()

# vork_add_fuzz_target(NAME [NOT_UNDER_TSAN] SOURCES... LIBS... CORPUS FOLDER): NAME_fuzzer under VORK_FUZZ, else
# NAME_replay and the test NAME.ReplaysTheSeedCorpus.
function(vork_add_fuzz_target name)
  cmake_parse_arguments(F "NOT_UNDER_TSAN" "CORPUS" "SOURCES;LIBS" ${ARGN})
  # A harness that runs Pango in its process (a render) is left out of the ThreadSanitizer build:
  # fontconfig, uninstrumented, races on its own thread there. The other builds replay it.
  if(F_NOT_UNDER_TSAN AND VORK_SANITIZE STREQUAL "thread")
    return()
  endif()
  if(VORK_FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS} vork_warnings)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    add_dependencies(vork_fuzzers ${name}_fuzzer)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt
         "${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer ${F_CORPUS}\n")
  else()
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS} vork_warnings)
    add_dependencies(vork_fuzz_replays ${name}_replay)
    add_test(NAME ${name}.ReplaysTheSeedCorpus COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}.ReplaysTheSeedCorpus PROPERTIES LABELS fuzz_corpus)
  endif()
endfunction()
