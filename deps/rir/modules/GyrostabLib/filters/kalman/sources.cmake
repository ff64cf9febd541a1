# Frame-by-frame Kalman filters of an orientation stream.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_kf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation_eskf.cpp)
