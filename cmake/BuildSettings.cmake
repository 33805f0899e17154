# Community-specific values. Every one is a cache variable so that a community
# admin (or a test) can point a build at other hosts without touching the code:
#   cmake -DOVK_STATUS_HOST=status.example.net ...
set(OVK_VERSION "1.1.0" CACHE STRING "Launcher version reported to the page")
set(OVK_CONFIG_URL "https://launcher.orvanel-senmire.id/launcher-config.json" CACHE STRING "Remote launcher configuration")
set(OVK_AUTH_URL "https://auth.orvanel-senmire.id" CACHE STRING "Login server base address")
set(OVK_STATUS_HOST "status.orvanel-senmire.id" CACHE STRING "Host of https://<host>/data/server.json")
set(OVK_DISCORD_API_HOST "discord.com" CACHE STRING "Discord public invite API host")
set(OVK_DISCORD_INVITE "orvanel" CACHE STRING "Default Discord invite code")
set(OVK_LINK_DISCORD "https://discord.gg/orvanel" CACHE STRING "Discord link")
set(OVK_LINK_WEBSITE "https://orvanel-senmire.id" CACHE STRING "Website link")
set(OVK_GATE_MAIN_HOST "gate.orvanel-senmire.id" CACHE STRING "Game server of gate main")
set(OVK_GATE_SECOND_HOST "jkt.orvanel-senmire.id" CACHE STRING "Game server of gate second")
set(OVK_APP_ID "id.orvanelsenmire.Launcher" CACHE STRING "Single-instance application id")
set(OVK_RESOURCES
  "ovk_core;ovk_hud;ovk_phone;ovk_inventory;ovk_vehicle;ovk_radio;ovk_emote;ovk_police;ovk_ems;ovk_mechanic;ovk_garage;ovk_housing;ovk_jobs;ovk_bank;ovk_fuel;ovk_carlock;ovk_seatbelt;ovk_target;ovk_menu;ovk_scoreboard;ovk_voice;ovk_dispatch"
  CACHE STRING "The 22 server resources whose key bindings the launcher shows")
# The Windows launcher: where Microsoft's Evergreen WebView2 bootstrapper is
# downloaded from when the runtime is missing, and the publisher its
# Authenticode signature must name before it may run.
set(OVK_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
  CACHE STRING "WebView2 Evergreen bootstrapper download address (Windows)")
set(OVK_WEBVIEW2_BOOTSTRAPPER_SIGNER "Microsoft Corporation"
  CACHE STRING "Signer the WebView2 bootstrapper's signature must name (Windows)")
set(OVK_FONT_CSS_HOST "fonts.googleapis.com" CACHE STRING "Font style sheet host (CSP)")
set(OVK_FONT_FILE_HOST "fonts.gstatic.com" CACHE STRING "Font file host (CSP)")
set(OVK_IMAGE_CDN_HOST "cdn.discordapp.com" CACHE STRING "Image CDN host (CSP)")

list(LENGTH OVK_RESOURCES ovk_resource_count)
if(NOT ovk_resource_count EQUAL 22)
  message(FATAL_ERROR "OVK_RESOURCES must name exactly 22 resources (has ${ovk_resource_count})")
endif()
set(OVK_RESOURCES_CXX "")
foreach(r ${OVK_RESOURCES})
  string(APPEND OVK_RESOURCES_CXX "\"${r}\", ")
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
  ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(ovk_build_settings INTERFACE)
target_include_directories(ovk_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
