# The six adjustments (facade and CPU paths), the tone-curve toolkit, the
# histogram picture, the power-law table and the blue-excess clamp.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/imageProc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/adjust_cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/toneCurve.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
