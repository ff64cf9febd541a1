# The multi-frame denoiser: the facade, the back-end base and the CPU back end.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseCpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/denoise_average.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
