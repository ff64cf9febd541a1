# Per-format template blenders: logo planes, planar frames against libyuv.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(template_formats_tests MODULE template_formats
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_formats_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc ${COR_LIBYUV})
