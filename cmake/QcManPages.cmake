# Manual pages of the plugins, made from their --help and --version by
# help2man when they are built, with the sections that every plugin shares
# (packaging/plugins.h2m), compressed as Debian wants them.
find_program(QC_HELP2MAN help2man REQUIRED)
find_program(QC_GZIP gzip REQUIRED)

# qc_add_man_page(<plugin> <summary>): the page <plugin>.1.gz, its summary
# being what `man -k` shows, installed with the plugins.
function(qc_add_man_page plugin summary)
  set(include ${PROJECT_SOURCE_DIR}/packaging/plugins.h2m)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${plugin}.1)
  # The C locale keeps the page in the plugins' own words; gzip -n leaves
  # out the time, so the same tree makes the same page.
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANGUAGE= ${QC_HELP2MAN} --no-info
      --section=1 --name=${summary} --include=${include} --output=${page} $<TARGET_FILE:${plugin}>
    COMMAND ${QC_GZIP} -9nf ${page}
    DEPENDS ${plugin} ${include}
    COMMENT "Making the manual page of ${plugin}"
    VERBATIM)
  add_custom_target(${plugin}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plugins)
endfunction()
