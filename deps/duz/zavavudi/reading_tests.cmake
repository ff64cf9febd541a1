# Tests of the reading area (label zavavudi_actors). Each entry: test name,
# source, and the OpenAL back end it runs with ("-" for none). OpenAL Soft reads
# ALSOFT_DRIVERS once per process, hence one program per back end.
set(_zv_actors_programs
  "zavavudi_actors_dispatcher_tests|tests/actors_dispatcher_test.cpp|-"
  "zavavudi_actors_openal_tests|tests/actors_openal_test.cpp|null"
  "zavavudi_actors_openal_nodevice_tests|tests/actors_openal_nodevice_test.cpp|nosuchdriver"
  "zavavudi_actors_denoise_tests|tests/actors_denoise_test.cpp|-")
foreach(_entry IN LISTS _zv_actors_programs)
  string(REPLACE "|" ";" _fields "${_entry}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _src)
  list(GET _fields 2 _driver)
  if(NOT EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    continue()
  endif()
  set(_env)
  if(NOT _driver STREQUAL "-")
    set(_env ENV ALSOFT_DRIVERS=${_driver} ALSOFT_CONF=/dev/null)
  endif()
  cor_test(${_name} MODULE zavavudi_actors SOURCES ${_src} LIBS zavavudi ${_env})
endforeach()
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tests/reading_preview_test.cpp")
  cor_test(zavavudi_actors_preview_tests MODULE zavavudi_actors
    SOURCES tests/reading_preview_test.cpp tests/media_fixtures.cpp
    LIBS zavavudi
    TIMEOUT 120)
endif()
