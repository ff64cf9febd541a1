# One lens of a frame rendered through a lens map on the GPU and read back
# (the image-fusion handle's two panoramas).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FisheyeGpuDewarp.cpp)
