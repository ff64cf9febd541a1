# The fusion steps of exposure brackets: luminance-matched weights and the
# full-size fusion, the detail-preserving and equalising tone maps of the
# fused luminance, the box guided filter and saturation scaling.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/bracket_fusion.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/fusion_tone_map.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/box_guided_filter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
