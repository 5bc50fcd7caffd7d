# Shorter builds on a small machine: the C++ targets share precompiled headers (the standard
# library, JSON, and GoogleTest for the tests) and compile their files in batches.
# TAVLIN_PCH=OFF TAVLIN_UNITY=OFF builds each file alone, e.g. to see that each still
# includes what it uses.
option(TAVLIN_PCH "Precompile the common headers of each target" ON)
# Unity builds: the files of a target are compiled a few at a time as one, so the templates
# they share (JSON, GoogleTest, the standard library) are instantiated once per batch.
option(TAVLIN_UNITY "Compile the files of each target in batches" ON)
# Targets whose files cannot share one translation unit yet (helpers of the same name in
# anonymous namespaces).
set(_tavlin_unity_skip tavlin_platform tavlin_config tavlin_stores tavlin_update tavlin_bridge
  tavlin_single_instance tavlin_config_tests tavlin_net_tests tavlin_x_http_tests
  tavlin_strings_theme_tests platform_windows_test tavlin_window_gtk)

# A precompiled header is only used where the same macros are defined, so the macros some
# targets set for the system headers are set for every file: each is compiled for a threaded
# program (as the toolkit's flags ask of some) and sees the Windows headers lean and without
# their min and max macros (as the Windows platform needs).
add_compile_options(-pthread)
if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

set(_tavlin_pch_common
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdlib> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
  <thread> <utility> <vector> <nlohmann/json.hpp>)

# The targets defined in `dir` and in every folder below it.
function(_tavlin_targets_below dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _tavlin_targets_below("${_sub}" _below)
    list(APPEND _targets ${_below})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list, when every target exists. Two small donor
# targets compile the headers once each, one for the rooms and one for the tests (which also
# take GoogleTest's), and every other target reuses theirs: one precompiled header per target
# cost more than it saved. The compiler refuses a header built with other options
# (-Winvalid-pch, an error under -Werror), so a mismatch cannot pass unseen.
function(tavlin_speed_up_build)
  _tavlin_targets_below("${PROJECT_SOURCE_DIR}" _all)
  set(_json_dirs $<TARGET_PROPERTY:nlohmann_json::nlohmann_json,INTERFACE_INCLUDE_DIRECTORIES>)
  if(TAVLIN_PCH)
    set(_donor_source ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
    set(_core_headers)
    foreach(_h IN LISTS _tavlin_pch_common)
      list(APPEND _core_headers "$<$<COMPILE_LANGUAGE:CXX>:${_h}>")
    endforeach()
    add_library(tavlin_pch_core OBJECT ${_donor_source})
    target_link_libraries(tavlin_pch_core PRIVATE tavlin_options)
    target_include_directories(tavlin_pch_core SYSTEM PRIVATE ${_json_dirs})
    target_precompile_headers(tavlin_pch_core PRIVATE ${_core_headers})
    if(TARGET GTest::gtest)
      add_library(tavlin_pch_tests OBJECT ${_donor_source})
      target_link_libraries(tavlin_pch_tests PRIVATE tavlin_options GTest::gtest)
      target_include_directories(tavlin_pch_tests SYSTEM PRIVATE ${_json_dirs})
      target_precompile_headers(tavlin_pch_tests PRIVATE ${_core_headers}
                                "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>")
    endif()
  endif()

  foreach(_t IN LISTS _all)
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    if(NOT _sources)
      continue()
    endif()
    if(TAVLIN_PCH)
      get_target_property(_links ${_t} LINK_LIBRARIES)
      if(_links MATCHES "GTest::" AND TARGET tavlin_pch_tests)
        target_precompile_headers(${_t} REUSE_FROM tavlin_pch_tests)
      else()
        target_precompile_headers(${_t} REUSE_FROM tavlin_pch_core)
      endif()
      # The JSON header is found where its package says, also by a target that does not use it.
      target_include_directories(${_t} SYSTEM PRIVATE ${_json_dirs})
    endif()
    if(TAVLIN_UNITY AND NOT _t IN_LIST _tavlin_unity_skip)
      set_target_properties(${_t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endforeach()
endfunction()
