# Colour adjustment. The remaps through coordinate maps and their sampler table
# are one list; the colour compensation adds its own list beside it.
set(COLOR_ADJUSTMENT_REMAP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/BilinearRemap.cpp)
list(APPEND AREA_SOURCES ${COLOR_ADJUSTMENT_REMAP_SOURCES})
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
