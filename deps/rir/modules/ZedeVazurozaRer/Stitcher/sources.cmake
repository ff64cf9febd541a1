# Calibration: offset rotation utilities (blending offsets, balancing lens
# tilt, levelling rigs, distributing a relative rotation), the offset
# calibrator that runs the marker and direct strategies, and the handle of
# the lens circle finder.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetRotationUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetCalibrator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CircleFinder.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
