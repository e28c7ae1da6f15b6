# Installs the README and the guide side by side in the package's doc folder.
# In the sources the guide lives in docs/ below the README; installed, both
# lie in one folder, so the links between them lose that step: the README's
# "docs/window.md" becomes "window.md", a page's "../README.md" becomes
# "README.md", and a link to a data file of the sources points where that
# file is installed. Run at install time (install(CODE)), so the installed
# pages are always those of the sources being installed.
#   TQ20_SOURCE_DIR   the project's sources
#   TQ20_DOC_DEST     the doc folder, relative to the prefix
#   TQ20_DATA_LINKS   pairs "SOURCE=INSTALLED": a folder of the sources (from
#                     their root) and where it is installed (from the doc
#                     folder)
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TQ20_DOC_DEST}")
file(GLOB pages ${TQ20_SOURCE_DIR}/docs/*.md)
foreach(page ${TQ20_SOURCE_DIR}/README.md ${pages})
  file(READ ${page} text)
  if(page STREQUAL "${TQ20_SOURCE_DIR}/README.md")
    string(REPLACE "](docs/" "](" text "${text}")
  else()
    string(REPLACE "](../README.md" "](README.md" text "${text}")
    foreach(pair ${TQ20_DATA_LINKS})
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 from)
      list(GET pair 1 to)
      string(REPLACE "](../${from}" "](${to}" text "${text}")
    endforeach()
  endif()
  get_filename_component(name ${page} NAME)
  message(STATUS "Installing: ${dest}/${name}")
  file(WRITE ${dest}/${name} "${text}")
endforeach()
