# The GPU filters' base, their factory and registry, the filter asset folder,
# the simple filters (looks, sharpening, edges, blends and masks, shapes,
# motion blur, watermark), the colour-converter cache,
# and the filter program table with its GLSL texts (glsl/*.glsl, embedded at
# build time).
include(${CMAKE_CURRENT_LIST_DIR}/../../RenderObject/Programs/EmbedGlsl.cmake)
file(GLOB _orxrender_filter_glsl CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/glsl/*.glsl)
list(SORT _orxrender_filter_glsl)
orxrender_embed_glsl(
  HEADER ${CMAKE_CURRENT_BINARY_DIR}/generated/Filters/FilterObject/glsl_embedded.h
  NAMESPACE orxrender::programs::filter_glsl
  FILES ${_orxrender_filter_glsl})
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FilterPrograms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterObjectFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LookFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharpenFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorConverterCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlendFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShapeFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionBlurFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WatermarkFilter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/../.. ${CMAKE_CURRENT_BINARY_DIR}/generated)
include(${CMAKE_CURRENT_LIST_DIR}/assets.cmake)
