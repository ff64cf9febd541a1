# OpenCL template blender on OpenCV's own OpenCL layer: the set-up and blend
# kernels, the blender base and its per-format classes.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/template_shared_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/template_map_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/template_blend_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/OpenclTemplateBlenderUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/OpenclTemplateBlenderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/src/OpenclColorAdjustment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBGR/src/OpenclTemplateBlenderBGR.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderNV12/src/OpenclTemplateBlenderNV12.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderYUV420P/src/OpenclTemplateBlenderYUV420P.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlenderRaw/src/OpenclTemplateBlenderRaw.cpp)
list(APPEND AREA_INCLUDE_DIRS
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/include
  ${CMAKE_CURRENT_LIST_DIR}/BlenderBGR/include
  ${CMAKE_CURRENT_LIST_DIR}/BlenderNV12/include
  ${CMAKE_CURRENT_LIST_DIR}/BlenderYUV420P/include
  ${CMAKE_CURRENT_LIST_DIR}/BlenderRaw/include)
