# Bundle layout of the programs and of the package modules' resources.
#
#   zr_app_bundle(<target> NAME <Name> INFO_PLIST <file> [RESOURCES <dir>...] [OUTPUT_DIR <dir>])
#     Lays the program out as <out>/<Name>.app/Contents/{Info.plist, MacOS/<exe>, Resources/...}
#     (<out> defaults to <build>/bin). The executable is named after the Info.plist's
#     CFBundleExecutable, else after <Name>; building it copies the module bundles in.
#   zr_bundle_layout(NAME <Name> INFO_PLIST <file> [RESOURCES <dir>...] [OUTPUT_DIR <dir>])
#     The same folders without an executable (for a program whose target does not exist yet).
#   zr_resource_bundle(<Module> <dir> [OUTPUT_DIR <dir>])
#     Copies a module's resources to <out>/ZrCategory-MacOS_<Module>.bundle/Contents/Resources
#     and, at the end of configuration, into the Resources folder of every program bundle laid
#     out in the same <out>.
#
# Folders and Info.plists exist from configure time on; resource folders are copied again at
# every build so that edits reach the bundles.

set(ZR_BUNDLE_OUTPUT_DIR "${CMAKE_BINARY_DIR}/bin")

function(_zr_plist_string file key out)
  file(READ "${file}" text)
  string(REGEX MATCH "<key>${key}</key>[ \t\r\n]*<string>([^<]*)</string>" found "${text}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(zr_bundle_layout)
  cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;OUTPUT_DIR;TARGET_VAR" "RESOURCES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_INFO_PLIST)
    message(FATAL_ERROR "zr_bundle_layout needs NAME and INFO_PLIST")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${ZR_BUNDLE_OUTPUT_DIR}")
  endif()
  set(app "${ARG_OUTPUT_DIR}/${ARG_NAME}.app")
  string(MAKE_C_IDENTIFIER "zr_bundle_${ARG_NAME}" id)
  get_property(known GLOBAL PROPERTY ZR_APP_BUNDLE_IDS)
  if(NOT id IN_LIST known)
    set_property(GLOBAL APPEND PROPERTY ZR_APP_BUNDLE_IDS ${id})
    set_property(GLOBAL PROPERTY ${id}_APP "${app}")
    set_property(GLOBAL PROPERTY ${id}_OUT "${ARG_OUTPUT_DIR}")
    file(MAKE_DIRECTORY "${app}/Contents/MacOS" "${app}/Contents/Resources")
    configure_file("${ARG_INFO_PLIST}" "${app}/Contents/Info.plist" COPYONLY)
    set(commands)
    foreach(dir ${ARG_RESOURCES})
      if(IS_DIRECTORY "${dir}")
        file(COPY "${dir}/" DESTINATION "${app}/Contents/Resources")
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory "${dir}" "${app}/Contents/Resources")
      endif()
    endforeach()
    add_custom_target(${id} ALL ${commands} VERBATIM)
  endif()
  if(ARG_TARGET_VAR)
    set(${ARG_TARGET_VAR} ${id} PARENT_SCOPE)
  endif()
endfunction()

function(zr_app_bundle target)
  cmake_parse_arguments(ARG "" "NAME;INFO_PLIST;OUTPUT_DIR" "RESOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${ZR_BUNDLE_OUTPUT_DIR}")
  endif()
  zr_bundle_layout(NAME "${ARG_NAME}" INFO_PLIST "${ARG_INFO_PLIST}" RESOURCES ${ARG_RESOURCES}
    OUTPUT_DIR "${ARG_OUTPUT_DIR}" TARGET_VAR layout)
  _zr_plist_string("${ARG_INFO_PLIST}" CFBundleExecutable executable)
  if(NOT executable)
    set(executable "${ARG_NAME}")
  endif()
  # The generator expression keeps multi-configuration generators from
  # adding a per-configuration folder inside MacOS/.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${executable}"
    RUNTIME_OUTPUT_DIRECTORY "$<1:${ARG_OUTPUT_DIR}/${ARG_NAME}.app/Contents/MacOS>")
  add_dependencies(${target} ${layout})
  set_property(GLOBAL PROPERTY ${layout}_TARGET ${target})
endfunction()

function(zr_resource_bundle module dir)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${ZR_BUNDLE_OUTPUT_DIR}")
  endif()
  set(name "ZrCategory-MacOS_${module}.bundle")
  set(bundle "${ARG_OUTPUT_DIR}/${name}")
  string(MAKE_C_IDENTIFIER "zr_resources_${module}" id)
  file(MAKE_DIRECTORY "${bundle}/Contents/Resources")
  file(CONFIGURE OUTPUT "${bundle}/Contents/Info.plist" @ONLY CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleDevelopmentRegion</key>
	<string>en</string>
	<key>CFBundleIdentifier</key>
	<string>ZrCategory-MacOS.@module@.resources</string>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>CFBundleName</key>
	<string>ZrCategory-MacOS_@module@</string>
	<key>CFBundlePackageType</key>
	<string>BNDL</string>
</dict>
</plist>
]])
  file(COPY "${dir}/" DESTINATION "${bundle}/Contents/Resources")
  add_custom_target(${id} ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${dir}" "${bundle}/Contents/Resources" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ZR_RESOURCE_BUNDLE_IDS ${id})
  set_property(GLOBAL PROPERTY ${id}_BUNDLE "${bundle}")
  set_property(GLOBAL PROPERTY ${id}_NAME "${name}")
  set_property(GLOBAL PROPERTY ${id}_OUT "${ARG_OUTPUT_DIR}")
endfunction()

# At the end of configuration: program bundles that no target laid out get
# their folders, and every module bundle is copied into the program bundles
# of its output folder.
function(_zr_finish_bundles)
  if(EXISTS "${CMAKE_SOURCE_DIR}/resources/Bundles.cmake")
    include("${CMAKE_SOURCE_DIR}/resources/Bundles.cmake")
  endif()
  get_property(apps GLOBAL PROPERTY ZR_APP_BUNDLE_IDS)
  get_property(modules GLOBAL PROPERTY ZR_RESOURCE_BUNDLE_IDS)
  foreach(app_id ${apps})
    get_property(app GLOBAL PROPERTY ${app_id}_APP)
    get_property(app_out GLOBAL PROPERTY ${app_id}_OUT)
    foreach(module_id ${modules})
      get_property(bundle GLOBAL PROPERTY ${module_id}_BUNDLE)
      get_property(name GLOBAL PROPERTY ${module_id}_NAME)
      get_property(module_out GLOBAL PROPERTY ${module_id}_OUT)
      if(app_out STREQUAL module_out)
        file(COPY "${bundle}" DESTINATION "${app}/Contents/Resources")
        add_custom_target(${app_id}_${module_id} ALL
          COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "${app}/Contents/Resources/${name}" VERBATIM)
        add_dependencies(${app_id}_${module_id} ${module_id} ${app_id})
        # Building the program alone brings its module bundles up to date.
        get_property(program GLOBAL PROPERTY ${app_id}_TARGET)
        if(program)
          add_dependencies(${program} ${app_id}_${module_id})
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _zr_finish_bundles)
