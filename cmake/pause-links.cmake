# Run at install time (install(CODE)): `pause` beside `PAUSE`, in bin/ and
# among the manual pages, as links, so that system("pause") finds the same
# command. Where the file system ignores case, `pause` already is `PAUSE`:
# no link then. Expects `pause_links`, a list of dir:link:target below the
# prefix.
foreach(entry IN LISTS pause_links)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 dir)
  list(GET parts 1 link)
  list(GET parts 2 target)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}/${link}")
  if(EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Skipping ${path}: this file system ignores case, and ${target} already answers to it")
    continue()
  endif()
  message(STATUS "Installing: ${path} -> ${target}")
  file(REMOVE "${path}")
  file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
endforeach()
