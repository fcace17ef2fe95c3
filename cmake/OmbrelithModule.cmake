# Helpers that give every module the same shape: a library named after the
# module, its public headers under include/<Module>/, its string catalog staged
# beside the programs, and one GoogleTest executable named <Module>Tests.

# Unity builds: a module's sources are compiled a batch at a time, so the
# heavy headers they share (the standard library, nlohmann-json, spdlog, fmt,
# GoogleTest) are parsed once a batch instead of once a file. Batches stay
# small enough that a two-core machine still has several to run side by side:
# on Core's 113 sources (Debug, two jobs) one by one took 655 CPU-seconds and
# 342 s, batches of 8 208 s and 110 s, of 16 about 170 s and 100 s, of 32 no
# less. Names private to a source file (anonymous namespaces, statics) must
# therefore be unique within their module.
option(OMBRELITH_UNITY_BUILD "Compile each module's sources in batches" ON)
set(OMBRELITH_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

function(ombrelith_unity target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${OMBRELITH_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE ${OMBRELITH_UNITY_BATCH_SIZE})
  # GCC spares a source file's own types from -Wsubobject-linkage (a private
  # implementation struct holding the file's anonymous-namespace types), but
  # in a batch every source is an included file and would be warned about.
  # The build without batches keeps the check.
  if(OMBRELITH_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Precompiled headers. The interface's sources all reach Qt Widgets. The
# precompiled header holds Qt, the standard library and fmt only; the page
# services and the services hub are left out, so a change to either
# rebuilds only the sources that include it (a 400 MB
# file in a Debug build while it held the hub, 950 MB while the hub still
# included every model). It is built once, by `UI`, and the other targets
# over the interface reuse it: GCC accepts it where every definition it was
# built with is made the same way (`ombrelith_reuse_interface_header` adds
# the interface's), and where it does not (-Winvalid-pch says so), the
# headers are read as text.
option(OMBRELITH_PCH "Precompile the headers the interface's sources share" ON)
function(ombrelith_precompile target)
  if(OMBRELITH_PCH AND TARGET ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
function(ombrelith_reuse_interface_header target)
  if(OMBRELITH_PCH AND TARGET ${target} AND TARGET UI)
    target_precompile_headers(${target} REUSE_FROM UI)
    # The interface's own definitions come with it; these two with the
    # libraries it links privately.
    find_package(Qt6 REQUIRED COMPONENTS Svg DBus)
    target_link_libraries(${target} PRIVATE UI Qt6::Svg Qt6::DBus)
  endif()
endfunction()

# The test programs of the libraries below the interface share one more
# precompiled header: GoogleTest, the standard library and the test helpers
# and Core headers most test files include. A batch of Core's tests spends
# about a third of its compile parsing them. It is built once, by
# OmbrelithTestsPrecompiled, which is compiled with the same options as the
# test programs (the sanitizers, the unity flags, GoogleTest's and Core's
# definitions), so GCC accepts it in each.
set(OMBRELITH_TEST_SHARED_HEADERS
    <algorithm> <atomic> <chrono> <cmath> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex>
    <optional> <set> <string> <string_view> <thread> <vector> <gtest/gtest.h> <gmock/gmock.h>
    [["Core/Foundation/JsonCoding.h"]] [["Core/Foundation/LocalCalendar.h"]] [["Core/Foundation/Preferences.h"]]
    [["Testing/LogCapture.h"]] [["Testing/RecordChecks.h"]] [["Testing/TestFolder.h"]])
function(ombrelith_test_header_target)
  if(NOT OMBRELITH_PCH OR NOT OMBRELITH_BUILD_TESTS OR TARGET OmbrelithTestsPrecompiled)
    return()
  endif()
  add_library(OmbrelithTestsPrecompiled OBJECT ${CMAKE_SOURCE_DIR}/Testing/src/Precompiled.cpp)
  target_link_libraries(OmbrelithTestsPrecompiled PRIVATE Core GTest::gmock GTest::gtest)
  target_include_directories(OmbrelithTestsPrecompiled PRIVATE ${CMAKE_SOURCE_DIR}/Testing/include)
  ombrelith_unity(OmbrelithTestsPrecompiled)
  target_precompile_headers(OmbrelithTestsPrecompiled PRIVATE ${OMBRELITH_TEST_SHARED_HEADERS})
endfunction()

option(OMBRELITH_CTEST_PER_TEST "Register each GoogleTest test as a CTest test of its own" OFF)

# ombrelith_module(<Name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
function(ombrelith_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  ombrelith_unity(${name})

  # Translations live in <Module>/strings/<language>.json and are staged as
  # share/ombrelith/OmbrelithKit_<Module>.bundle/<language>.json.
  file(GLOB catalogs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/strings/*.json)
  if(catalogs)
    set(bundle ${OMBRELITH_SHARE_DIR}/OmbrelithKit_${name}.bundle)
    file(MAKE_DIRECTORY ${bundle})
    foreach(catalog ${catalogs})
      get_filename_component(file ${catalog} NAME)
      configure_file(${catalog} ${bundle}/${file} COPYONLY)
    endforeach()
    install(DIRECTORY ${bundle} DESTINATION share/ombrelith)
  endif()
endfunction()

# ombrelith_tests(<Module> SOURCES ... [DEPS ...] [LIVE <gtest filter>] [WAITING <gtest filter>]
#                 [SHARDS <n>] [SEPARATE_SOURCES])
# SEPARATE_SOURCES compiles the test sources one by one rather than in unity
# batches (for test files whose private helpers still share names).
# LIVE names the tests that read this machine's live state (the real /proc,
# users and groups, programs they start) as a GoogleTest filter, for instance
# "HelperProgram.*:PeerCheckTest.*". They get the CTest label "live" and run
# alone (RUN_SERIAL), so a parallel ctest neither starves nor disturbs them.
#
# WAITING names live tests that spend most of their time waiting on the clock
# (a program that must finish a whole minute of recording): they get the label
# "live" and a CTest test of their own, <Module>Tests.waiting, that runs beside
# the others, where run alone they would hold every core idle for a minute.
#
# Each test program is one CTest test that runs all its tests in one process
# (its live tests are a second one, <Module>Tests.live). Started once per test,
# as gtest_discover_tests does, a sanitized program spends far more time
# starting and stopping than in most of its tests: CoreTests takes about 0.7
# CPU-seconds to start, run nothing and pass the leak check at exit, and 7
# CPU-seconds to run all its 581 tests in one go, so the 2,000 tests of the
# tree spent some 25 CPU-minutes on starts alone. OMBRELITH_CTEST_PER_TEST
# registers every GoogleTest test as a CTest test of its own instead (for
# `ctest -R <Suite>.<Test>`); a single test also runs straight from its program
# with --gtest_filter.
function(ombrelith_tests module)
  if(NOT OMBRELITH_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SEPARATE_SOURCES" "LIVE;WAITING;SHARDS" "SOURCES;DEPS" ${ARGN})
  set(target ${module}Tests)
  # Every live test, for the ordinary entry to leave out.
  set(live "${ARG_LIVE}")
  if(ARG_WAITING)
    if(live)
      string(APPEND live ":")
    endif()
    string(APPEND live "${ARG_WAITING}")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  if(NOT ARG_SEPARATE_SOURCES)
    ombrelith_unity(${target})
  endif()
  target_link_libraries(${target} PRIVATE ${module} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  # A module over Qt compiles position-independent, which the shared header
  # is not: its tests take the interface's header or read theirs as text.
  get_target_property(module_links ${module} LINK_LIBRARIES)
  if(NOT "${module_links}" MATCHES "Qt6::")
    ombrelith_test_header_target()
    if(TARGET OmbrelithTestsPrecompiled)
      target_precompile_headers(${target} REUSE_FROM OmbrelithTestsPrecompiled)
    endif()
  endif()
  # CTest starts the executable once per test. Linked position-dependent, it
  # needs no start-up relocation of its large sanitized data, which halves
  # the cost of every start.
  target_link_options(${target} PRIVATE -no-pie)
  # Shared test helpers (temporary folders, log capture).
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Testing/include)
  target_compile_definitions(${target} PRIVATE
    OMBRELITH_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=UTC")
  if(OMBRELITH_CTEST_PER_TEST)
    if(live)
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        TEST_FILTER "-${live}"
        PROPERTIES ENVIRONMENT "${environment}")
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        TEST_FILTER "${live}"
        TEST_LIST ${target}_LIVE_TESTS
        PROPERTIES ENVIRONMENT "${environment}" LABELS live RUN_SERIAL ON)
    else()
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES ENVIRONMENT "${environment}")
    endif()
  elseif(live)
    ombrelith_add_test_shards(${target} "${ARG_SHARDS}" "${environment}" "--gtest_filter=-${live}")
    if(ARG_LIVE)
      add_test(NAME ${target}.live COMMAND ${target} "--gtest_filter=${ARG_LIVE}"
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target}.live PROPERTIES ENVIRONMENT "${environment}" LABELS live RUN_SERIAL ON)
    endif()
    if(ARG_WAITING)
      add_test(NAME ${target}.waiting COMMAND ${target} "--gtest_filter=${ARG_WAITING}"
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # Started first, so its wait overlaps the other tests rather than
      # following them.
      set_tests_properties(${target}.waiting PROPERTIES ENVIRONMENT "${environment}" LABELS live COST 1000)
    endif()
  else()
    ombrelith_add_test_shards(${target} "${ARG_SHARDS}" "${environment}")
  endif()
endfunction()

# The ordinary (not live) tests of a program as one CTest test, or, with
# SHARDS n, as n tests <target>.1of<n> ... <target>.<n>of<n> that each run
# GoogleTest's own share of them (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX). A
# program whose tests take minutes on one core would otherwise be the whole
# test run's tail while the other cores stand idle. Its shards are started
# before the other tests.
function(ombrelith_add_test_shards target shards environment)
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${target} COMMAND ${target} ${ARGN} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name ${target}.${number}of${shards})
    add_test(NAME ${name} COMMAND ${target} ${ARGN} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}" COST 500)
  endforeach()
endfunction()

# A module whose sources and tests are every src/*.cpp and tests/*.cpp of its
# folder: ombrelith_folder_module(<Name> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...]
#                                  [LIVE "<gtest filter>"])
function(ombrelith_folder_module name)
  cmake_parse_arguments(ARG "" "LIVE;SHARDS" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  ombrelith_module(${name} SOURCES ${sources} PUBLIC_DEPS ${ARG_PUBLIC_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  if(tests)
    ombrelith_tests(${name} SOURCES ${tests} DEPS ${ARG_TEST_DEPS} LIVE "${ARG_LIVE}" SHARDS "${ARG_SHARDS}")
  endif()
endfunction()
