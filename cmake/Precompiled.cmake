# With -DZR_PRECOMPILED_TEST_HEADERS=ON the test programs take the standard
# library's and GoogleTest's headers, which are most of what a test file
# compiles, from one precompiled header made once per build.
option(ZR_PRECOMPILED_TEST_HEADERS "Test programs use one precompiled header" OFF)
set(ZR_PRECOMPILED_TEST_HEADER_LIST <algorithm> <any> <array> <atomic> <charconv> <chrono> <cmath>
  <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <unordered_map> <utility> <variant> <vector> <gtest/gtest.h>)

# With -DZR_UNOPTIMISED_TEST_PROGRAMS=ON the test programs' own files
# compile without optimisation: under the sanitizers most of their compile
# time is the optimiser's, and what they test (the libraries) stays as
# optimised as the build asks. Their precompiled header is made the same way,
# as a header is only taken by files compiled as it was.
option(ZR_UNOPTIMISED_TEST_PROGRAMS "Test programs' own files compile with -O0" OFF)

if(ZR_PRECOMPILED_TEST_HEADERS)
  # Many system libraries' flags carry -pthread, which defines _REENTRANT, and
  # a precompiled header is only taken where that macro is as it was when the
  # header was made: every file gets it alike.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-pthread>)
endif()

# At the end of configuration, when every test program is known.
function(_zr_precompile_test_headers)
  get_property(tests GLOBAL PROPERTY ZR_TEST_TARGETS)
  if(ZR_UNOPTIMISED_TEST_PROGRAMS)
    foreach(target ${tests})
      target_compile_options(${target} PRIVATE -O0)
    endforeach()
  endif()
  if(NOT ZR_PRECOMPILED_TEST_HEADERS OR NOT tests)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/precompiled/empty.cpp CONTENT "")
  add_library(ZrTestHeaders OBJECT ${CMAKE_BINARY_DIR}/precompiled/empty.cpp)
  if(ZR_UNOPTIMISED_TEST_PROGRAMS)
    target_compile_options(ZrTestHeaders PRIVATE -O0)
  endif()
  target_precompile_headers(ZrTestHeaders PRIVATE ${ZR_PRECOMPILED_TEST_HEADER_LIST})
  target_link_libraries(ZrTestHeaders PRIVATE GTest::gtest)
  foreach(target ${tests})
    # Programs that tests run but that are no tests themselves (the
    # gallery) lack GoogleTest's definitions, which the header was made with.
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if("${libraries}" MATCHES "GTest::")
      target_precompile_headers(${target} REUSE_FROM ZrTestHeaders)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _zr_precompile_test_headers)
