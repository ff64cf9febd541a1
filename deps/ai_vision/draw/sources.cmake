# Debug pictures of detections and tracks.
set(_bvdr ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES ${_bvdr}/src/debug_draw.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvdr}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
