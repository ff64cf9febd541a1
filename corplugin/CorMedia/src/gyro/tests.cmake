# The gyro build's tables, routines and orientation filters (label
# cormedia_gyro_filters).
cor_test(cormedia_gyro_filters_tests MODULE cormedia_gyro_filters
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gyro_tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_routines_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orientation_filters_test.cpp
  LIBS cormedia_gyro)

# The plane rotation's resolver over camera files made by the test (it reads
# the render engine's assets, so it is part of cormedia_core).
cor_test(cormedia_plane_rotation_tests MODULE cormedia_gyro_filters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/plane_rotation_test.cpp
  LIBS cormedia_core cormedia_gyro ORXRender corv_sample_writer)

# The per-clip stabiliser, its store and buffer, and the footage filters
# (label cormedia_gyro_stabilizer).
cor_test(cormedia_gyro_stabilizer_tests MODULE cormedia_gyro_stabilizer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/gyro_stabilizer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_filters_test.cpp
  LIBS cormedia_gyro)
# A cached buffer with a time that is not a number (labels
# cormedia_gyro_stabilizer and hostile_inputs).
cor_test_labels(cormedia_gyro_stabilizer_tests LABELS cormedia_gyro_stabilizer hostile_inputs
  TESTS GyroStabilizerBuffer.ABufferWithATimeThatIsNotANumberIsRefused)
cor_fuzz(cormedia_stabilizer_buffer_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/stabilizer_buffer_fuzz.cpp
  LIBS cormedia_gyro)
