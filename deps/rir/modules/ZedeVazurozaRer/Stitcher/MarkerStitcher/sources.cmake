# Offset calibration from markers: the residual of a matched point pair (lens
# polynomial inverted in closed form) and the marker matcher that finds the
# pairs.
find_package(Ceres REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/AutoStitcherCostFunction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MarkerMatcher.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS Ceres::ceres opencv_core opencv_imgproc opencv_features2d opencv_calib3d)
