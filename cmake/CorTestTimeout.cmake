# Read by CTest (not at configure time) for every test program: the hang
# guard of a program's tests (its TIMEOUT) is stretched by how far the
# machine is loaded beyond its processors when ctest starts, as the tests'
# own wait limits are (llog_testing/wait_limit.h). COR_TEST_WAIT_SCALE (a
# whole number of 1 or more) in ctest's environment sets the factor instead.
function(cor_scaled_timeout quiet out)
  set(scale 1)
  if(DEFINED ENV{COR_TEST_WAIT_SCALE} AND "$ENV{COR_TEST_WAIT_SCALE}" MATCHES "^([0-9]+)")
    set(scale ${CMAKE_MATCH_1})
  elseif(EXISTS /proc/loadavg)
    file(READ /proc/loadavg loadavg)
    cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
    if(loadavg MATCHES "^([0-9]+)" AND processors GREATER 0)
      # rounded up: a machine loaded to 1.5 times its processors doubles
      math(EXPR scale "(${CMAKE_MATCH_1} + ${processors} - 1) / ${processors}")
    endif()
  endif()
  if(scale LESS 1)
    set(scale 1)
  endif()
  math(EXPR timeout "${quiet} * ${scale}")
  set(${out} ${timeout} PARENT_SCOPE)
endfunction()
