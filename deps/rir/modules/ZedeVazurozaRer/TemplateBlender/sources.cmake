# Beside the template blender base: the lens fall-off gains, the graph-cut seam
# finder (OpenCV's stitching module) and the lens gain estimation.
find_package(OpenCV REQUIRED COMPONENTS stitching)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/ColorAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SeamFinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/lens_gains.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS opencv_stitching)
# The facade: the implementation by blender type code, and the device probes.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlender.cpp)
