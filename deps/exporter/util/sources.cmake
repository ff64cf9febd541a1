# Output clocks, the video time picker, the presentation-time rebuild, the
# output writer and the hardware frame form (one file per platform; the Linux one builds here).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/TimeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PtsRebuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/VideoTimePicker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/VideoWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/HardwareFrameFormat_linux.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
