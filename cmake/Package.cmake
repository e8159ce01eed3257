# The Debian package, built by CPack (scripts/package.sh, which also runs lintian on it): the
# installation with the package's own documents, its dependencies found from the libraries it links
# plus what it starts and shows, the configuration files it owns, and the maintainer scripts that
# make the machine hive's folder, clear the requests other programs leave in the program folder, end
# the running programs before removal and take the data-protection rules away on removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pylondex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvelhaven Lab")
set(CPACK_PACKAGE_CONTACT "Morvelhaven Lab <support@morvelhaven.com>")
# lintian holds the summary to 80 characters and each further line to 80.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keldrum Guardian: protection against threats carried on USB drives")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Keldrum Guardian by Morvelhaven Lab examines every USB stick as it arrives,\n\
deletes the threats it carries through a quarantine, scans and vaccinates\n\
sticks, and protects the user's data with USB storage locks.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.morvelhaven.com/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The installation's own prefix, so the desktop entries' paths hold in the package.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Beside the libraries: the toolkit's X11 and Wayland platforms (plugins, not linked), xdg-open for
# safe open and help, and a font with Arabic letters.
# The system bus and polkit carry the protected changes to the privileged helper.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, xdg-utils, fonts-noto-core, dbus, polkitd")
# The toolkit's own texts in Arabic, the udev that gives the data-protection locks their effect, and
# the udisks that mounts sticks the way the locks' rules tell it, and the dconf tool that compiles
# the computer's vaccination into the machine's desktop defaults.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, udev, udisks2, dconf-cli")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav-daemon, clamav-freshclam")  # signature checks, kept fresh

# The package's own documents: its copyright (machine-readable) and its changelog. The package is
# Debian-native (made by its maker from this source, no Debian revision), so the changelog is
# changelog.gz, as lintian wants for such a package.
include(GNUInstallDirs)
set(PYLONDEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pylondex)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
pylondex_compressed(pylondex_changelog ${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${PYLONDEX_DOC_DIR})

# Files under /etc are the administrator's to change: dpkg keeps their changes on upgrade and
# removes them on purge only. Each file the package installs there is listed.
set(PYLONDEX_CONFFILES ${PYLONDEX_AUTOSTART_DIR}/pylondex.desktop ${PYLONDEX_STATION_CONFIG_DIR}/station.conf)
list(JOIN PYLONDEX_CONFFILES "\n" conffiles)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${conffiles}\n")

# Each maintainer script stands alone: the part they share is written into each.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/common.sh.in ${CMAKE_BINARY_DIR}/debian/common.sh @ONLY)
file(READ ${CMAKE_BINARY_DIR}/debian/common.sh PYLONDEX_MAINTAINER_COMMON)
foreach(script prerm postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postinst
    ${CMAKE_BINARY_DIR}/debian/postrm ${CMAKE_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
