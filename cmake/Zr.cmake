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

# zr_test(<target> DIR <tests folder> DEPS <libs...> [LABELS <labels...>] [FIXTURES <fixture>])
# One test executable per module group, every .cpp in the folder. Run by
# CTest, it finds the package modules' resource bundles in <build>/bin, as a
# program finds them beside itself; they are laid out before it is built.
function(zr_test target)
  cmake_parse_arguments(ARG "" "DIR;FIXTURES" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ZrTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  # Tests that need what a CTest fixture sets up (one for all of them).
  if(ARG_FIXTURES)
    list(APPEND labels FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # One variable only: the discovery script spreads a list over the
  # property arguments. The source and build folders are compiled in.
  # No test talks to an accessibility bus: GTK's bridge to it would make
  # the tests depend on the desktop they run in, and it holds on to what
  # it allocates until the process ends.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ${labels} ENVIRONMENT "ZR_RESOURCE_PATH=${ZR_BUNDLE_OUTPUT_DIR}"
    ENVIRONMENT_MODIFICATION "NO_AT_BRIDGE=set:1")
  set_property(GLOBAL APPEND PROPERTY ZR_TEST_TARGETS ${target})
endfunction()

# At the end of configuration, when every module bundle is known: each test
# executable waits for the bundles.
function(_zr_tests_need_bundles)
  get_property(tests GLOBAL PROPERTY ZR_TEST_TARGETS)
  get_property(modules GLOBAL PROPERTY ZR_RESOURCE_BUNDLE_IDS)
  if(modules)
    foreach(test ${tests})
      add_dependencies(${test} ${modules})
    endforeach()
  endif()
endfunction()
