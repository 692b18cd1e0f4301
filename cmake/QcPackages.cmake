# Debian packages, made by cpack (`cmake --workflow --preset packages` leaves
# them in build/packages/):
#   libqcplugin0      the shared libraries libqcplugin.so.0 and libqcplugin_tap.so.0
#   libqcplugin-dev   the headers, the static libraries, the link names of the
#                     shared ones, the pkg-config files and the CMake package
#   qcplugin-plugins  the bundled plugins in /usr/lib/qcplugin/plugins, with
#                     their manual pages
# This build is a static one, so that the plugins are linked as every other
# build links them and load only the C library. The shared libraries, and the
# pkg-config files and CMake package that describe them (a consumer links
# the shared library by default), come from a second build of the tree that
# this one makes in shared-libraries/ (QC_DEBIAN_PACKAGES_SHARED_BUILD):
# there this file adds only the packages' documents.

# The component that each package holds, and the package's name.
set(qc_package_of_libraries libqcplugin0)
set(qc_package_of_development libqcplugin-dev)
set(qc_package_of_plugins qcplugin-plugins)

# The latest entry of the changelog names the version and the maintainer:
# it must be the project's version, so a new version needs a new entry.
set(qc_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${qc_changelog} qc_changelog_title LIMIT_COUNT 1)
file(STRINGS ${qc_changelog} qc_changelog_signature REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "^qcplugin \\(([^)]*)\\)" qc_changelog_title "${qc_changelog_title}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The latest entry of packaging/changelog is for version \"${CMAKE_MATCH_1}\": "
    "add one for version ${PROJECT_VERSION} above it")
endif()
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" QC_PACKAGE_MAINTAINER "${qc_changelog_signature}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qc_changelog})

# Every package holds the copyright file and the changelog, compressed.
set(qc_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${qc_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9n --stdout ${qc_changelog} > ${qc_changelog_gz}
  DEPENDS ${qc_changelog}
  COMMENT "Compressing the packages' changelog")
add_custom_target(qc_package_changelog ALL DEPENDS ${qc_changelog_gz})
foreach(component libraries development plugins)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${qc_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${qc_package_of_${component}} COMPONENT ${component})
endforeach()

if(QC_DEBIAN_PACKAGES_SHARED_BUILD)
  return()
elseif(BUILD_SHARED_LIBS)
  message(FATAL_ERROR "QC_DEBIAN_PACKAGES makes the shared libraries in a build of their own: "
    "configure this one without BUILD_SHARED_LIBS")
endif()

include(ExternalProject)
set(qc_shared_build ${PROJECT_BINARY_DIR}/shared-libraries)
# Only the two libraries are built there; cpack installs them without making
# the rest (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY). It starts once this build has
# made its own libraries, so the two builds do not compile side by side.
ExternalProject_Add(qc_shared_libraries
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${qc_shared_build}
  PREFIX ${PROJECT_BINARY_DIR}/shared-libraries-steps
  CMAKE_CACHE_ARGS
    -DBUILD_SHARED_LIBS:BOOL=ON
    -DQC_DEBIAN_PACKAGES:BOOL=ON
    -DQC_DEBIAN_PACKAGES_SHARED_BUILD:BOOL=ON
    -DQC_BUILD_MAN_PAGES:BOOL=OFF
    -DQC_BUILD_TESTS:BOOL=OFF
    -DQC_BUILD_BENCHMARKS:BOOL=OFF
    -DQC_WERROR:BOOL=${QC_WERROR}
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY:BOOL=ON
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
    -DCMAKE_INSTALL_PREFIX:PATH=${CMAKE_INSTALL_PREFIX}
    -DCMAKE_INSTALL_LIBDIR:PATH=${CMAKE_INSTALL_LIBDIR}
    -DCMAKE_C_COMPILER:FILEPATH=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_C_FLAGS:STRING=${CMAKE_C_FLAGS}
    -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DCMAKE_SHARED_LINKER_FLAGS:STRING=${CMAKE_SHARED_LINKER_FLAGS}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${qc_shared_build} --target qcplugin qcplugin_tap qc_package_changelog
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS qcplugin qcplugin_tap)

# The packages take the libraries and development files from the shared
# build, the static libraries and plugins from this one.
set(CPACK_COMPONENTS_ALL libraries development static_libraries plugins)
set(CPACK_COMPONENTS_SHARED_BUILD libraries development)
set(CPACK_COMPONENTS_STATIC_BUILD static_libraries plugins)
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${qc_shared_build} qcplugin shared_build /
  ${PROJECT_BINARY_DIR} qcplugin static_build /)
set(CPACK_COMPONENT_DEVELOPMENT_GROUP development)
set(CPACK_COMPONENT_STATIC_LIBRARIES_GROUP development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qcplugin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QC_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# dpkg-shlibdeps names the packages of the libraries that the programs and
# shared libraries load; libqcplugin0 tells others which package is its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${qc_package_of_libraries})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
# The trigger has dpkg run ldconfig, as Debian wants. CPack would also write
# a postinst and postrm calling it, unless it is given scripts of those
# names: it skips the two that do not exist (with a warning), so the package
# has no maintainer scripts.
set(qc_no_script ${PROJECT_BINARY_DIR}/packaging/no-script)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
  ${qc_no_script}/postinst ${qc_no_script}/postrm)
set(CPACK_DEBIAN_LIBRARIES_DESCRIPTION "library for writing monitoring check plugins
qcplugin helps to write check plugins for Icinga 2, Nagios and their kind: a
plugin builds its result as a tree of subchecks with performance data, and
the library derives the overall state, renders the result and exits with
that state. Its interface is C; it needs only the C library and nettle.
.
This package holds the shared libraries: libqcplugin and libqcplugin_tap,
a producer of the Test Anything Protocol for the tests of plugins.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${qc_package_of_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The headers and pkg-config file need nettle's (no tool finds these).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS nettle-dev)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS libraries)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "library for writing monitoring check plugins (development files)
qcplugin helps to write check plugins for Icinga 2, Nagios and their kind: a
plugin builds its result as a tree of subchecks with performance data, and
the library derives the overall state, renders the result and exits with
that state.
.
This package holds the headers (C11 and C++20), the static libraries, the
pkg-config files qcplugin and qcplugin-tap, and the CMake package qcplugin
with the targets qcplugin::qcplugin and qcplugin::tap.")

set(CPACK_DEBIAN_PLUGINS_PACKAGE_NAME ${qc_package_of_plugins})
set(CPACK_DEBIAN_PLUGINS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PLUGINS_DESCRIPTION "monitoring check plugins made with qcplugin
Check plugins for Icinga 2, Nagios and their kind, installed in
/usr/lib/qcplugin/plugins:
 check_load_average  the 1, 5 and 15 minute load averages
 check_file_age      the age and size of files
 check_counter_rate  the byte rates of network interfaces
 check_log_errors    the new lines of a log that match a text or expression
.
Each prints its result and performance data and exits 0 OK, 1 WARNING,
2 CRITICAL or 3 UNKNOWN. They carry the C++ runtime and nettle inside, so
that a start loads only the C library.")

include(CPack)
