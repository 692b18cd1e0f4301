# qcplugin_link_fully_static(<target>): links the program <target> fully
# static, the C library, the C++ runtime and nettle inside, so that a start
# maps one file and loads no library. Such a program keeps the code of those
# libraries as it was when it was linked: rebuild it after a security update
# of any of them. Needs the static qcplugin library and nettle's archive
# (libnettle.a); ends the configuration with the reason when one is missing.
#
# It links with -static, not -static-pie: a static PIE starts slower (it
# relocates itself at every start), and a -static-libstdc++ among a target's
# options would make it a program that needs the shared C library but has
# no loader to load it, and crashes.
function(qcplugin_link_fully_static target)
  get_target_property(library_type qcplugin::qcplugin TYPE)
  if(NOT library_type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "qcplugin_link_fully_static(${target}): needs the static library libqcplugin.a, not a shared one")
  endif()
  if(NOT NETTLE_STATIC_LIBRARY)
    message(FATAL_ERROR "qcplugin_link_fully_static(${target}): nettle's static library libnettle.a was not found (Debian: nettle-dev)")
  endif()
  set_property(TARGET ${target} PROPERTY QCPLUGIN_STATIC_NETTLE ON)
  target_link_options(${target} PRIVATE -static)
endfunction()
