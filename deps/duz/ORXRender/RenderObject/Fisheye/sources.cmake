# The fisheye render object base and its factory.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FisheyeRenderObject.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
