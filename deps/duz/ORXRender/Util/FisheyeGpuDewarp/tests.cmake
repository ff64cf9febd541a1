# The GPU dewarp on real GL (label render_handles_fusion; X, Xvfb here):
# synthcam frames through a UV map computed in the test from the camera's
# projection, against the lens through the map reduced on the CPU.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(orxrender_fisheye_gpu_dewarp_tests MODULE render_handles_fusion NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_gpu_dewarp_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer ${COR_LIBYUV}
       opencv_imgproc)
