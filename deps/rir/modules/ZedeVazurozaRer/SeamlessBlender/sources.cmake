# Seamless blender facade: the blender type table, the back end it creates and
# the CUDA and OpenCL probes; beside the CPU blender in BlenderBase, the CPU
# blenders per pixel format (BGR, NV12, YUV420P, raw). The asynchronous map
# updater: the CPU updater, and the CUDA updater where the tree has CUDA.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/SeamlessBlender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seamless_probes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/SeamlessBlenderFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/SeamlessBlenderRaw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/AsyncMapUpdater.cpp)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/AsyncMapUpdaterCuda.cpp)
endif()
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
