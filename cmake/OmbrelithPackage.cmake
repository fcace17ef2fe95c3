# The Debian package: `cpack -G DEB` in a build folder packs what
# `cmake --install` puts in place (the programs, the desktop entry, the
# profile file's type, the icon, the text catalogs, the helper's units and
# its group's sysusers.d entry), so every program must be built first.
set(CPACK_PACKAGE_NAME "ombrelith")
set(CPACK_PACKAGE_VENDOR "Ombrelith")
set(CPACK_PACKAGE_CONTACT "Ombrelith maintainers <maintainers@ombrelith.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "System-activity monitor that attributes what it measures to apps")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "ombrelith")
# The programs find the helper and each other under the prefix the build was
# configured with, so the package installs there too (configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a system package).
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries' packages are found from the programs' links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
# The maintainer scripts: the helper's group and socket at installation,
# the socket stopped at removal.
get_directory_property(OMBRELITH_HELPER_GROUP DIRECTORY ${CMAKE_SOURCE_DIR}/OmbrelithHelper
                       DEFINITION OMBRELITH_HELPER_GROUP)
set(OMBRELITH_SYSUSERS_FILE "${OMBRELITH_SYSUSERS_DIR}/ombrelith.conf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "")
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/package/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Loaded at run time, so no link names them: pci.ids names the graphics
# cards; Qt's Wayland platform, since Debian 12's GNOME session is Wayland
# and without it the app runs only through Xwayland, or not at all where
# there is none.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, pci.ids, qt6-wayland")
include(CPack)
