# Run at build time: pastes the command that starts the helper by hand
# where systemd does not run, as launchctl prints it for the helper's job,
# into the maintainer scripts that configuring made from their templates.
#
#   cmake -D units=<velmora-units> -D job=<launchd job> -D from=<folder> -D to=<folder> -P MaintainerScripts.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=ZR_PLATFORM_ROOT "${units}" --start-command "${job}"
  OUTPUT_VARIABLE start_command OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR start_command STREQUAL "")
  message(FATAL_ERROR "velmora-units gave no start command for ${job}")
endif()
foreach(script postinst prerm postrm)
  file(READ "${from}/${script}" text)
  string(REPLACE "@start_command@" "${start_command}" text "${text}")
  file(WRITE "${to}/${script}.new" "${text}")
  file(CHMOD "${to}/${script}.new" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  file(RENAME "${to}/${script}.new" "${to}/${script}")
endforeach()
