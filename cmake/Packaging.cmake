# The Debian package: `scripts/package` configures a release build and runs CPack on it.
# Dependencies come from dpkg-shlibdeps, so the package names the libraries the binaries
# really link (Qt, libblkid, libmagic, ...) at the versions this machine builds against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_CONTACT "Varnel maintainers <maintainers@varnel.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "undelete tool for FAT12, FAT16 and FAT32 cards, disks and images")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Varnel finds deleted files on FAT volumes (memory cards, USB sticks, floppies, disk\n"
    "images), rebuilds their names, rates how likely each comes back whole and copies them\n"
    "to another drive. It only ever reads the volume it scans. The package holds the\n"
    "command-line tool varnel and the desktop program varnel-gui.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://varnel.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws the window's SVG icons through a plugin, which no library links: named by hand.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
