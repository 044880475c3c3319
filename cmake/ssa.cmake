# ssa_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable whose tests carry the label of their folder, so
# that `ctest -L <label>` runs one subsystem.
function(ssa_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ssa_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL}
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
