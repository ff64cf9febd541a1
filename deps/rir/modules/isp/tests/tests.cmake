# Raw pipeline core: filter codes, grey preview, RCD against OpenCV's
# demosaicing, defect pixel correction.
cor_test(isp_tests MODULE template_formats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/isp_test.cpp
  LIBS rir_isp opencv_imgproc)
