# Installation: the libraries, the public headers under include/qcplugin/,
# pkg-config files and a CMake package with the targets qcplugin::qcplugin
# and qcplugin::tap, and the function qcplugin_link_fully_static(). The
# components are those of the Debian packages (cmake/QcPackages.cmake):
# libraries, the shared objects; development, the headers, link names,
# pkg-config files and CMake package; static_libraries; plugins
# (plugins/CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(QC_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qcplugin)

install(TARGETS qcplugin qcplugin_tap EXPORT qcpluginTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT static_libraries
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries)
# Every header in include/qcplugin/ is public and installed, with the
# generated ones.
install(DIRECTORY ${QC_PUBLIC_INCLUDE_DIR}/qcplugin ${QC_GENERATED_INCLUDE_DIR}/qcplugin
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(EXPORT qcpluginTargets NAMESPACE qcplugin:: DESTINATION ${QC_CMAKE_PACKAGE_DIR} COMPONENT development)

configure_package_config_file(cmake/qcpluginConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qcpluginConfig.cmake
  INSTALL_DESTINATION ${QC_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qcpluginConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qcpluginConfig.cmake ${PROJECT_BINARY_DIR}/qcpluginConfigVersion.cmake cmake/FindNettle.cmake
  cmake/qcpluginFullyStatic.cmake
  DESTINATION ${QC_CMAKE_PACKAGE_DIR} COMPONENT development)

# A static library brings its dependency along for every link; a shared one
# only where a consumer links statically.
if(BUILD_SHARED_LIBS)
  set(QC_PC_REQUIRES "")
  set(QC_PC_REQUIRES_PRIVATE "nettle")
else()
  set(QC_PC_REQUIRES "nettle")
  set(QC_PC_REQUIRES_PRIVATE "")
endif()
# The pkg-config files find the prefix from where they lie, so an install
# with `cmake --install --prefix DIR` is found wherever DIR is.
file(RELATIVE_PATH QC_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc qcplugin qcplugin-tap)
  configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
