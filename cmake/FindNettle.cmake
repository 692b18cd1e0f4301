# Finds nettle, the library that computes the state key's SHA-256, and
# offers it as the target Nettle::Nettle. pkg-config's answer is a hint
# only, so that a consumer of the installed package needs no pkg-config.
# A program that sets the target property QCPLUGIN_STATIC_NETTLE links
# nettle's archive (NETTLE_STATIC_LIBRARY) through the same target, in
# place of the shared library: see cmake/qcpluginFullyStatic.cmake.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(PC_NETTLE QUIET nettle)
endif()
find_path(NETTLE_INCLUDE_DIR nettle/sha2.h HINTS ${PC_NETTLE_INCLUDE_DIRS})
find_library(NETTLE_LIBRARY NAMES nettle HINTS ${PC_NETTLE_LIBRARY_DIRS})
find_library(NETTLE_STATIC_LIBRARY NAMES libnettle.a HINTS ${PC_NETTLE_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Nettle REQUIRED_VARS NETTLE_LIBRARY NETTLE_INCLUDE_DIR VERSION_VAR PC_NETTLE_VERSION)
mark_as_advanced(NETTLE_INCLUDE_DIR NETTLE_LIBRARY NETTLE_STATIC_LIBRARY)

if(Nettle_FOUND AND NOT TARGET Nettle::Nettle)
  # The property is read on the program being linked, however many static
  # libraries lie between it and nettle.
  set(static_wanted "$<BOOL:$<TARGET_PROPERTY:QCPLUGIN_STATIC_NETTLE>>")
  add_library(Nettle::Nettle INTERFACE IMPORTED)
  set_target_properties(Nettle::Nettle PROPERTIES
    INTERFACE_LINK_LIBRARIES "$<IF:${static_wanted},${NETTLE_STATIC_LIBRARY},${NETTLE_LIBRARY}>"
    INTERFACE_INCLUDE_DIRECTORIES ${NETTLE_INCLUDE_DIR})
  unset(static_wanted)
endif()
