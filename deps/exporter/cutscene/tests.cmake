# The export's cut-scene cache (label exporter_media).
find_package(OpenCV REQUIRED COMPONENTS core)
cor_test(exporter_cutscene_tests MODULE exporter_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cutscene_cache_test.cpp
  LIBS exporter exporter_testing opencv_core)
