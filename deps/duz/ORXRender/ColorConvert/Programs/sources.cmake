# The colour converters' programs (rows of the program table and their GLSL
# texts in glsl/*.glsl, embedded at build time).
include(${CMAKE_CURRENT_LIST_DIR}/../../RenderObject/Programs/EmbedGlsl.cmake)
file(GLOB _orxrender_converter_glsl CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/glsl/*.glsl)
list(SORT _orxrender_converter_glsl)
orxrender_embed_glsl(
  HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/ColorConvert/Programs/glsl_embedded.h
  NAMESPACE orxrender::programs::converter_glsl
  FILES ${_orxrender_converter_glsl})
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConverterPrograms.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../.. ${CMAKE_CURRENT_BINARY_DIR}/generated)
