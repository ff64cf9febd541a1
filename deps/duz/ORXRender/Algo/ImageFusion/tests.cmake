# Image fusion and its calls from the dynamic-stitch objects on real GL
# (label render_handles_fusion; X, Xvfb here): synthcam frames with a darker
# lens, UV maps computed in the test, the fusion module run directly.
find_library(COR_LIBYUV yuv REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
cor_test(orxrender_image_fusion_handle_tests MODULE render_handles_fusion NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/image_fusion_handle_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer ${COR_LIBYUV}
       opencv_imgproc opencv_imgcodecs)
