# Run by CPack on each staging folder: gzip -9n the manual pages and the
# changelog, as Debian wants them.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/man/man1/[^/]+\\.1$|/doc/[^/]+/changelog$")
foreach(doc IN LISTS staged)
  execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${doc}")
  endif()
endforeach()
