# Frame insertion: interpolated and repeated frames on rendered frames
# (crop, frame hook, overlay) and on source units before rendering.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/VideoFrameInsert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/RawVideoFrameInsert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/FrameInsertCommon.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS rir_frame_interp opencv_imgproc)
