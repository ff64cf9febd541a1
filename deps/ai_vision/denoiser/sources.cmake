# The neural raw denoiser: its model description and configuration, the tile
# layouts with their pre- and post-processing, and the denoiser over a
# network session.
set(_bvdn ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvdn}/src/raw_denoiser_process.cpp
  ${_bvdn}/src/raw_denoiser_variants.cpp
  ${_bvdn}/src/mnn_raw_denoiser.cpp
  ${_bvdn}/src/raw_denoiser_context.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvdn}/include)
