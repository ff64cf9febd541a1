# Orientation maths of the gyro library: samples and axis remapping, rotation
# helpers, view and field-of-view helpers, gravity and quaternion averages,
# lens offset text rotation, vector window kernels, Butterworth and FIR toolkits.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_sample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/orientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/view_direction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gravity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/offset_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/vector_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/butterworth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gyro_fir.cpp)
