# One place for the warning set and the sanitizer flags every target gets.
add_library(tavlin_options INTERFACE)
target_compile_options(tavlin_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wimplicit-fallthrough
  -Wformat=2)
# GCC 12 at -O3 reports overlapping copies inside std::string's operator+ (GCC bug 105651)
# where there are none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavlin_options INTERFACE -Wno-restrict)
endif()
if(TAVLIN_WERROR)
  target_compile_options(tavlin_options INTERFACE -Werror)
endif()

if(TAVLIN_SANITIZE STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(TAVLIN_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT TAVLIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TAVLIN_SANITIZE must be empty, address or thread")
endif()
if(_san)
  # The sanitizers' instrumentation makes GCC 12 report "may be used uninitialized" inside
  # libstdc++ (std::function in std::regex), out-of-bounds copies inside std::string's
  # operator+ and null dereferences inside the JSON library where there are none; the plain
  # builds keep these warnings.
  target_compile_options(tavlin_options INTERFACE -Wno-maybe-uninitialized)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tavlin_options INTERFACE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-null-dereference)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
