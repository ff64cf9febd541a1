# The 3-D colour look-up table of 8-bit BGR images.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/lut3d.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
