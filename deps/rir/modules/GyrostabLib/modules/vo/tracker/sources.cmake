# Visual-odometry tracker area of the gyro library: robust estimation of
# rotations and essential matrices from direction correspondences.
set(_tracker ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_tracker}/src/ransac_models.cpp
  ${_tracker}/src/ransac.cpp
  ${_tracker}/src/ransac_rotation.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_tracker}/include)
