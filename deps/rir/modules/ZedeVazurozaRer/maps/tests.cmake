# Map primitives. The band tests are also meant to run under -DSANITIZE=thread,
# the wrap-edge tests under -DSANITIZE=address.
cor_test(stitch_maps_core_tests MODULE stitch_maps_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/rotation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/wrap_samplers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/row_bands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/remap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/remap_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/direction_grid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/angle_wrap_test.cpp
  LIBS ZedeVazurozaRer)
