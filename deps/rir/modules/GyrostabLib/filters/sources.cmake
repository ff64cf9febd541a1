# Smoothing filters of the gyro library.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sphere_position_ekf.cpp)
