# The package's own documents, and CPack: a .tar.gz and a Debian package of
# the same installed files (the commands and their manual pages install
# beside their targets).
install(FILES packaging/copyright packaging/changelog DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "konsolendemos")
set(CPACK_PACKAGE_CONTACT "konsolendemos maintainers <konsolendemos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console programs that show classes and objects in C++")
# One line each, as Debian's control file wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "zylindervolumen asks for the radius and the height of two cylinders and
writes their volumes; kundendemo shows customer numbers. Both talk German
and end with a pause that waits for a key; PAUSE provides that pause where
the command interpreter has none.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
# The folders that the packages hold are made as CPack installs into them:
# without this they would take the umask of whoever runs cpack (002 for a
# user's login on Debian 13), and lintian wants 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
# Debian wants manual pages and the changelog compressed, without time
# stamps: the step that does it needs CMake 3.19.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/debian-tools.cmake"
                            "${PROJECT_SOURCE_DIR}/packaging/compress-docs.cmake")
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(STATUS "CMake ${CMAKE_VERSION} builds the programs; the packages need CMake 3.19, "
                 "which compresses their manual pages as Debian wants them")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Debian package's tools are not the build's: configure only says so.
if(NOT WIN32)
  find_program(KONSOLENDEMOS_FILE file)
  find_program(KONSOLENDEMOS_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KONSOLENDEMOS_FILE OR NOT KONSOLENDEMOS_SHLIBDEPS)
    message(STATUS "The Debian package (cpack) will need file and dpkg-shlibdeps: sudo apt-get install file dpkg-dev")
  endif()
endif()

# A cross build makes a package for the target: its Debian architecture,
# and dependencies found among the target's libraries, which the cross
# toolchain brings and which the build machine's package database knows only
# by the cross packages that hold them.
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dumpmachine OUTPUT_VARIABLE target_triple
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(DPKG_ARCHITECTURE AND target_triple)
    execute_process(COMMAND "${DPKG_ARCHITECTURE}" --host-type "${target_triple}" --query DEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(target_library_dirs "")
  foreach(library libc.so.6 libstdc++.so.6)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${library} OUTPUT_VARIABLE found
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${found}")
      get_filename_component(found_dir "${found}" DIRECTORY)
      get_filename_component(found_dir "${found_dir}" REALPATH)
      list(APPEND target_library_dirs "${found_dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES target_library_dirs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${target_library_dirs}")
endif()

include(CPack)
