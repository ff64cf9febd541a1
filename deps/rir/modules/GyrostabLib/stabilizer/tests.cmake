# Tests of the gyro stabiliser (label gyrostab_stabilizer).
cor_test(gyrostab_stabilizer_tests MODULE gyrostab_stabilizer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_analysis_test.cpp
  LIBS GyrostabLib gyrostab_test_support)

if(FUZZ)
  # Buffers come from the stabiliser cache on disk: load anything, then query.
  add_executable(gyrostab_buffer_fuzzer ${CMAKE_CURRENT_LIST_DIR}/fuzz/buffer_fuzzer.cpp)
  target_compile_options(gyrostab_buffer_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(gyrostab_buffer_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(gyrostab_buffer_fuzzer PRIVATE GyrostabLib)
endif()
