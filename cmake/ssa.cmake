# The options of every test program and of their shared precompiled header.
# GCC 12 sees std::string's inlined copies in the tests' string
# concatenations, read through the precompiled header, as out of bounds, and
# at -O3 the destructor of a std::function in a table of cases as reading an
# uninitialised member: known false alarms of that version. The normal
# build's tests carry no debug information, a third of their compile time: a
# failing test names its file and line without it, and the sanitizer build,
# where crashes are read, keeps it.
# Where all code carries the fuzzer's coverage (a fuzzing campaign's build),
# the test programs do not: only the code that the harnesses drive needs it.
function(ssa_test_options name)
  target_compile_options(${name} PRIVATE
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread;-Wno-maybe-uninitialized;-g0>")
  if(SSA_FUZZ_COVERAGE)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# ssa_require_tool(<program or absolute path> FOR <what needs it>
#                  PACKAGE <where it comes from> [NAME <name>] [IF <variable>])
# A program (or file) that registered tests or benchmarks need. Configuring
# fails, saying what is missing and what needs it, when it is not there: a
# test is never dropped or skipped for want of it. A bare program name is
# looked up along PATH, its path left in SSA_TOOL_<program>. With IF, only
# where that variable is true (SSA_UNIT_TESTS, SSA_BENCHMARKS, ...).
function(ssa_require_tool tool)
  cmake_parse_arguments(R "" "FOR;PACKAGE;NAME;IF" "" ${ARGN})
  if(R_IF AND NOT ${R_IF})
    return()
  endif()
  if(NOT R_NAME)
    set(R_NAME ${tool})
  endif()
  if(IS_ABSOLUTE "${tool}")
    if(EXISTS "${tool}")
      return()
    endif()
  else()
    find_program(SSA_TOOL_${tool} ${tool})
    if(SSA_TOOL_${tool})
      return()
    endif()
  endif()
  message(FATAL_ERROR "${R_NAME} is missing: ${R_FOR} need it (${R_PACKAGE}); script/setup installs it.")
endfunction()

# What the browser tests need: node (its path in SSA_TOOL_node), npm's
# playwright-core in the checkout's node_modules and Debian's chromium.
function(ssa_require_browser what)
  ssa_require_tool(node FOR ${what} PACKAGE "Debian's nodejs, or any other Node.js")
  ssa_require_tool(${PROJECT_SOURCE_DIR}/node_modules/playwright-core/package.json FOR ${what}
    PACKAGE "npm's playwright-core, in the checkout's node_modules" NAME playwright-core)
  ssa_require_tool(/usr/bin/chromium FOR ${what} PACKAGE "Debian's chromium")
endfunction()

# ssa_add_test(<name> LABEL <label> [TERMINAL] [OWN_CODE] [RUN_BY_TESTS] SOURCES <files...>
#              [LIBS <libs...>] [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable whose tests carry the label of their folder, so
# that `ctest -L <label>` runs one subsystem; each of its suites is one ctest
# test, <name>.<suite>, which runs the suite's tests in one process and
# passes only when GoogleTest reports each of them passed.
# ENVIRONMENT is set for every test of the executable. TERMINAL marks tests
# that drive a program in a real terminal: their label is the folder's with
# `_terminal` added, and script/test runs them in the sanitizer build only,
# where they catch most. In the sanitizer build the program takes the
# project's code from a shared library (see ssa_shared_code); OWN_CODE links
# it into the program instead, for a program that loads a plug-in holding the
# same code (the plug-in's exported symbols would bind to the shared
# library's). RUN_BY_TESTS makes a program that other tests run, as the
# harness runs a test program, whose own tests are not listed.
#
# With SSA_UNIT_TESTS off the program is still defined, so that what the
# folders add to it holds, but it is not built and its tests are not listed:
# script/test runs the GoogleTest programs once, in the sanitizer build. The
# tree's compiler still reads its sources there (see ssa_check_test_sources).
function(ssa_add_test name)
  cmake_parse_arguments(T "TERMINAL;OWN_CODE;RUN_BY_TESTS" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(built "")
  if(NOT SSA_UNIT_TESTS)
    set(built EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${built} ${T_SOURCES})
  set(libs ${T_LIBS} ssa_testsupport)
  if(SSA_SANITIZE AND SSA_UNIT_TESTS AND NOT T_OWN_CODE)
    # The project's code from one shared library (see ssa_shared_code).
    ssa_shared_code(ssa_testcode ${libs})
    list(PREPEND libs ssa_testcode)
  endif()
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
  if(NOT SSA_UNIT_TESTS)
    ssa_check_test_sources(${name})
    return()
  endif()
  # GoogleTest's header costs more to read than most test files (a quarter
  # to a half of their compile time, with either compiler): the build reads
  # it once, into one precompiled header that every test program takes (a
  # header of its own per program would cost more than it saves). No test
  # uses GoogleTest's mocks, whose header would double it.
  if(NOT TARGET ssa_test_pch)
    add_executable(ssa_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(ssa_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(ssa_test_pch PRIVATE <gtest/gtest.h>)
    ssa_test_options(ssa_test_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ssa_test_pch)
  ssa_test_options(${name})
  if(T_RUN_BY_TESTS)
    return()
  endif()
  set(label ${T_LABEL})
  if(T_TERMINAL)
    # ctest -L takes a pattern, so `-L config` still finds them.
    set(label ${T_LABEL}_terminal)
  endif()
  # Once built, the program's suites become its tests (cmake/gtest_suites.py).
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.py list $<TARGET_FILE:${name}> ${tests_file}
            ${CMAKE_CURRENT_BINARY_DIR} ${SSA_SUITE_TIMEOUT} ${label} ${T_ENVIRONMENT}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [[${tests_file}]])\n"
    "  include([[${tests_file}]])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# ssa_check_test_sources(<program>)
# In a tree that does not build the GoogleTest programs, its compiler reads
# every source of theirs with the command the build would compile it with,
# without making code (-fsyntax-only; cmake/check_test_sources.py), each a
# step of the build (target test_sources), which fails on an error, a
# warning under -Werror among them. script/test builds the programs with
# clang only; the normal build's compiler, GCC by default, warns of other
# things, and this finds them for a fraction of a build's time. A step of
# its own fails when the build would compile a source of a program that
# links GoogleTest's main, however it was added, that none of these steps
# reads (a source the build writes itself aside).
set(SSA_TEST_SOURCES_DIR ${PROJECT_BINARY_DIR}/test_sources)
set(SSA_TEST_SOURCES_PCH ${SSA_TEST_SOURCES_DIR}/gtest.hxx.gch)
function(ssa_check_test_sources name)
  get_property(programs GLOBAL PROPERTY SSA_UNBUILT_TESTS)
  if(NOT programs)
    add_custom_target(test_sources ALL)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL ssa_add_test_sources_header)")
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL ssa_add_test_sources_complete)")
  endif()
  set_property(GLOBAL APPEND PROPERTY SSA_UNBUILT_TESTS ${name})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL ssa_check_program_sources [[${name}]])")
endfunction()

# The steps that read the sources of the program <name>, after the sources
# and headers that the build writes for it (string tables, references),
# written by the tree's build although the program is not built. (Called
# once its folder has added all its sources.)
function(ssa_check_program_sources name)
  get_target_property(sources ${name} SOURCES)
  set(written "")
  set(read "")
  foreach(source ${sources})
    get_source_file_property(generated ${source} GENERATED)
    if(generated)
      list(APPEND written ${source})
    else()
      list(APPEND read ${source})
    endif()
  endforeach()
  set(stamps "")
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_test_sources.py)
  set(read_paths "")
  foreach(source ${read})
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND read_paths ${path})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    set(stamp ${SSA_TEST_SOURCES_DIR}/${relative}.read)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${Python3_EXECUTABLE} ${script} check ${PROJECT_BINARY_DIR}/compile_commands.json ${path}
              ${SSA_TEST_SOURCES_PCH} ${stamp}
      DEPENDS ${path} ${written} ${SSA_TEST_SOURCES_PCH} ${script}
      DEPFILE ${stamp}.d
      COMMENT "Reading ${relative} with the compiler of the build"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SSA_TEST_SOURCES_READ ${read_paths})
  add_custom_target(${name}_sources ALL DEPENDS ${written} ${stamps})
  add_dependencies(${name}_sources test_sources_header)
  add_dependencies(test_sources ${name}_sources)
endfunction()

# GoogleTest's header, precompiled once for every source read.
function(ssa_add_test_sources_header)
  get_property(programs GLOBAL PROPERTY SSA_UNBUILT_TESTS)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_test_sources.py)
  add_custom_command(OUTPUT ${SSA_TEST_SOURCES_PCH}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SSA_TEST_SOURCES_DIR}
    COMMAND ${Python3_EXECUTABLE} ${script} header ${PROJECT_BINARY_DIR}/compile_commands.json
            ${SSA_TEST_SOURCES_PCH} ${programs}
    DEPENDS ${script}
    COMMENT "Precompiling GoogleTest's header for the test sources' reading"
    VERBATIM)
  add_custom_target(test_sources_header DEPENDS ${SSA_TEST_SOURCES_PCH})
endfunction()

# The step that fails on a source of a test program that no step reads.
# (Called once every folder has added its programs and chosen the sources
# to read.)
function(ssa_add_test_sources_complete)
  # Every program that links GoogleTest's main, looked for in every folder
  # apart from the programs that asked for their sources to be read.
  set(googletest "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(libs ${target} LINK_LIBRARIES)
      if("GTest::gtest_main" IN_LIST libs)
        list(APPEND googletest ${target})
      endif()
    endforeach()
  endwhile()
  get_property(read GLOBAL PROPERTY SSA_TEST_SOURCES_READ)
  list(JOIN read "\n" read)
  set(read_file ${SSA_TEST_SOURCES_DIR}/read.txt)
  file(CONFIGURE OUTPUT ${read_file} CONTENT "${read}\n" @ONLY)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_test_sources.py)
  set(complete ${SSA_TEST_SOURCES_DIR}/complete.stamp)
  add_custom_command(OUTPUT ${complete}
    COMMAND ${Python3_EXECUTABLE} ${script} complete ${PROJECT_BINARY_DIR}/compile_commands.json ${read_file}
            ${PROJECT_BINARY_DIR} ${complete} ${googletest}
    DEPENDS ${script} ${read_file} ${PROJECT_BINARY_DIR}/compile_commands.json
    COMMENT "Looking for sources of the test programs that no step reads"
    VERBATIM)
  add_custom_target(test_sources_complete DEPENDS ${complete})
  add_dependencies(test_sources test_sources_complete)
endfunction()

# ssa_add_benchmark(<name> SOURCES <files...> [LIBS <libs...>])
# A Google Benchmark program, built where the benchmarks are (SSA_BENCHMARKS);
# script/bench runs it against its baseline. Its main (unless it has one of
# its own that calls testsupport::RunBenchmarks) exits non-zero when a
# benchmark reports an error. Its test bench_<name> (label bench) runs every
# benchmark of it once, for the least time, so that one that no longer works
# fails the test run.
function(ssa_add_benchmark name)
  if(NOT SSA_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} ssa_benchmain benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY SSA_BENCHMARK_TARGETS ${name})
  ssa_bench_smoke_test(${name} $<TARGET_FILE:${name}>)
endfunction()

# ssa_add_bench_script(<name> SCRIPT <file> [FILES <files...>])
# A benchmark written as a script, which takes --benchmark_repetitions=N and
# --benchmark_out=FILE as script/bench passes them: copied into the build
# tree as the program <name> (FILES beside it), with the same smoke test.
function(ssa_add_bench_script name)
  if(NOT SSA_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "SCRIPT" "FILES" ${ARGN})
  foreach(file ${B_FILES})
    get_filename_component(base ${file} NAME)
    configure_file(${file} ${CMAKE_CURRENT_BINARY_DIR}/${base} COPYONLY)
  endforeach()
  configure_file(${B_SCRIPT} ${CMAKE_CURRENT_BINARY_DIR}/${name} COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  ssa_bench_smoke_test(${name} ${CMAKE_CURRENT_BINARY_DIR}/${name})
endfunction()

# The smoke test of one benchmark program: one iteration of each case, once
# (SSA_BENCH_ONCE: testsupport::Repetitions). It fails on a non-zero
# exit and on an error that a program with a main of its own reported and
# still exited 0.
function(ssa_bench_smoke_test name program)
  add_test(NAME bench_${name} COMMAND ${program} --benchmark_min_time=0 --benchmark_repetitions=1)
  set_tests_properties(bench_${name} PROPERTIES LABELS bench TIMEOUT 900
    FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" ENVIRONMENT SSA_BENCH_ONCE=1)
endfunction()

# ssa_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# The libFuzzer harness <name>_fuzz (its LLVMFuzzerTestOneInput takes the raw
# bytes of one input), built in the clang sanitizer build only. Its test
# fuzz_<name> (label fuzz) runs it once over every input of the seed corpus
# fuzz/corpus/<name>/ and of fuzz/regressions/<name>/, the inputs that once
# failed, and checks that every seed gets past the harness's set-up
# (fuzz/replay.sh); script/fuzz runs the harnesses as a campaign, built by
# the target fuzzers in a tree of their own (script/build-fuzz). The
# project's code reaches the harnesses through one shared library (see
# ssa_shared_code).
function(ssa_add_fuzzer name)
  if(NOT SSA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_fuzz ${F_SOURCES})
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  ssa_shared_code(ssa_fuzzcode ${F_LIBS} ssa_fuzzsupport)
  target_link_libraries(${name}_fuzz PRIVATE ssa_fuzzcode ${F_LIBS} ssa_fuzzsupport)
  add_test(NAME fuzz_${name}
    COMMAND ${PROJECT_SOURCE_DIR}/fuzz/replay.sh $<TARGET_FILE:${name}_fuzz>
            ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${PROJECT_SOURCE_DIR}/fuzz/regressions/${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  add_dependencies(fuzzers ${name}_fuzz)
endfunction()

# ssa_shared_code(<library> <static libraries...>)
# Adds the static libraries to the shared library <library>, made at the end
# of the configuration, which holds all of each of them and of the project's
# static libraries they link, directly or not. The sanitizer build's test
# programs share one and the fuzzing harnesses another: linked whole into
# each program, the project's code with its sanitizers and coverage made
# each tens of megabytes, most of that build's disk. A program lists the
# shared library ahead of the static ones: it then defines every symbol
# before they are searched, and they add nothing to the program but their
# include directories and definitions.
function(ssa_shared_code library)
  get_property(known GLOBAL PROPERTY SSA_SHARED_CODE)
  if(NOT library IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY SSA_SHARED_CODE ${library})
    # (A deferred call reads its arguments when it runs: the name goes in now.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL ssa_make_shared_code [[${library}]])")
  endif()
  set_property(GLOBAL APPEND PROPERTY SSA_SHARED_CODE_${library} ${ARGN})
endfunction()

# The project's static libraries among `libs` and among what they link,
# directly or not.
function(ssa_static_closure out)
  set(found "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET "${lib}" OR "${lib}" IN_LIST found)
      continue()
    endif()
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    list(APPEND found ${lib})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${lib} ${property})
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ssa_make_shared_code library)
  get_property(libs GLOBAL PROPERTY SSA_SHARED_CODE_${library})
  ssa_static_closure(closure ${libs})
  set(source ${PROJECT_BINARY_DIR}/${library}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The project's code for several programs: see ssa_shared_code.\n")
  add_library(${library} SHARED ${source})
  # Each archive whole, once, ahead of everything (the plain link after it,
  # for what they link from outside the project, then adds nothing of
  # theirs; CMake repeats some archives there, for their cycles).
  set(archives "")
  foreach(lib ${closure})
    list(APPEND archives "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_options(${library} PRIVATE "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
  target_link_libraries(${library} PRIVATE ${closure})
endfunction()
