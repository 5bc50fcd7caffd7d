# Fails when one of FILES (a ;-list of programs) keeps its own copy of a library's data, a
# copy relocation. The window module binds to its own libraries first, so code it loads
# would read the library's original, which the program's copy has left behind (whether the
# process runs threads, the locale's facet ids): each program that opens the module must be
# built position-independent.
#   cmake -DREADELF=<readelf> -DFILES=<a;b> -P no_copied_library_data.cmake
foreach(_file IN LISTS FILES)
  execute_process(COMMAND ${READELF} --relocs --wide ${_file}
    OUTPUT_VARIABLE _relocs RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0 OR NOT _relocs MATCHES "R_[A-Z0-9_]+_RELATIVE")
    message(FATAL_ERROR "${READELF} read no relocations of ${_file} (status ${_status})")
  endif()
  string(REGEX MATCHALL "[^\n]*R_[A-Z0-9_]+_COPY[^\n]*" _copies "${_relocs}")
  if(_copies)
    list(JOIN _copies "\n" _lines)
    message(FATAL_ERROR "${_file} keeps copies of library data:\n${_lines}")
  endif()
  message(STATUS "${_file}: no copy of a library's data")
endforeach()
