# The launcher's resources. Linux: hicolor icons, a desktop entry and the
# AppStream metainfo that software centres show, named
# after the single-instance id (the name desktops match windows by), installed
# with `cmake --install`. Windows: the .rc (icon group, manifest, version
# block) and the manifest, configured into the build folder for the Windows
# build to compile.
set(OVK_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)
string(REPLACE "." "," OVK_VERSION_RC "${OVK_VERSION},0")
set(OVK_VERSION_QUAD "${OVK_VERSION}.0")
configure_file(${OVK_RESOURCES_DIR}/windows/orvanel-launcher.rc.in
  ${CMAKE_BINARY_DIR}/resources/windows/orvanel-launcher.rc @ONLY)
configure_file(${OVK_RESOURCES_DIR}/windows/orvanel-launcher.manifest.in
  ${CMAKE_BINARY_DIR}/resources/windows/orvanel-launcher.manifest @ONLY)
configure_file(${OVK_RESOURCES_DIR}/linux/orvanel-launcher.desktop.in
  ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.desktop @ONLY)
configure_file(${OVK_RESOURCES_DIR}/linux/orvanel-launcher.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.metainfo.xml @ONLY)

function(ovk_install_linux_resources)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${OVK_RESOURCES_DIR}/icons/orvanel-launcher-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps
      RENAME ${OVK_APP_ID}.png)
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.metainfo.xml DESTINATION share/metainfo)
endfunction()
