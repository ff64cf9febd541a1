# Fusion weights of exposure brackets: the well-exposedness map with its
# highlight bias and clipping mask, and the ghost regions where brackets
# disagree.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/exposure_weight.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/ghost_regions.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
