# The fisheye render object base and its factory, the per-vertex timing and
# the two-lens dynamic-vertex sphere and stitch objects, the one-lens sphere
# with its built-in icospheres, its point-of-view form (whose remap grid
# comes from the raw core's scale map), the one-lens stitch, and the two-lens
# dynamic-stitch sphere and panorama drawn from the dynamic stitcher's maps.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VertexTiming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexDoubleFisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexDoubleFisheyeStitchObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexSingleFisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicVertexSingleFisheyeStitchObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PovDynamicVertexSingleFisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuiltinSpheres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicStitchMaps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicStitchDoubleFisheyeRenderObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicStitchDoubleFisheyeStitchObject.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../..)
list(APPEND AREA_PUBLIC_LIBS rir_isp)
