# The fisheye render object base and its factory, the per-vertex timing and
# the two-lens dynamic-vertex sphere and stitch objects.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VertexTiming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexDoubleFisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexDoubleFisheyeStitchObject.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
