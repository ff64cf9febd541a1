# Upright turns, mosaic resizing, colour-position planes and polyphase splits.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/geometry.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS dng)
