# Coverage and sanitizer instrumentation for the fuzz build: every object in the tree is
# built with it, so libFuzzer sees the branches of the code under test and AddressSanitizer
# and UndefinedBehaviorSanitizer check its memory and arithmetic. Only the fuzz targets
# link libFuzzer itself (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVLIN_BUILD_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
if(NOT TAVLIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TAVLIN_BUILD_FUZZ brings its own sanitizers: leave TAVLIN_SANITIZE empty")
endif()
set(TAVLIN_FUZZ_SANITIZERS address,undefined)
# -O1 whatever the build type: unoptimised code fuzzes several times slower; line tables
# (-g1) are all a report's stack needs.
add_compile_options(-fsanitize=fuzzer-no-link,${TAVLIN_FUZZ_SANITIZERS}
  -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
add_link_options(-fsanitize=${TAVLIN_FUZZ_SANITIZERS})
