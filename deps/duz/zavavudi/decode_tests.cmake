# Tests of the decode area (label zavavudi_decode) and its benchmark.
set(_zv_decode_test_sources
  tests/media_fixtures.cpp
  tests/decode_test_util.cpp
  tests/decode_hwaccel_test.cpp
  tests/decode_codec_test.cpp
  tests/decode_ffmpeg_decoder_test.cpp
  tests/decode_reader_test.cpp
  tests/edit_list_read_test.cpp)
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
# The edit lists of the reading tests are written by the tools' edit-list
# writer.
if(TARGET zavavudi_decode_tests)
  target_compile_definitions(zavavudi_decode_tests PRIVATE
    EDIT_LIST_WRITER="${CMAKE_SOURCE_DIR}/tools/cor_footage/tests/edit_list.py")
endif()
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/bench/decode_bench.cpp")
  cor_bench(zavavudi_decode_bench
    SOURCES bench/decode_bench.cpp
    LIBS zavavudi)
endif()
cor_bench(zavavudi_edit_list_bench
  SOURCES bench/edit_list_bench.cpp
  LIBS zavavudi)
if(TARGET zavavudi_edit_list_bench)
  target_compile_definitions(zavavudi_edit_list_bench PRIVATE
    EDIT_LIST_WRITER="${CMAKE_SOURCE_DIR}/tools/cor_footage/tests/edit_list.py")
endif()
