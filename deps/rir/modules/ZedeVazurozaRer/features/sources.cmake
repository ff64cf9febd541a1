# Feature detectors of the stitching library: the SURF detector and
# descriptor, offered through OpenCV's cv::Feature2D interface.
find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d calib3d)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/surf/src/surf.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc opencv_features2d opencv_calib3d)
