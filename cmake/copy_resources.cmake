# Copies the page and the extension beside the program; a folder not there yet is skipped.
foreach(dir IN ITEMS web extension)
  if(IS_DIRECTORY "${SRC}/${dir}")
    file(COPY "${SRC}/${dir}" DESTINATION "${DST}")
  endif()
endforeach()
file(TOUCH "${DST}/resources.stamp")
