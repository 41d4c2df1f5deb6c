# The programs' bundles in <build>/bin. A program's own target lays its bundle
# out with zr_app_bundle() (Velmora Menu's in Classes/); until the target
# exists, the bundle's folders and Info.plist are laid out here without the
# executable.
zr_bundle_layout(NAME "com.Quarnix.Velmora.Agent"
  INFO_PLIST "${CMAKE_SOURCE_DIR}/resources/Agent/Info.plist"
  RESOURCES "${CMAKE_SOURCE_DIR}/resources/Agent/Resources")

# Resource bundles of the package's modules.
zr_resource_bundle(ZrLanguage "${CMAKE_SOURCE_DIR}/resources/ZrLanguage")
zr_resource_bundle(ZrTheme "${CMAKE_SOURCE_DIR}/resources/ZrTheme")
zr_resource_bundle(ZrHud "${CMAKE_SOURCE_DIR}/resources/ZrHud")
zr_resource_bundle(ZrPermissionManager "${CMAKE_SOURCE_DIR}/resources/ZrPermissionManager")
zr_resource_bundle(ZrShortcutView "${CMAKE_SOURCE_DIR}/resources/ZrShortcutView")
zr_resource_bundle(ZrFileAccess "${CMAKE_SOURCE_DIR}/resources/ZrFileAccess")
zr_resource_bundle(ZrUpdateManager "${CMAKE_SOURCE_DIR}/resources/ZrUpdateManager")
zr_resource_bundle(ZrAppleScript "${CMAKE_SOURCE_DIR}/resources/ZrAppleScript")
