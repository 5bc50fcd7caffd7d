# Copies the page and the extension beside the program; a folder not there yet is skipped.
# The page's entries (app.js, style.css) are left out: the build writes their bundles there.
foreach(dir IN ITEMS web extension)
  if(IS_DIRECTORY "${SRC}/${dir}")
    file(COPY "${SRC}/${dir}" DESTINATION "${DST}" REGEX "/web/(app\\.js|style\\.css)$" EXCLUDE)
  endif()
endforeach()
file(TOUCH "${DST}/resources.stamp")
