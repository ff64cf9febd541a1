# Orientation window kernels of the gyro library: bounded three-point
# smoothing, window means, midpoint smoothing, rotation-vector paths.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/orientation_windows.cpp)
