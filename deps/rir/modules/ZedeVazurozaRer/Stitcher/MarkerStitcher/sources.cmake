# Offset calibration from markers: the marker geometry and its point-list
# projections, the residual of a matched point pair (lens polynomial inverted
# in closed form), the marker matcher that finds the pairs, the solves, the
# marker stitcher and the greedy parameter search.
find_package(Ceres REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/AutoStitcherCostFunction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MarkerMatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CalculateParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MarkerSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MarkerOptimizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MarkerStitcher.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS Ceres::ceres opencv_core opencv_imgproc opencv_features2d opencv_calib3d)
