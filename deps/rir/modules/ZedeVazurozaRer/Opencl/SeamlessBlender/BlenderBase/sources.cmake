# The OpenCL seamless blender on OpenCV's OpenCL layer: the seam-geometry
# kernels, the blender and its per-format classes.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclSeamlessBlenderUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclSeamlessBlenderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/opencl_seamless_pipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclSeamlessBlenderFormats.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The raw class's grey preview, demosaic and mosaic.
list(APPEND AREA_PUBLIC_LIBS rir_isp)
