# Helpers that add a test executable and register it, so a new test file is
# one line in its directory's CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

# Test programs are compiled with light optimisation in optimised builds:
# GoogleTest's templates compile a third faster than at -O2, and what the
# tests measure (the library, the plugins) keeps the build's own flags.
add_library(qc_test_flags INTERFACE)
target_compile_options(qc_test_flags INTERFACE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)

# GoogleTest's headers take most of the time of compiling a test: they are
# compiled once into a precompiled header that every test program reuses.
add_library(qc_gtest_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/gtest_pch.cpp)
target_link_libraries(qc_gtest_pch PRIVATE qcplugin qcplugin_tap qc_test_support qc_test_flags qc_warnings GTest::gtest_main)
target_precompile_headers(qc_gtest_pch PRIVATE <gtest/gtest.h> <filesystem> <functional> <string> <vector>)

# qc_add_gtest(<name> <sources>... [PROPERTIES <test properties>...]): a
# GoogleTest program whose cases become ctest tests, linked against the
# library and the test support code; the properties go to every case.
function(qc_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qcplugin qcplugin_tap qc_test_support qc_test_flags qc_warnings GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM qc_gtest_pch)
  if(arg_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  endif()
endfunction()
