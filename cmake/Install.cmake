# Installation, laid out as Debian and freedesktop desktops expect it:
# the programs in bin/, and under share/ the desktop entry, the hicolor icons,
# the AppStream metainfo, the manual pages and the package's licence notes.
# The files come from packaging/ (see packaging/README.md); the .deb built from
# this installation is configured in cmake/Package.cmake.
include(GNUInstallDirs)

# One identifier names the desktop entry, the icon and the metainfo, so that
# software centres and docks tie them together.
set(TQ20_APP_ID com.sarn.tq20sim)
# The day the version in project() was released; the metainfo and the manual
# pages carry it next to the version.
set(TQ20_RELEASE_DATE 2026-12-16)
set(TQ20_PROJECT_LICENSE "LicenseRef-proprietary AND OFL-1.1" CACHE STRING
    "SPDX expression of the licence the metainfo declares")
# Debian keeps a package's notes in share/doc/<package>, not share/doc/<project>.
set(TQ20_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tq20-sim)

set(TQ20_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TQ20_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# Manual pages carry the version and date, and are installed compressed as
# Debian does. They are made when the project is configured, so installing
# needs no build step beyond the programs; gzip -n leaves out the name and
# time, so every configuration makes the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(TQ20_MAN_PAGES tq20-run)
if(TARGET tq20-sim)
  list(APPEND TQ20_MAN_PAGES tq20-sim)
endif()
if(TARGET tq20-link)
  list(APPEND TQ20_MAN_PAGES tq20-link)
endif()
set(TQ20_MAN_FILES)
foreach(page ${TQ20_MAN_PAGES})
  configure_file(${TQ20_PACKAGING_DIR}/man/${page}.1.in ${TQ20_PACKAGING_OUT}/${page}.1 @ONLY)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${TQ20_PACKAGING_OUT}/${page}.1
                  OUTPUT_FILE ${TQ20_PACKAGING_OUT}/${page}.1.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND TQ20_MAN_FILES ${TQ20_PACKAGING_OUT}/${page}.1.gz)
endforeach()

install(TARGETS tq20-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tq20-link)
  set_target_properties(tq20-link PROPERTIES INSTALL_RPATH "")
  install(TARGETS tq20-link RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${TQ20_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TQ20_PACKAGING_DIR}/copyright ${PROJECT_SOURCE_DIR}/text/FONTS-LICENSE.txt
        DESTINATION ${TQ20_DOC_DIR})
# The guide, with the pictures and scripts it shows, and the sample flight
# it replays, so that an installed copy can be learnt and tried without the
# sources.
file(GLOB TQ20_GUIDE_FILES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/*.png ${PROJECT_SOURCE_DIR}/docs/*.gif ${PROJECT_SOURCE_DIR}/docs/*.tq20)
install(FILES ${TQ20_GUIDE_FILES} ${PROJECT_SOURCE_DIR}/docs/sample-flight.igc DESTINATION ${TQ20_DOC_DIR})
# The pages and the README, whose links cmake/InstallGuide.cmake fits to the
# installed folders.
install(CODE "
  set(TQ20_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(TQ20_DOC_DEST \"${TQ20_DOC_DIR}\")
  set(TQ20_DATA_LINKS \"share/flightgear/=../../tq20-sim/flightgear/\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallGuide.cmake\")")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/gallery DESTINATION ${TQ20_DOC_DIR})

# The window and everything that presents it on a desktop exist only when the
# shell is built.
if(TARGET tq20-sim)
  # qt_standard_project_setup gives the window a run path for Qt libraries
  # installed beside it; the system's Qt is found without one, and Debian
  # packages carry no run path.
  set_target_properties(tq20-sim PROPERTIES INSTALL_RPATH "")
  install(TARGETS tq20-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TQ20_PACKAGING_DIR}/${TQ20_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  configure_file(${TQ20_PACKAGING_DIR}/${TQ20_APP_ID}.metainfo.xml.in
                 ${TQ20_PACKAGING_OUT}/${TQ20_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${TQ20_PACKAGING_OUT}/${TQ20_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  foreach(size 48 128 256)
    install(FILES ${TQ20_PACKAGING_DIR}/icons/${size}x${size}/${TQ20_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # FlightGear's protocol for the UDP feed, for users to copy into FlightGear.
  install(FILES ${PROJECT_SOURCE_DIR}/share/flightgear/Protocol/tq20.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tq20-sim/flightgear/Protocol)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
