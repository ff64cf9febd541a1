# The single-image DCT denoiser.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/dctDenoise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dct8x8.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
