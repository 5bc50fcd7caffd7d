# Cross-builds for 64-bit Windows 10 and later with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work), linking libgcc, libstdc++ and winpthread statically so
# the program needs no DLL of the toolchain. Programs and tests run through Wine.
# Outside libraries come only from the prefix that scripts/windows-deps fills (and the
# MinGW runtime): the build machine's own headers and libraries are never searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(_tavlin_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tavlin_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tavlin_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_tavlin_triplet}-windres)

# Inherited by the dependency builds too, which read the toolchain file afresh.
if(NOT TAVLIN_WINDOWS_DEPS)
  get_filename_component(TAVLIN_WINDOWS_DEPS
    "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps/prefix" ABSOLUTE)
endif()
set(TAVLIN_WINDOWS_DEPS "${TAVLIN_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the cross-built dependencies (scripts/windows-deps)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVLIN_WINDOWS_DEPS)
if(NOT EXISTS "${TAVLIN_WINDOWS_DEPS}/stamps")
  message(FATAL_ERROR "No Windows dependencies in ${TAVLIN_WINDOWS_DEPS}: run scripts/windows-deps")
endif()

set(CMAKE_FIND_ROOT_PATH "${TAVLIN_WINDOWS_DEPS}" /usr/${_tavlin_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the prefix's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVLIN_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Windows 10 is the oldest system served: its API is visible everywhere.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
# -static takes winpthread from its archive as well.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# LLVM's archiver and linker where they are installed: GNU ar and ld for Windows take
# minutes per library and program over our objects' many sections, LLVM's under a second.
find_program(TAVLIN_LLVM_AR NAMES llvm-ar llvm-ar-14)
find_program(TAVLIN_LLVM_RANLIB NAMES llvm-ranlib llvm-ranlib-14)
find_program(TAVLIN_LD_LLD NAMES ld.lld ld.lld-14)
find_program(TAVLIN_PYTHON3 python3)
if(TAVLIN_LLVM_AR AND TAVLIN_LLVM_RANLIB)
  set(CMAKE_AR "${TAVLIN_LLVM_AR}" CACHE FILEPATH "" FORCE)
  set(CMAKE_RANLIB "${TAVLIN_LLVM_RANLIB}" CACHE FILEPATH "" FORCE)
endif()
if(TAVLIN_LD_LLD AND TAVLIN_PYTHON3)
  foreach(_tavlin_lang C CXX)
    set(CMAKE_${_tavlin_lang}_LINKER_LAUNCHER "${TAVLIN_PYTHON3}"
        "${CMAKE_CURRENT_LIST_DIR}/mingw-lld-link.py" "${TAVLIN_LD_LLD}")
  endforeach()
endif()

find_program(TAVLIN_WINE wine)
if(TAVLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVLIN_WINE}")
endif()
