# Visual-odometry tracker area of the gyro library: robust estimation of
# rotations and essential matrices from direction correspondences, the KLT
# feature tracker with its sub-pixel corner refinement, and the translation
# direction between two views.
find_package(OpenCV REQUIRED COMPONENTS core imgproc video features2d)
find_package(Ceres REQUIRED)
set(_tracker ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_tracker}/src/ransac_models.cpp
  ${_tracker}/src/ransac.cpp
  ${_tracker}/src/ransac_rotation.cpp
  ${_tracker}/src/corner_subpixel.cpp
  ${_tracker}/src/klt_tracker.cpp
  ${_tracker}/src/translation_direction.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_tracker}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_video opencv_features2d)
list(APPEND AREA_PRIVATE_LIBS Ceres::ceres)
