# Highlight recovery, vibrance and the camera-to-sRGB colour matrix.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/color.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS dng)
