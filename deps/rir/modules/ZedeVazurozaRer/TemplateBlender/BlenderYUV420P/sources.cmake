# Per-format CPU template blender for YUV420P frames (planes blended as a list).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderYUV420P.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
