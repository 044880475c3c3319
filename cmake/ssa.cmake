# The options of every test program and of their shared precompiled header.
# GCC 12 sees std::string's inlined copies in the tests' string
# concatenations, read through the precompiled header, as out of bounds: a
# known false alarm of that version. The normal build's tests carry no debug
# information, a third of their compile time: a failing test names its file
# and line without it, and the sanitizer build, where crashes are read,
# keeps it.
# In the sanitizer build the test programs carry no coverage counters: only
# the code that the fuzzing harnesses drive needs them.
function(ssa_test_options name)
  target_compile_options(${name} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-g0>")
  if(SSA_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# ssa_add_test(<name> LABEL <label> [TERMINAL] SOURCES <files...> [LIBS <libs...>]
#              [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable whose tests carry the label of their folder, so
# that `ctest -L <label>` runs one subsystem. ENVIRONMENT is set for every
# test of the executable. TERMINAL marks tests that drive a program in a real
# terminal: their label is the folder's with `_terminal` added, and script/test
# runs them in the sanitizer build only, where they catch most.
#
# With SSA_UNIT_TESTS off the program is still defined, so that what the
# folders add to it holds, but it is not built and its tests are not listed:
# script/test runs the GoogleTest programs once, in the sanitizer build.
function(ssa_add_test name)
  cmake_parse_arguments(T "TERMINAL" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(built "")
  if(NOT SSA_UNIT_TESTS)
    set(built EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${built} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ssa_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT SSA_UNIT_TESTS)
    return()
  endif()
  # GoogleTest's headers cost more to read than most test files (a quarter
  # to a half of their compile time, with either compiler): the build reads
  # them once, into one precompiled header that every test program takes (a
  # header of its own per program would cost more than it saves).
  if(NOT TARGET ssa_test_pch)
    add_executable(ssa_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(ssa_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(ssa_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    ssa_test_options(ssa_test_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ssa_test_pch)
  ssa_test_options(${name})
  set(label ${T_LABEL})
  if(T_TERMINAL)
    # ctest -L takes a pattern, so `-L config` still finds them.
    set(label ${T_LABEL}_terminal)
  endif()
  set(props LABELS ${label})
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 120)
endfunction()

# ssa_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>])
function(ssa_add_benchmark name)
  if(NOT SSA_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY SSA_BENCHMARK_TARGETS ${name})
endfunction()

# ssa_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# The libFuzzer harness <name>_fuzz (its LLVMFuzzerTestOneInput takes the raw
# bytes of one input), built in the clang sanitizer build only. Its test
# fuzz_<name> (label fuzz) runs it once over every input of the seed corpus
# fuzz/corpus/<name>/ and of fuzz/regressions/<name>/, the inputs that once
# failed, and checks that every seed gets past the harness's set-up
# (fuzz/replay.sh); script/fuzz runs the harnesses as a campaign.
function(ssa_add_fuzzer name)
  if(NOT SSA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_fuzz ${F_SOURCES})
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS} ssa_fuzzsupport)
  add_test(NAME fuzz_${name}
    COMMAND ${PROJECT_SOURCE_DIR}/fuzz/replay.sh $<TARGET_FILE:${name}_fuzz>
            ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()
