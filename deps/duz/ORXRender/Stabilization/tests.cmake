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

# The sequence and single-photo stabilisers over raw data in memory, and the
# stabiliser made from an asset: camera rules over trailers written here, the
# orientation truth of sample and synthetic camera files, and the probe
# (label orxrender_stab_sequence).
cor_test(orxrender_stab_sequence_tests MODULE orxrender_stab_sequence
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_stabilizer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stabilizer_resolve_test.cpp
  LIBS ORXRender ZedeVazurozaRer corv_sample_writer synthcam)
if(TARGET orxrender_stab_sequence_tests)
  add_dependencies(orxrender_stab_sequence_tests stab_probe)
  target_compile_definitions(orxrender_stab_sequence_tests PRIVATE STAB_PROBE="$<TARGET_FILE:stab_probe>")
endif()
