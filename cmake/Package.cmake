# The Debian package, built from the installation of cmake/Install.cmake:
#   ./tq20.sh package   (or cmake --build <build> --target package)
# gives <build>/package/tq20-sim_<version>_<arch>.deb, for
# `apt-get install ./tq20-sim_*.deb`.
set(TQ20_PACKAGE_MAINTAINER "TQ-20 simulator developers <tq20-sim@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tq20-sim)
set(CPACK_PACKAGE_VENDOR "TQ-20 simulator developers")
set(CPACK_PACKAGE_CONTACT "${TQ20_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of the Sarn TQ-20 panel altimeter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package and cpack's staging folder go into the build folder whichever
# folder cpack is started in, never into the sources.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# The build type keeps debugging information; a package ships without it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION "\
The Sarn TQ-20 is a round panel altimeter for light aircraft with
vertical-speed indication and a serial altitude-encoder output. tq20-sim runs
the instrument's own display and menu code in a desktop window, with the
altitude and vertical speed set by sliders and the serial sentences of six
encoder protocols shown in a log. tq20-run plays scripts on the same code
without a display and writes the frames as PNG pictures. The Python module
tq20 holds instruments as objects, with a pytest plugin for golden frames.")
# dpkg-shlibdeps names the libraries the programs link. What they only load at
# run time is named by hand: the window asks for Liberation Sans, and Qt opens
# the X11 display through a plugin that libqt6gui6 merely recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-qpa-plugins")
# The Python module is built for one interpreter version; dpkg-shlibdeps sees
# no link to libpython, since the interpreter provides its symbols.
if(TARGET tq20_python)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~)"
         ", python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.99)")
endif()

include(CPack)
