# The colour converters (label orxrender_textures_upload): GL tests under X
# (Xvfb) against libyuv and the BT.601 formulas.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(orxrender_converter_tests MODULE orxrender_textures_upload NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/converter_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc)
# The CUDA kernels' rules and launch shape (host), the kernels where a device
# answers.
cor_cuda_target(ORXRender)
cor_test(orxrender_cuda_rgb2yuv_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_rgb2yuv_test.cpp
  LIBS ORXRender)
