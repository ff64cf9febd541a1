# Seamless blender facade: the blender type table, the back end it creates and
# the CUDA and OpenCL probes. The back ends live below (BlenderBase and the
# GPU areas).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/SeamlessBlender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/seamless_probes.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
