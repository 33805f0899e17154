# The Debian package of the launcher (scripts/package.sh): what
# `cmake --install` puts under /usr, the library dependencies that
# dpkg-shlibdeps reads off the binary, and the desktop's own triggers for the
# icon cache and the application menu (so no maintainer scripts).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanel-launcher)
set(CPACK_PACKAGE_VERSION ${OVK_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvanel Senmire")
set(CPACK_PACKAGE_CONTACT "Orvanel Senmire <launcher@orvanel-senmire.id>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FiveM community launcher for Orvanel Senmire")
set(CPACK_PACKAGE_DESCRIPTION
  "Prepares FiveM, which runs through Wine, and joins the Orvanel Senmire role-play servers with one click: server status, nickname and key bindings, graphics settings, crash reports, and the server cache download.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OVK_LINK_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page's music and its fonts; FiveM itself runs through the player's own
# Wine (plain, or a game manager's).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio, fonts-noto-core, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installing for the package builds what it installs, not every tool and test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
