# Hot and dead photosite correction on Bayer mosaics.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/defect_pixel_correction.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
