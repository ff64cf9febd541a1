# Per-format template blenders (label template_formats): logo planes, planar
# frames against libyuv, and the raw Bayer class (its test sits in BlenderRaw).
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(template_formats_tests MODULE template_formats
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_formats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_luminance_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../BlenderRaw/tests/template_raw_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc ${COR_LIBYUV})
if(TARGET template_formats_tests)
  target_include_directories(template_formats_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
