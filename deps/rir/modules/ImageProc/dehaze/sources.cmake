# Dark-channel dehaze, the guided filters on their box-filter core, the
# composite enhancement and the tuning window.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/dehaze.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dehaze_tuning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/guidedFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/six_bands.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
