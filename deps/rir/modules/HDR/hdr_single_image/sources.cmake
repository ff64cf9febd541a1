# Single-image HDR: the facade that picks a back end, the back-end interface
# with the analysis steps every back end runs on the CPU, and the CPU back end.
set(_shi ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_shi}/src/singleImageHdr.cpp
  ${_shi}/src/singleImageHdrBackends.cpp
  ${_shi}/src/singleImageHdrBase.cpp
  ${_shi}/src/singleImageHdrCpu.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_shi}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
# The raw pipeline's parallel loop (followed by ThreadSanitizer).
list(APPEND AREA_PRIVATE_LIBS rir_isp)
