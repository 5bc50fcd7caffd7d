# The page's shorter font lists, against described font systems and this machine's fontconfig.
tavlin_test(platform_page_fonts_test LABEL unit
            SOURCES page_fonts_test.cpp toolkit_sanitizers.cpp
            LIBS tavlin_window_gtk)
# The window host and the desktop services, against a private X server, D-Bus session and
# home folder that the test process starts for itself.
tavlin_test(platform_window_host_test LABEL integration SERIAL
            SOURCES window_host_test.cpp desktop_services_test.cpp
                    window_session.cpp toolkit_sanitizers.cpp
                    x_session.cpp chooser_keys.cpp
            LIBS tavlin_platform tavlin_window_gtk)
# x_session.cpp names the text-box program the X11 tests use; the module is opened as the
# program opens it.
target_compile_definitions(platform_window_host_test PRIVATE
  TAVLIN_TEXT_BOX="$<TARGET_FILE:tavlin_test_text_box>"
  TAVLIN_WINDOW_MODULE="$<TARGET_FILE:tavlin_window_module>")
add_dependencies(platform_window_host_test tavlin_window_module)
set_target_properties(platform_window_host_test PROPERTIES ENABLE_EXPORTS ON)
# The programs that open the window module keep no copy of a library's data.
add_test(NAME platform_module_openers_copy_no_library_data
  COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF}
          "-DFILES=$<TARGET_FILE:tavlin>;$<TARGET_FILE:platform_window_host_test>"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/no_copied_library_data.cmake)
set_tests_properties(platform_module_openers_copy_no_library_data PROPERTIES LABELS unit)
