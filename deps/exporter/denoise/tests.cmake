# The enhancement components over a test algorithm of the same streaming
# contract, and over the real algorithms on the CPU and the automatic choice
# (label exporter_enhance).
cor_test(exporter_enhance_tests MODULE exporter_enhance
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/enhancement_components_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/enhancement_algorithms_test.cpp
  LIBS exporter exporter_testing opencv_core)
