# Helpers that add a test executable and register it, so a new test file is
# one line in its directory's CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

# qc_add_gtest(<name> <sources>... [PROPERTIES <test properties>...]): a
# GoogleTest program whose cases become ctest tests, linked against the
# library and the test support code; the properties go to every case.
function(qc_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qcplugin qcplugin_tap qc_test_support qc_warnings GTest::gtest_main)
  if(arg_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  endif()
endfunction()
