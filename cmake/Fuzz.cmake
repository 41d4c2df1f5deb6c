# libFuzzer targets for the readers of untrusted bytes: the XPC message
# decoder, the binary and XML property-list readers and the JSON reader.
# They need clang (scripts/setup.sh --fuzz installs it):
#
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZR_FUZZ=ON -DZR_BUILD_TESTS=OFF -DZR_BUILD_BENCH=OFF
#   cmake --build build-fuzz -j3 --target zr_fuzzers
#
# Seed corpora live in tests/fuzz/corpus/<target>. The whole tree is built
# with coverage and the address and undefined-behaviour sanitizers; only the
# targets link libFuzzer's main.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZR_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

function(zr_add_fuzzers)
  set(fuzz_dir "${CMAKE_SOURCE_DIR}/tests/fuzz")
  add_custom_target(zr_fuzzers)
  foreach(pair "xpc_message;XPCMessageFuzzer;PlatformXPC"
               "binary_plist;BinaryPlistFuzzer;PlatformFoundation"
               "xml_plist;XMLPlistFuzzer;PlatformFoundation"
               "json;JSONFuzzer;PlatformFoundation")
    list(GET pair 0 name)
    list(GET pair 1 source)
    list(GET pair 2 library)
    add_executable(fuzz_${name} "${fuzz_dir}/${source}.cpp")
    target_link_libraries(fuzz_${name} PRIVATE ${library})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(zr_fuzzers fuzz_${name})
  endforeach()
endfunction()
