# Dense flow across the overlap band: the pyramid sweep flow, the dense
# inverse-search flow, block matching with its consistency fill, stereo
# parallax and the guided filter, and the stage that runs them on a band pair.
find_package(OpenCV REQUIRED COMPONENTS core imgproc video calib3d)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/sweep_optical_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dis_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/block_match_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpticalFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/overlap_flow.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc opencv_video opencv_calib3d)
