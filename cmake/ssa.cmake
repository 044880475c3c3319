# ssa_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>]
#              [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable whose tests carry the label of their folder, so
# that `ctest -L <label>` runs one subsystem. ENVIRONMENT is set for every
# test of the executable.
function(ssa_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ssa_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(props LABELS ${T_LABEL})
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
# failed; script/fuzz runs the harnesses as a campaign.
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
