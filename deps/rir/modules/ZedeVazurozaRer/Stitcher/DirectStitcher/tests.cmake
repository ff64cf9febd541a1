# Tests of the fisheye projector, seam bands, direct stitcher and candidate
# scoring on synthetic camera frames (label stitch_calib_direct).
find_package(OpenCV REQUIRED COMPONENTS core imgproc quality)
set(_ds ${CMAKE_CURRENT_LIST_DIR}/tests)
cor_test(stitch_calib_direct_tests MODULE stitch_calib_direct
  SOURCES
    ${_ds}/fisheye_projector_test.cpp
    ${_ds}/direct_stitcher_test.cpp
    ${_ds}/offset_scoring_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_quality)
