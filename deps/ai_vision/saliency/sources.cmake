# Saliency: the fully convolutional saliency detector and its map-to-region
# steps.
set(_bvs ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvs}/src/saliency_detector.cpp
  ${_bvs}/src/saliency_process.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvs}/include)
