# What the libraries that are installed (qcplugin, qcplugin_tap) share: their
# include directories, version, visibility and warnings.

# qc_export_c_names_only(<library>): a shared library exports no C++ name,
# however it was optimised (cmake/c_names_only.map).
function(qc_export_c_names_only library)
  if(BUILD_SHARED_LIBS)
    set(script ${PROJECT_SOURCE_DIR}/cmake/c_names_only.map)
    target_link_options(${library} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# qc_installed_library(<library>): the public headers for its users, its
# own directory for itself, the project's version as its version and
# SOVERSION, and only the C names the public headers mark with QC_API
# exported; built with the project's warnings, without exceptions or type
# information.
function(qc_installed_library library)
  target_include_directories(${library}
    PUBLIC $<BUILD_INTERFACE:${QC_PUBLIC_INCLUDE_DIR}> $<BUILD_INTERFACE:${QC_GENERATED_INCLUDE_DIR}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${library} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${library} PRIVATE $<BUILD_INTERFACE:qc_warnings> $<BUILD_INTERFACE:qc_plain_cxx>)
  qc_export_c_names_only(${library})
endfunction()
