# The CPU-filled textures (label orxrender_filters_handles): GL tests under X
# (Xvfb).
cor_test(orxrender_image_resource_tests MODULE orxrender_filters_handles NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/image_resource_test.cpp
  LIBS orxrender_filter_test_kit)
