# CPack: a .tar.gz and a Debian package of the installed commands.
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "konsolendemos")
set(CPACK_PACKAGE_CONTACT "konsolendemos maintainers <konsolendemos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console programs zylindervolumen and kundendemo, with a PAUSE command")
set(CPACK_PACKAGE_DESCRIPTION
    "zylindervolumen asks for the radius and height of two cylinders and writes their volumes; kundendemo shows customer numbers. Both talk German and end with a pause that waits for a key; PAUSE provides that pause where the shell has none.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
