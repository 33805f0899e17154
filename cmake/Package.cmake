# The Debian packages (scripts/package.sh), one per install component:
#   launcher -> orvanel-launcher: the player's launcher, its desktop entry,
#               icons, metainfo and manual page;
#   admin    -> orvanel-launcher-admin: ovk-admin, the status publisher's
#               service (ovk-status.service) with its user and folder, an
#               example configuration and the manual page.
# Library dependencies come from dpkg-shlibdeps reading each binary. The
# player's package needs no maintainer scripts (the desktop's own triggers
# refresh the icon cache and the menu); the admin's makes the service's user.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanel-launcher)
set(CPACK_PACKAGE_VERSION ${OVK_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvanel Senmire")
set(CPACK_PACKAGE_CONTACT "Orvanel Senmire <launcher@orvanel-senmire.id>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL launcher admin)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE orvanel-launcher)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OVK_LINK_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_LAUNCHER_PACKAGE_NAME orvanel-launcher)
# Not "games": Debian keeps that section for packages with programs in
# /usr/games, and the launcher stays in bin/ (also for `cmake --install`).
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_SECTION misc)
# (CPack indents the lines after the first.)
set(CPACK_DEBIAN_LAUNCHER_DESCRIPTION "FiveM community launcher for Orvanel Senmire
Prepares FiveM, which runs through Wine, and joins the Orvanel Senmire
role-play servers with one click: server status, nickname and key bindings,
graphics settings, crash reports, and the server cache download.")
# The page's music and its fonts; FiveM itself runs through the player's own
# Wine (plain, or a game manager's).
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio, fonts-noto-core, fonts-noto-color-emoji")
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_SUGGESTS "wine")

set(CPACK_DEBIAN_ADMIN_PACKAGE_NAME orvanel-launcher-admin)
set(CPACK_DEBIAN_ADMIN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_ADMIN_DESCRIPTION "admin tools and status publisher of the Orvanel launcher
ovk-admin checks the documents the Orvanel launcher reads (configuration,
server status, cache manifest) and builds the server cache package, with
the launcher's own rules. Its status publisher turns the live FiveM game
server into the server status document the launcher shows; the
ovk-status service runs it as an unprivileged user.")
# adduser makes the service's user where systemd-sysusers is missing (a
# machine or container without systemd).
set(CPACK_DEBIAN_ADMIN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_ADMIN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/resources/linux/admin/postinst
  ${CMAKE_SOURCE_DIR}/resources/linux/admin/prerm
  ${CMAKE_SOURCE_DIR}/resources/linux/admin/postrm)

# Installing for the packages builds what they hold, not every tool and test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
