# Sharpening and local contrast of an 8-bit lightness plane; the 2 x 2
# highlight block clip and restore of 16-bit planes.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/detail.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
