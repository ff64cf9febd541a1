# Configures the source tree (no build) with the build options the usual
# build leaves at their defaults: tests off, and benchmarks on; and, where
# clang 15 is installed, the fuzz build as the README gives it, compiling
# the sources that carry options of their own (a GCC-only option stops
# clang). Each configuration goes into a folder of its own under
# SCRATCH_DIR, which is removed again; the check fails on the first option
# set that does not configure or compile, with the tools' own messages.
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
find_program(CLANG_15 clang-15)
find_program(CLANGXX_15 clang++-15)
if(CLANG_15 AND CLANGXX_15)
  list(APPEND cases fuzz_clang)
  set(fuzz_clang_args -DFUZZ=ON -DCOR_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=${CLANG_15}
      -DCMAKE_CXX_COMPILER=${CLANGXX_15} "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
      "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined")
  set(_wb deps/rir/modules/isp/CMakeFiles/rir_isp.dir/white_balance/src)
  set(fuzz_clang_objects ${_wb}/black_level.cpp.o ${_wb}/manual_white_balance.cpp.o)
else()
  message(STATUS "fuzz_clang: clang 15 is not installed (scripts/install-fuzz-deps.sh); not checked")
endif()

set(failed "")
foreach(case IN LISTS cases)
  set(dir "${SCRATCH_DIR}/${case}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G "${GENERATOR}" ${${case}_args}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(rc EQUAL 0 AND ${case}_objects)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" --build "${dir}" --target ${${case}_objects}
      RESULT_VARIABLE rc
      OUTPUT_VARIABLE out
      ERROR_VARIABLE err)
    string(APPEND err "${out}")
  endif()
  file(REMOVE_RECURSE "${dir}")
  if(rc EQUAL 0)
    message(STATUS "${case} (${${case}_args}): configures")
  else()
    message("${case} (${${case}_args}): does not configure or compile (${rc})\n${err}")
    list(APPEND failed ${case})
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(failed)
  message(FATAL_ERROR "build options that do not configure or compile: ${failed}")
endif()
