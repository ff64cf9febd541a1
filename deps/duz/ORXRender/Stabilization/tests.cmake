# Raw-data objects (label orxrender_assets_trailer).
cor_test(orxrender_raw_data_objects_tests MODULE orxrender_assets_trailer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw_data_objects_test.cpp
  LIBS ORXRender)

# Raw-data lookups, the stabiliser interface and code tables, the gyro queue
# and the motion filters (label orxrender_stab_filters).
cor_test(orxrender_stab_filters_tests MODULE orxrender_stab_filters
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/raw_data_lookup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stabilizer_interface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/circular_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/motion_filters_test.cpp
  LIBS ORXRender gyrostab_test_support)
