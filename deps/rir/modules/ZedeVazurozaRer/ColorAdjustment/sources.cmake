# Colour adjustment. The remaps through coordinate maps and their sampler table
# are one list; the colour compensation between the lenses is the other.
set(COLOR_ADJUSTMENT_REMAP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/BilinearRemap.cpp)
set(COLOR_ADJUSTMENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/ColorAdjustment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seam_means.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/frame_adjustment.cpp)
list(APPEND AREA_SOURCES ${COLOR_ADJUSTMENT_REMAP_SOURCES} ${COLOR_ADJUSTMENT_SOURCES})
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
