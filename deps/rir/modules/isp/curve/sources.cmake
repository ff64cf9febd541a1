# Tone-curve tables; the multi-scale box filter's accumulation loops.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/curve.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/multi_scale_box_filter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
