# Run by CPack before it makes each package. The Debian package lists the
# libraries it needs (Depends), which dpkg-shlibdeps (package dpkg-dev)
# works out from the programs that the file command finds: without either
# tool CPack would make a package with no Depends, or none at all. Then
# stop here, and say what to install.
# They are looked for on the PATH, as a shell finds them.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(debian_file file PATHS ENV PATH NO_DEFAULT_PATH)
  find_program(debian_shlibdeps dpkg-shlibdeps PATHS ENV PATH NO_DEFAULT_PATH)
  set(missing "")
  if(NOT debian_file)
    string(APPEND missing "\n  file (package file)")
  endif()
  if(NOT debian_shlibdeps)
    string(APPEND missing "\n  dpkg-shlibdeps (package dpkg-dev)")
  endif()
  if(missing)
    message(FATAL_ERROR "The Debian package needs what this machine lacks:${missing}\n"
                        "No .deb is made without the libraries that it depends on. Install them with:\n"
                        "  sudo apt-get install file dpkg-dev")
  endif()
endif()
