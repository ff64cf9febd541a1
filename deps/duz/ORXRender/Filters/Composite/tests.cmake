# The transition filter (label orxrender_filters_compose). GL tests under X
# (Xvfb).
cor_test(orxrender_lottie_filter_tests MODULE orxrender_filters_compose NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lottie_filter_test.cpp
  LIBS orxrender_filter_test_kit)
