# Helpers that add a test executable and register it, so a new test file is
# one line in its directory's CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

# qc_add_gtest(<name> <sources>...): a GoogleTest program whose cases become
# ctest tests, linked against the library and the test support code.
function(qc_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qcplugin qcplugin_tap qc_test_support qc_warnings GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
endfunction()
