# Online stacking of raw bursts (colour and raw forms) and the rotation
# estimate between two raw frames of a fisheye lens.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/stacking_online.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/motion_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/accumulate_rows.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
