# `cmake --install <build> --component Menu [--prefix DIR]`: the program's
# bundle to <prefix>/lib/velmora, and its desktop entry and icon, so that
# the desktop lists the program and hands it the URLs of its scheme.
install(DIRECTORY "${ZR_BUNDLE_OUTPUT_DIR}/Velmora Menu.app" DESTINATION lib/velmora
  USE_SOURCE_PERMISSIONS COMPONENT Menu)
set(zr_menu_desktop_template "${CMAKE_CURRENT_LIST_DIR}/com.Quarnix.VelmoraMenu.desktop.in")
set(zr_menu_desktop_file "${CMAKE_BINARY_DIR}/install/com.Quarnix.VelmoraMenu.desktop")
# The entry names the program where this install puts it, so it is written
# when the install runs, with the prefix it runs with (a package that lays
# the component out in a folder of its own root names that folder in
# ZR_MENU_INSTALL_PREFIX).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(DEFINED ENV{ZR_MENU_INSTALL_PREFIX})
    set(prefix \"\$ENV{ZR_MENU_INSTALL_PREFIX}\")
  endif()
  set(exec \"\${prefix}/lib/velmora/Velmora Menu.app/Contents/MacOS/VelmoraMenu\")
  configure_file(\"${zr_menu_desktop_template}\" \"${zr_menu_desktop_file}\" @ONLY)
" COMPONENT Menu)
install(FILES "${zr_menu_desktop_file}" DESTINATION share/applications COMPONENT Menu)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/com.Quarnix.VelmoraMenu.svg" DESTINATION share/icons/hicolor/scalable/apps
  COMPONENT Menu)
