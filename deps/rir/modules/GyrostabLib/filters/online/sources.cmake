# Online smoothing filters: fed one orientation at a time, queried by time.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/filter_interf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sliding_window_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/window_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nonlinear_window_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nonlinear_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gimbal_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rate_averaging_filter.cpp)
