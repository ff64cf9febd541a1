# Per-format CPU template blender for BGR frames, and the logo-plane helpers
# that the NV12 and YUV 4:2:0 classes share.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderBGR.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/template_logo.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
