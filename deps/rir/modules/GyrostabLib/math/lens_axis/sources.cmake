# Lens helpers of the gyro library: the optical axis of the first lens, the
# back-to-back test, view extents, and the slow-motion picture rotation.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/lens_axis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/slow_motion.cpp)
