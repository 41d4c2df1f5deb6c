# zr_library(<target> DIR <folder> [DEPS <libs...>])
# One library per folder: every .cpp directly in the folder; headers are
# reached as "<Parent>/<Folder>/X.h" relative to the include root.
function(zr_library target)
  cmake_parse_arguments(ARG "" "DIR;INCLUDE_ROOT" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${ARG_INCLUDE_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# zr_test(<target> DIR <tests folder> DEPS <libs...> [LABELS <labels...>])
# One test executable per module group, every .cpp in the folder.
function(zr_test target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ZrTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  # Labels go first: the environment list is spread over the arguments.
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ${labels}
               ENVIRONMENT "ZR_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
