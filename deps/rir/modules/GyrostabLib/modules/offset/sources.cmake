# Lens offset text of the gyro library: reader, writer and lens-type tables.
set(_offset ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_offset}/src/c_numbers.cpp
  ${_offset}/src/lens_calibration.cpp
  ${_offset}/src/lens_type_tables.cpp
  ${_offset}/src/lens_angles.cpp
  ${_offset}/src/lens_offset_read.cpp
  ${_offset}/src/lens_offset_write.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_offset}/include)
