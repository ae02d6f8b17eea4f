# Run by CPack on each staging folder: gzip -9n the manual pages and the
# changelog, as Debian wants them; a link to a manual page then points to
# the compressed page (pause.1.gz -> PAUSE.1.gz).
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/man/([^/]+/)?man1/[^/]+\\.1$|/doc/[^/]+/changelog$")
foreach(doc IN LISTS staged)
  if(IS_SYMLINK "${doc}")
    file(READ_SYMLINK "${doc}" target)
    file(REMOVE "${doc}")
    file(CREATE_LINK "${target}.gz" "${doc}.gz" SYMBOLIC)
    continue()
  endif()
  execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${doc}")
  endif()
endforeach()
