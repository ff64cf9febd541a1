# Tests of the overlap-band flow and its methods (label stitch_flow).
find_package(OpenCV REQUIRED COMPONENTS core imgproc video calib3d ximgproc)
set(_of ${CMAKE_CURRENT_LIST_DIR}/tests)
cor_test(stitch_flow_tests MODULE stitch_flow
  SOURCES
    ${_of}/sweep_optical_flow_test.cpp
    ${_of}/dis_flow_test.cpp
    ${_of}/block_match_flow_test.cpp
    ${_of}/parallax_guided_test.cpp
    ${_of}/overlap_flow_test.cpp
  LIBS ZedeVazurozaRer opencv_video opencv_calib3d opencv_ximgproc)
