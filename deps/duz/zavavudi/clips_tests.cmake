# Tests of the clips area (label zavavudi_clips_file).
cor_test(zavavudi_clips_file_tests MODULE zavavudi_clips_file
  SOURCES tests/clips_file_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife
  TIMEOUT 300)

# The fuzz build's compiler on the decoder pool (labels zavavudi_clips_file,
# build_checks): clang 15 with the file's own flags from the compile database;
# skipped without clang++-15.
if(COR_BUILD_TESTS)
  cor_launched_test(120 NAME zavavudi_decoder_pool_builds_with_clang15
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/compile_with_clang15.py ${CMAKE_BINARY_DIR}
                   ${CMAKE_CURRENT_SOURCE_DIR}/src/player/DecoderPool.cpp)
  set_tests_properties(zavavudi_decoder_pool_builds_with_clang15 PROPERTIES
    LABELS "zavavudi_clips_file;build_checks" SKIP_RETURN_CODE 77)
endif()
