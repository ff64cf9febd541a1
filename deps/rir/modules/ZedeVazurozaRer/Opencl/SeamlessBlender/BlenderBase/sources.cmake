# The OpenCL seamless blender's seam-geometry kernels (OpenCV's OpenCL layer).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclSeamlessBlenderUtils.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
