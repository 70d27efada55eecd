# vork_add_man_page(<page>.<section>.scd [COMPONENT <component>]): a manual page kept beside its
# program's code, built with scdoc and installed gzipped to share/man/man<section>. gzip -n keeps
# the build's time out of the file, so the same source gives the same bytes.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)

function(vork_add_man_page source)
  cmake_parse_arguments(M "" "COMPONENT" "" ${ARGN})
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(page ${source} NAME_WLE)  # VORK.1
  string(REGEX MATCH "[0-9]$" section ${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${source} ${PROJECT_BINARY_DIR}/man/${page}
                     COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}
                     DEPENDS ${source}
                     COMMENT "Building the manual page ${page}" VERBATIM)
  string(REPLACE "." "_" target_name "man_${page}")
  add_custom_target(${target_name} ALL DEPENDS ${output})
  if(M_COMPONENT)
    set(component COMPONENT ${M_COMPONENT})
  endif()
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} ${component})
endfunction()
