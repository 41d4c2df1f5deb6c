# Property lists embedded in an executable, where bundle-less programs keep
# them: the information list in the section ".velmora.info_plist" and the
# launchd job in ".velmora.launchd_plist" (read back by
# CFBundleCopyInfoDictionaryForURL and CopyEmbeddedPropertyList).
#
#   zr_embed_plists(<target> [INFO_PLIST <file>] [LAUNCHD_PLIST <file>])
#
# The sections are allocated and read-only, so strip keeps them.

function(zr_embed_plists target)
  cmake_parse_arguments(ARG "" "INFO_PLIST;LAUNCHD_PLIST" "" ${ARGN})
  set(body "")
  foreach(kind INFO LAUNCHD)
    if(ARG_${kind}_PLIST)
      get_filename_component(file "${ARG_${kind}_PLIST}" ABSOLUTE)
      string(TOLOWER "${kind}" lower)
      string(APPEND body ".section .velmora.${lower}_plist,\"a\"\n.incbin \"${file}\"\n")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
      list(APPEND files "${file}")
    endif()
  endforeach()
  if(body STREQUAL "")
    message(FATAL_ERROR "zr_embed_plists(${target}) needs INFO_PLIST or LAUNCHD_PLIST")
  endif()
  string(APPEND body ".section .note.GNU-stack,\"\",@progbits\n")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_plists.S")
  file(CONFIGURE OUTPUT "${source}" CONTENT "${body}")
  target_sources(${target} PRIVATE "${source}")
  # .incbin is not a dependency the build sees on its own.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()
