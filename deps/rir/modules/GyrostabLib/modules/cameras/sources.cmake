# Camera models of the gyro library: distortions, projections, the camera
# geometry interface and its factory.
set(_cameras ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_cameras}/src/radial_tangential_distortion.cpp
  ${_cameras}/src/polynomial_distortion.cpp
  ${_cameras}/src/camera_geometry_base.cpp
  ${_cameras}/src/camera_geometry_factory.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_cameras}/include)
