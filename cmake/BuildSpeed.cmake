# Build speed: ccache, Ninja job pools fitted to the machine, precompiled
# headers and unity builds. Included once by the top-level CMakeLists.txt
# before any target, so every target of every folder gets the defaults; a
# folder opts a target into a shared precompiled header with
# tq20_precompile(). See docs/performance.md for what each step saves.

option(TQ20_UNITY_BUILD "Compile the sources of a target in batches, one translation unit each" ON)
option(TQ20_PRECOMPILED_HEADERS "Precompile the standard, GoogleTest and Qt headers most units include" ON)
set(TQ20_UNITY_BATCH_SIZE 0 CACHE STRING
    "Sources per unity translation unit; more saves header parsing, fewer keeps parallelism; 0: eight, and for the window's library fitted to the cores")
set(TQ20_TEST_COMPILE_OPTIONS "-Og;-g1" CACHE STRING
    "Compile options of the test programs in an optimised build (after the build type's own)")
set(TQ20_MEMORY_PER_JOB_MB 1536 CACHE STRING
    "Memory one compile or link job may take (MB); fits the number of parallel Ninja jobs")
set(TQ20_JOBS 0 CACHE STRING "Parallel compile and link jobs; 0 fits them to the cores and the free memory")

# ccache whenever it is installed, unless a launcher was chosen (an empty
# -DCMAKE_CXX_COMPILER_LAUNCHER= turns it off). The precompiled headers are
# only cacheable with this sloppiness: their timestamps and the macros they
# were built with are checked by the compiler itself.
# Emscripten keeps a cache of its own and its compiler wrapper is not one
# ccache knows.
if(NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER}
   AND NOT EMSCRIPTEN)
  find_program(TQ20_CCACHE ccache)
  find_program(TQ20_ENV env)
  if(TQ20_CCACHE AND TQ20_ENV)
    set(launcher ${TQ20_ENV}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${TQ20_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    message(STATUS "Compiling through ccache (${TQ20_CCACHE})")
  endif()
endif()

# The cores this build may use. nproc counts those the process may run on (a
# container's or taskset's share); CMake's own count is the machine's.
find_program(TQ20_NPROC nproc)
if(TQ20_NPROC)
  execute_process(COMMAND ${TQ20_NPROC} OUTPUT_VARIABLE TQ20_BUILD_CORES OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE nproc_status)
endif()
if(NOT TQ20_NPROC OR NOT nproc_status EQUAL 0 OR NOT TQ20_BUILD_CORES MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT TQ20_BUILD_CORES QUERY NUMBER_OF_LOGICAL_CORES)
endif()
# Up to four cores, the processor time of a build is its wall time, and
# what saves compiling pays; with more, the longest chain of jobs sets the
# wall time, and a step that makes others wait costs more than it saves.
if(TQ20_BUILD_CORES LESS_EQUAL 4)
  set(TQ20_FEW_CORES ON)
else()
  set(TQ20_FEW_CORES OFF)
endif()
message(STATUS "Building for ${TQ20_BUILD_CORES} cores")

# Ninja runs as many jobs as there are cores plus two; a unit that includes
# the Qt widgets with debug information takes about 1 GB, a link more. Fit the
# jobs to min(cores, free memory / TQ20_MEMORY_PER_JOB_MB), so that a small
# machine compiles instead of swapping. Links, the largest jobs, get half as
# many slots by memory.
if(CMAKE_GENERATOR MATCHES "Ninja")
  if(TQ20_JOBS GREATER 0)
    set(compile_jobs ${TQ20_JOBS})
    set(link_jobs ${TQ20_JOBS})
  else()
    set(cores ${TQ20_BUILD_CORES})
    cmake_host_system_information(RESULT free_mb QUERY AVAILABLE_PHYSICAL_MEMORY)
    math(EXPR by_memory "${free_mb} / ${TQ20_MEMORY_PER_JOB_MB}")
    math(EXPR links_by_memory "${by_memory} / 2")
    set(compile_jobs ${cores})
    if(by_memory LESS compile_jobs)
      set(compile_jobs ${by_memory})
    endif()
    set(link_jobs ${cores})
    if(links_by_memory LESS link_jobs)
      set(link_jobs ${links_by_memory})
    endif()
    foreach(jobs compile_jobs link_jobs)
      if(${jobs} LESS 1)
        set(${jobs} 1)
      endif()
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS tq20_compile=${compile_jobs} tq20_link=${link_jobs})
  if(NOT DEFINED CMAKE_JOB_POOL_COMPILE)
    set(CMAKE_JOB_POOL_COMPILE tq20_compile)
  endif()
  if(NOT DEFINED CMAKE_JOB_POOL_LINK)
    set(CMAKE_JOB_POOL_LINK tq20_link)
  endif()
  message(STATUS "Ninja job pools: ${compile_jobs} compile, ${link_jobs} link")
endif()

# Every target compiles in unity batches unless it sets UNITY_BUILD OFF or
# excludes a source with SKIP_UNITY_BUILD_INCLUSION (a unit whose file-local
# names clash with another's).
if(TQ20_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  if(TQ20_UNITY_BATCH_SIZE GREATER 0)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TQ20_UNITY_BATCH_SIZE})
  else()
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  endif()
endif()

# moc of a target waits, by default, until every library the target links is
# built, although it reads only the target's own headers: the window's moc
# then starts after the runner's and the front panel's libraries, which puts
# them on the way to the window's first compile.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# tq20_test_program(TARGET)
# A test program of an optimised build compiles with TQ20_TEST_COMPILE_OPTIONS:
# the code under test is in the libraries, built as the programs are, and
# the tests' own code (GoogleTest's and QtTest's templates above all) takes
# half the processor time at -Og with line tables (-g1), which is enough for
# a backtrace; a debug session wants -DTQ20_TEST_COMPILE_OPTIONS= or a Debug
# build.
function(tq20_test_program target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    target_compile_options(${target} PRIVATE ${TQ20_TEST_COMPILE_OPTIONS})
  endif()
endfunction()

# The headers worth precompiling, by kind of target. Only what most units of
# that kind include: a header in the list that a unit does not need still
# costs nothing at its compile, but one that changes often would rebuild all.
set(TQ20_PCH_STD
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <memory> <optional> <sstream> <string> <string_view> <utility> <vector>)
set(TQ20_PCH_GTEST ${TQ20_PCH_STD} <gtest/gtest.h>)
set(TQ20_PCH_QT ${TQ20_PCH_STD}
  <QAction> <QApplication> <QCheckBox> <QDialog> <QDialogButtonBox> <QFile> <QLabel> <QLineEdit>
  <QMenu> <QMessageBox> <QObject> <QPushButton> <QScrollBar> <QSettings> <QStatusBar> <QString>
  <QTimer> <QWidget>)
set(TQ20_PCH_QTTEST ${TQ20_PCH_QT} <QtTest>)

# tq20_precompile(TARGET KIND [REUSE_FROM DONOR])
# Gives TARGET the precompiled header of KIND (STD, GTEST, QT or QTTEST), or
# the one DONOR built, which saves building it again for every one-file
# program. A donor and its users must compile with the same options
# (exceptions, sanitizers, position-independent code): the compiler refuses a
# header built with other ones.
# The window's library has none: in batches of eight its units spend their
# time generating code, not parsing, and the Qt header took longer to build
# (10 s, which every unit would wait for) than it saved them.
function(tq20_precompile target kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "REUSE_FROM" "")
  if(NOT TQ20_PRECOMPILED_HEADERS)
    return()
  endif()
  if(arg_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${TQ20_PCH_${kind}})
  endif()
endfunction()

# tq20_unity_groups(TARGET GROUP source... [GROUP source...]...)
# Batches TARGET's sources by hand instead of eight at a time: only the
# sources named go into unity translation units, one per GROUP, and any other
# (a new one too) compiles alone. For targets whose units keep helpers of the
# same names in anonymous namespaces: a group holds only units that do not
# clash.
function(tq20_unity_groups target)
  if(NOT TQ20_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(group 0)
  foreach(arg ${ARGN})
    if(arg STREQUAL "GROUP")
      math(EXPR group "${group} + 1")
    else()
      set_property(SOURCE ${arg} PROPERTY UNITY_GROUP ${target}_${group})
    endif()
  endforeach()
endfunction()
