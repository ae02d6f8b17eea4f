# Manual pages and the package's documents, and CPack: a .tar.gz and a
# Debian package of the same installed files.
install(FILES man/zylindervolumen.1 man/kundendemo.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if(TARGET PAUSE)
  install(FILES man/PAUSE.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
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
# Debian wants manual pages and the changelog compressed, without time stamps.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CompressDocs.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
