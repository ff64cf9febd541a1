# Tests of the decode area (label zavavudi_decode) and its benchmark.
set(_zv_decode_test_sources
  tests/media_fixtures.cpp
  tests/decode_test_util.cpp
  tests/decode_hwaccel_test.cpp
  tests/decode_codec_test.cpp
  tests/decode_ffmpeg_decoder_test.cpp
  tests/decode_reader_test.cpp)
set(_zv_decode_tests_present)
foreach(_src IN LISTS _zv_decode_test_sources)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    list(APPEND _zv_decode_tests_present ${_src})
  endif()
endforeach()
cor_test(zavavudi_decode_tests MODULE zavavudi_decode
  SOURCES ${_zv_decode_tests_present}
  LIBS zavavudi
  TIMEOUT 180)
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/bench/decode_bench.cpp")
  cor_bench(zavavudi_decode_bench
    SOURCES bench/decode_bench.cpp
    LIBS zavavudi)
endif()
