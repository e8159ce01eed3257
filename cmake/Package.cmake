# The Debian package, built by CPack (scripts/package.sh): the installation, its dependencies found
# from the libraries it links plus what it starts and shows, and the maintainer scripts that make the
# machine hive's folder, end the running programs before removal and take the data-protection rules
# away on removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pylondex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvelhaven Lab")
set(CPACK_PACKAGE_CONTACT "Morvelhaven Lab <support@morvelhaven.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keldrum Guardian: protection against threats carried on USB drives")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Examines every USB stick as it arrives, deletes the threats it carries through a quarantine,\n\
scans and vaccinates sticks, and protects the user's data with USB storage locks.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.morvelhaven.com/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The installation's own prefix, so the desktop entries' paths hold in the package.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Beside the libraries: the toolkit's X11 and Wayland platforms (plugins, not linked), xdg-open for
# safe open and help, and a font with Arabic letters.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, xdg-utils, fonts-noto-core")
# The toolkit's own texts in Arabic, and the udev that gives the data-protection locks their effect.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, udev")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav-daemon, clamav-freshclam")  # signature checks, kept fresh

# Each maintainer script stands alone: the part they share is written into each.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/common.sh.in ${CMAKE_BINARY_DIR}/debian/common.sh @ONLY)
file(READ ${CMAKE_BINARY_DIR}/debian/common.sh PYLONDEX_MAINTAINER_COMMON)
foreach(script prerm postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postinst
    ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
