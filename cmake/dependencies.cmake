# The core's outside libraries, from the system (scripts/setup installs the Debian packages);
# on Windows from the cross-built prefix of scripts/windows-deps, which the toolchain file
# alone searches (spdlog there takes wide file names, so non-ASCII log paths survive).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
if(NOT WIN32)  # Windows speaks HTTP through WinHTTP
  find_package(CURL REQUIRED)
endif()
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# cpp-httplib as Debian builds it: a shared library whose header needs its own definitions.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
# The platform libraries are found by src/platform, which alone uses them.
if(TAVLIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TAVLIN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
