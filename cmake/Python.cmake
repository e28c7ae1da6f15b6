# The interpreter and pybind11 the Python module is built with: Debian's own
# /usr/bin/python3 and its pybind11-dev, whatever python3 comes first on PATH
# (a pyenv or conda one would build a module Debian's Python cannot load, and
# has no pybind11). Another interpreter: -DPython3_EXECUTABLE=/path/to/python3.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter the module is built for")
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG)
if(NOT pybind11_FOUND)
  message(FATAL_ERROR "pybind11 not found: install pybind11-dev and python3-pybind11 (./tq20.sh does), "
                      "or configure with -DTQ20_BUILD_PYTHON=OFF")
endif()

# The core's static libraries are linked into the extension, a shared object.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(TQ20_PYTHON_PACKAGE_DIR ${CMAKE_BINARY_DIR}/python/tq20)

# Where `cmake --install` puts the package, relative to the prefix. Empty
# (the default): the folder the interpreter reads for that prefix, decided
# when installing, so that one build installs right under /usr/local and in
# the Debian package under /usr:
#   /usr         lib/python3/dist-packages          (Debian's packages)
#   any other    lib/python3.X/dist-packages on Debian, lib/python3.X/site-packages elsewhere
execute_process(COMMAND ${Python3_EXECUTABLE} -c
                  "import sysconfig; print('deb_system' in sysconfig.get_scheme_names())"
                OUTPUT_VARIABLE tq20_debian_python OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TQ20_PYTHON_INSTALL_DIR "" CACHE STRING
    "Install folder of the Python package, relative to the prefix (empty: the interpreter's)")
if(TQ20_PYTHON_INSTALL_DIR)
  set(TQ20_PYTHON_DESTINATION ${TQ20_PYTHON_INSTALL_DIR})
else()
  set(tq20_python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  if(tq20_debian_python STREQUAL "True")
    set(tq20_system_dir lib/python3/dist-packages)
    set(tq20_local_dir lib/python${tq20_python_version}/dist-packages)
  else()
    set(tq20_system_dir lib/python${tq20_python_version}/site-packages)
    set(tq20_local_dir ${tq20_system_dir})
  endif()
  # Evaluated by the install script, where the prefix is the one installed to.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(TQ20_PYTHON_DESTINATION ${tq20_system_dir})
    else()
      set(TQ20_PYTHON_DESTINATION ${tq20_local_dir})
    endif()")
  set(TQ20_PYTHON_DESTINATION "\${TQ20_PYTHON_DESTINATION}")
endif()
