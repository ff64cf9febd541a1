# Per-format CPU template blender for NV12 frames (planes blended as a list).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderNV12.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
