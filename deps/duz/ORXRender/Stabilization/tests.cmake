# Raw-data objects (label orxrender_assets_trailer).
cor_test(orxrender_raw_data_objects_tests MODULE orxrender_assets_trailer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw_data_objects_test.cpp
  LIBS ORXRender)
