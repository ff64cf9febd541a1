# Image fusion on OpenCL: the screened-Poisson method with the rotation map,
# the turn and widening of both panoramas and the blended divergence as
# kernels of the compute layer's sessions; the host solves and shapes.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_cl.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
