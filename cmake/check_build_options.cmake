# Configures the source tree (no build) with the build options the usual
# build leaves at their defaults: tests off, and benchmarks on. Each
# configuration goes into a folder of its own under SCRATCH_DIR, which is
# removed again; the check fails on the first option set that does not
# configure, with CMake's own messages.
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=Ninja -P check_build_options.cmake
foreach(var SOURCE_DIR SCRATCH_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_build_options: ${var} is not set")
  endif()
endforeach()

set(cases tests_off benchmarks_on)
set(tests_off_args -DCOR_BUILD_TESTS=OFF)
set(benchmarks_on_args -DCOR_BUILD_BENCHMARKS=ON)

set(failed "")
foreach(case IN LISTS cases)
  set(dir "${SCRATCH_DIR}/${case}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G "${GENERATOR}" ${${case}_args}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  file(REMOVE_RECURSE "${dir}")
  if(rc EQUAL 0)
    message(STATUS "${case} (${${case}_args}): configures")
  else()
    message("${case} (${${case}_args}): does not configure (${rc})\n${err}")
    list(APPEND failed ${case})
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(failed)
  message(FATAL_ERROR "build options that do not configure: ${failed}")
endif()
