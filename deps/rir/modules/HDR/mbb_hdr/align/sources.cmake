# Bracket alignment of the multi-bracket merger: the fisheye lens model of the
# offset text, the rotation estimate between two brackets of one lens and the
# warp that turns a bracket back onto the reference.
set(_mba ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_mba}/src/LensRotationModel.cpp
  ${_mba}/src/BracketAlign.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_mba}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
list(APPEND AREA_PRIVATE_LIBS opencv_video)
