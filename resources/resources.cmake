# The launcher's resources. Linux: hicolor icons, a desktop entry and the
# AppStream metainfo that software centres show, named
# after the single-instance id (the name desktops match windows by), installed
# with `cmake --install`; the Debian packages' documents and the admin
# package's service files. Windows: the .rc (icon group, manifest, version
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

# The Debian changelog (a native package's) and the manual pages, compressed
# as Debian wants them: gzip -9 without a name or time stamp.
function(ovk_gzip_resource src dest)
  execute_process(COMMAND gzip -9nc ${src} OUTPUT_FILE ${dest} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${src} failed")
  endif()
endfunction()
if(UNIX AND NOT WIN32)
  set(OVK_LINUX_BUILD ${CMAKE_BINARY_DIR}/resources/linux)
  configure_file(${OVK_RESOURCES_DIR}/linux/changelog.in ${OVK_LINUX_BUILD}/changelog @ONLY)
  ovk_gzip_resource(${OVK_LINUX_BUILD}/changelog ${OVK_LINUX_BUILD}/changelog.gz)
  ovk_gzip_resource(${OVK_RESOURCES_DIR}/linux/orvanel-launcher.6 ${OVK_LINUX_BUILD}/orvanel-launcher.6.gz)
  ovk_gzip_resource(${OVK_RESOURCES_DIR}/linux/ovk-admin.1 ${OVK_LINUX_BUILD}/ovk-admin.1.gz)
endif()

# What every Debian package of ours carries in its documentation folder.
# (The functions are called from other folders, where the variables set
# here are not seen.)
function(ovk_install_package_docs package component)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/linux/copyright ${CMAKE_BINARY_DIR}/resources/linux/changelog.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()

# The player's package: the launcher's icons, desktop entry, metainfo and page.
function(ovk_install_linux_resources)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${OVK_RESOURCES_DIR}/icons/orvanel-launcher-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps
      RENAME ${OVK_APP_ID}.png COMPONENT launcher)
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.desktop DESTINATION share/applications
    COMPONENT launcher)
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/${OVK_APP_ID}.metainfo.xml DESTINATION share/metainfo
    COMPONENT launcher)
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/orvanel-launcher.6.gz DESTINATION share/man/man6
    COMPONENT launcher)
  ovk_install_package_docs(orvanel-launcher launcher)
endfunction()

# The admin's package: the status publisher's service with its user and
# folder, an example configuration and the manual page. The unit and the
# sysusers/tmpfiles entries go below lib/ of the prefix, where systemd looks
# for a package's own (the package's prefix is /usr).
function(ovk_install_admin_resources)
  set(admin ${CMAKE_SOURCE_DIR}/resources/linux/admin)
  install(FILES ${admin}/ovk-status.service DESTINATION lib/systemd/system COMPONENT admin)
  install(FILES ${admin}/sysusers.conf DESTINATION lib/sysusers.d RENAME orvanel-launcher-admin.conf COMPONENT admin)
  install(FILES ${admin}/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME orvanel-launcher-admin.conf COMPONENT admin)
  install(FILES ${admin}/status.json DESTINATION share/doc/orvanel-launcher-admin/examples COMPONENT admin)
  install(FILES ${CMAKE_BINARY_DIR}/resources/linux/ovk-admin.1.gz DESTINATION share/man/man1 COMPONENT admin)
  ovk_install_package_docs(orvanel-launcher-admin admin)
endfunction()
