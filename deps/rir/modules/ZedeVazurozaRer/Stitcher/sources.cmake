# Calibration: offset rotation utilities (blending offsets, balancing lens
# tilt, levelling rigs, distributing a relative rotation).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetRotationUtils.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
