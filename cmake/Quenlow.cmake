# Helpers that keep each area's CMakeLists.txt to a few lines.

add_library(quenlow_warnings INTERFACE)
target_compile_options(quenlow_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                  -Wold-style-cast -Wcast-align -Woverloaded-virtual)
# GCC 12's -O3 (Release) reports overlapping copies inside std::string's own replace for plain
# `"text" + std::move(s)` (GCC bug 105329); other configurations and compilers keep the check.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quenlow_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(QUENLOW_WERROR)
  target_compile_options(quenlow_warnings INTERFACE -Werror)
endif()

# Test code compiles at -O1 in Release (the libraries it links keep the program's -O3): it is built
# far more often than its run time matters. The other configurations (the sanitizer builds among
# them) keep their own optimisation.
if(QUENLOW_BUILD_TESTS)
  add_library(quenlow_test_build INTERFACE)
  target_compile_options(quenlow_test_build INTERFACE $<$<CONFIG:Release>:-O1>)
  target_link_libraries(quenlow_test_build INTERFACE quenlow_warnings GTest::gtest)
endif()

# Sources compile sixteen to a unit (CMake's unity build): each file spends most of its compile
# time on the same includes (the standard library, the JSON library, fmt, GoogleTest, the
# records), which a unit then reads once. At -O3 a library's units take under half its files'
# time, at the sanitizers' -O0 about a quarter. Names private to a file must therefore differ
# within its folder. QUENLOW_UNITY=OFF compiles every test file alone, QUENLOW_UNITY_LIBRARIES=OFF
# every library file (a quicker rebuild after a one-file change); scripts/check-headers checks
# each header a unit does not compile first on its own.
option(QUENLOW_UNITY "Compile each test suite's sources several to a unit" ON)
option(QUENLOW_UNITY_LIBRARIES "Compile each library's sources several to a unit" ON)
set(QUENLOW_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unit of the unity build")

function(quenlow_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${QUENLOW_UNITY_BATCH_SIZE})
  # GCC takes a source included into a unit for a header, whose class with a member of a type
  # private to that file could be defined twice; a source file is compiled once.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# quenlow_library(<name> SOURCES ... [DEPS ...]) -> static library quenlow_<name>
function(quenlow_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quenlow_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quenlow_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quenlow_${name} PUBLIC ${ARG_DEPS} PRIVATE quenlow_warnings)
  if(QUENLOW_UNITY_LIBRARIES)
    quenlow_unity(quenlow_${name})
  endif()
endfunction()

# quenlow_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [FIXTURES f])
#   -> GoogleTest suite test_<name>; FIXTURES names the CTest fixture its tests need set up first
function(quenlow_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;FIXTURES" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(extra_properties)
  if(ARG_FIXTURES)
    set(extra_properties FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  add_executable(test_${name} ${ARG_SOURCES})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main quenlow_test_build)
  if(QUENLOW_UNITY)
    quenlow_unity(test_${name})
  endif()
  # Every C++ suite carries the label cpp (scripts/test runs them in the sanitizer pass alone).
  list(APPEND ARG_LABELS cpp)
  if(QUENLOW_TEST_SHARDS GREATER 0)
    quenlow_test_shards(test_${name} ${ARG_TIMEOUT} "${ARG_LABELS}" ${extra_properties})
  else()
    quenlow_discover_tests(test_${name} ${ARG_TIMEOUT} "${ARG_LABELS}" ${extra_properties})
  endif()
endfunction()

# One CTest test per case of `target`, listed when the target is built: a listing that fails
# fails the build and names the program, and CTest only reads the lists written. (Listing when
# CTest runs would read a list that a configure in progress, or one that failed, has left as a
# script including itself.) A program on a busy machine may take long to start: its listing may
# take two minutes. gtest_discover_tests hands its PROPERTIES on as one flat list, which keeps
# only the first of several labels, so the labels are set by a script of their own that CTest
# reads after the cases' list.
function(quenlow_discover_tests target timeout labels)
  # Parameterised cases carry their own readable names; the printed parameter stays out of them.
  gtest_discover_tests(${target} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${timeout} ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script} "if(DEFINED ${target}_TESTS)\n"
                       "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
                       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A sanitizer build starts a program in seconds (its checks' static data are relocated at every
# start), so its suites run as QUENLOW_TEST_SHARDS processes per program, each a share of the cases
# (GoogleTest's sharding), instead of one process per case. A share may take fifteen times a
# case's time-out.
function(quenlow_test_shards target case_timeout labels)
  math(EXPR last "${QUENLOW_TEST_SHARDS} - 1")
  math(EXPR timeout "${case_timeout} * 15")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.shard${index} COMMAND ${target})
    set_tests_properties(${target}.shard${index} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}"
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${QUENLOW_TEST_SHARDS};GTEST_SHARD_INDEX=${index}" ${ARGN})
  endforeach()
endfunction()

# quenlow_bench(<name> SOURCES ... [DEPS ...]) -> benchmark program bench_<name>, never run as a test
#   and built only with the `bench` target (scripts/build --target bench), not by a plain build
function(quenlow_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} quenlow_warnings)
  add_dependencies(bench bench_${name})
endfunction()
