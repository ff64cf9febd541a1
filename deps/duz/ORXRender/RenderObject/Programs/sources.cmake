# The render, stitch, plane and utility programs: the program table, the
# generator that turns its rows into ShaderSetups, and the GLSL texts
# (glsl/*.glsl), embedded at build time.
include(${CMAKE_CURRENT_LIST_DIR}/EmbedGlsl.cmake)
file(GLOB _orxrender_program_glsl CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/glsl/*.glsl)
list(SORT _orxrender_program_glsl)
orxrender_embed_glsl(
  HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/RenderObject/Programs/glsl_embedded.h
  NAMESPACE orxrender::programs::glsl
  FILES ${_orxrender_program_glsl})
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ProgramGenerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderPrograms.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../.. ${CMAKE_CURRENT_BINARY_DIR}/generated)
