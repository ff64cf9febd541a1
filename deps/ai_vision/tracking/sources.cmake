# Tracking on the panorama: the box predictors (Kalman filters on the sphere
# and in the image plane), one object's track, and the direction smoother.
find_package(Eigen3 REQUIRED NO_MODULE)
set(_bvt ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvt}/src/box_kalman.cpp
  ${_bvt}/src/track_sequence.cpp
  ${_bvt}/src/position_smoother.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvt}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core Eigen3::Eigen)
