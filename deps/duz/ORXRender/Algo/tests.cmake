# The CPU/GPU image buffers (label orxrender_filters_compose). GL tests under
# X (Xvfb).
cor_test(orxrender_acceleration_buffer_tests MODULE orxrender_filters_compose NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/acceleration_buffer_test.cpp
  LIBS orxrender_filter_test_kit)
# The handles' frame pipeline (label orxrender_filters_handles). GL tests
# under X (Xvfb).
cor_test(orxrender_buffer_item_queue_tests MODULE orxrender_filters_handles NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/buffer_item_queue_test.cpp
  LIBS orxrender_filter_test_kit)
