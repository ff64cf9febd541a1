# Tests of the online smoothing filters (label gyrostab_filters).
find_package(OpenCV REQUIRED COMPONENTS core)
cor_test(gyrostab_online_filters_tests MODULE gyrostab_filters
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/online_protocol_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/online_response_test.cpp
  LIBS GyrostabLib gyrostab_test_support opencv_core)
