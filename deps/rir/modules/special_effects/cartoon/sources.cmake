# The cartoon style: the facade, the back-end base with its tables and colour
# look, and the three-stage CPU pipeline.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cartoon_style_cpu.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
