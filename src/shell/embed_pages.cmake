# Bundles the page files in PAGES into a GResource C source OUT_DIR/NAME.c (+ NAME.h) whose
# resource is returned by NAME_get_resource().
# The file list is only known after the views are built (hashed names), so it is made here at
# build time; outputs are replaced only when they change, so an unchanged build relinks nothing.
if(NOT EXISTS ${PAGES}/index.html)
  message(FATAL_ERROR "the built page files are missing: no ${PAGES}/index.html")
endif()
file(GLOB_RECURSE files RELATIVE ${PAGES} ${PAGES}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/mqdz/pages\">\n")
foreach(f ${files})
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/${NAME}.gresource.xml.new "${xml}")
foreach(kind source header)
  if(kind STREQUAL source)
    set(target ${OUT_DIR}/${NAME}.c)
  else()
    set(target ${OUT_DIR}/${NAME}.h)
  endif()
  execute_process(
    COMMAND ${COMPILER} --sourcedir=${PAGES} --generate-${kind}
            --c-name=${NAME} --target=${target}.new ${OUT_DIR}/${NAME}.gresource.xml.new
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "glib-compile-resources failed (${rc})")
  endif()
  file(COPY_FILE ${target}.new ${target} ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${OUT_DIR}/${NAME}.gresource.xml.new ${OUT_DIR}/${NAME}.gresource.xml ONLY_IF_DIFFERENT)
