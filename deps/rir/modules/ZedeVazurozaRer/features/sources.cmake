# Feature detectors of the stitching library: the SURF detector and
# descriptor, offered through OpenCV's cv::Feature2D interface.
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/surf/src/surf.cpp)
# The vector kernels give the plain loops' numbers bit for bit only without
# fused multiply-adds, which the AVX-512 target would otherwise allow.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/surf/src/surf.cpp
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc opencv_features2d opencv_calib3d)
