# Output clocks, the video time picker and the presentation-time rebuild.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/TimeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PtsRebuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/VideoTimePicker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
