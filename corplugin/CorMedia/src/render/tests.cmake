# The library's texture frames and fisheye objects (label cormedia_objects):
# GL tests under X (Xvfb) on the render engine's GL fixture.
cor_test(cormedia_texture_frame_tests MODULE cormedia_objects NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_frame_gl_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
# The objects' closed forms as tables.
cor_test(cormedia_fisheye_math_tests MODULE cormedia_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_math_test.cpp
  LIBS cormedia_core ORXRender)
# The stitch objects on real GL, against ffmpeg's v360 filter and the
# synthetic camera's truth.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(cormedia_stitch_object_tests MODULE cormedia_objects NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/stitch_object_test.cpp
  LIBS cormedia_core orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer knife
       ${COR_LIBYUV} opencv_imgproc)
# The rendering context's decisions as tables (label cormedia_worker).
cor_test(cormedia_render_choices_tests MODULE cormedia_worker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_choices_test.cpp
  LIBS cormedia_core)
