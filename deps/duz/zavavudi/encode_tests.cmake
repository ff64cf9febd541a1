# Tests of the encode area: encoders, resampler, writer, muxer and MP4 boxes.
set(_zv_mux_test_sources
  tests/media_fixtures.cpp
  tests/encode_test.cpp
  tests/encode_resampler_test.cpp
  tests/mux_muxer_test.cpp
  tests/mux_writer_test.cpp
  tests/setting_keys_test.cpp)
set(_zv_mux_present)
foreach(_src IN LISTS _zv_mux_test_sources)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    list(APPEND _zv_mux_present ${_src})
  endif()
endforeach()
if(_zv_mux_present)
  cor_test(zavavudi_mux_tests MODULE zavavudi_mux
    SOURCES ${_zv_mux_present}
    LIBS zavavudi knife
    TIMEOUT 180)
endif()
