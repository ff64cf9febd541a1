# Asset information, offset check and render-offset resolution, predefined
# lens parameters and gyro types, fisheye model resolution, offset converters.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/RenderOffset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LensPredefine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeResolve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OffsetConverter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
