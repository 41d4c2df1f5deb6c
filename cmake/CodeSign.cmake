# Code identity of our executables (the caller check of a privileged service
# verifies it): a reserved ".velmora.codesign" block linked into the target,
# filled in after every link by the codesign tool.
#
#   zr_codesign(<target> IDENTIFIER <id> [TEAM <team>] [AUTHORITY <label>])
#
# ZR_SIGNING_KEY names the Ed25519 secret key file to sign with. By default
# the build makes a key pair of its own in <build>/signing (never committed);
# its public half, <build>/signing/velmora-signing.pub, is what a trust
# anchor for local runs and tests holds.

set(ZR_SIGNING_DIR "${CMAKE_BINARY_DIR}/signing")
set(ZR_SIGNING_KEY "${ZR_SIGNING_DIR}/velmora-signing.key" CACHE FILEPATH "Ed25519 secret key that signs the programs")
set(ZR_SIGNING_PUBLIC_KEY "${ZR_SIGNING_DIR}/velmora-signing.pub")

function(_zr_signing_key_target)
  if(TARGET zr_signing_key)
    return()
  endif()
  if(ZR_SIGNING_KEY STREQUAL "${ZR_SIGNING_DIR}/velmora-signing.key")
    # Made once: a rebuilt tool must not make a new key (the tool only
    # orders the step, it is no input of it).
    add_custom_command(OUTPUT "${ZR_SIGNING_KEY}" "${ZR_SIGNING_PUBLIC_KEY}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ZR_SIGNING_DIR}"
      COMMAND $<TARGET_FILE:codesign> --generate-key "${ZR_SIGNING_KEY}" "${ZR_SIGNING_PUBLIC_KEY}"
      COMMENT "Making the build's signing key pair" VERBATIM)
    add_custom_target(zr_signing_key DEPENDS "${ZR_SIGNING_KEY}")
    add_dependencies(zr_signing_key codesign)
  else()
    add_custom_target(zr_signing_key)
  endif()
endfunction()

# A target that carries the reserved block but is not signed by the build
# (tests sign such programs themselves, with keys of their own).
function(zr_codesign_reserve target)
  set(source "${CMAKE_BINARY_DIR}/zr_codesign_block.S")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" ".section .velmora.codesign,\"a\"\n.balign 16\n.zero 512\n.section .note.GNU-stack,\"\",@progbits\n")
  endif()
  target_sources(${target} PRIVATE "${source}")
endfunction()

function(zr_codesign target)
  cmake_parse_arguments(ARG "" "IDENTIFIER;TEAM;AUTHORITY" "" ${ARGN})
  if(NOT ARG_IDENTIFIER)
    message(FATAL_ERROR "zr_codesign(${target}) needs IDENTIFIER")
  endif()
  zr_codesign_reserve(${target})
  _zr_signing_key_target()
  add_dependencies(${target} codesign zr_signing_key)
  # Another key means signing again, which happens after the link.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${ZR_SIGNING_KEY}")
  set(options --force --sign "${ZR_SIGNING_KEY}" --identifier "${ARG_IDENTIFIER}")
  if(ARG_TEAM)
    list(APPEND options --team "${ARG_TEAM}")
  endif()
  if(ARG_AUTHORITY)
    list(APPEND options --authority "${ARG_AUTHORITY}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:codesign> ${options} "$<TARGET_FILE:${target}>" VERBATIM)
endfunction()
