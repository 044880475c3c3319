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
