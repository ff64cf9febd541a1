# The demosaic handle, its algorithm base with the host tiling and mosaicing,
# and RCD.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/demosaic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rcd_demosaic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/rcd_opencl.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
