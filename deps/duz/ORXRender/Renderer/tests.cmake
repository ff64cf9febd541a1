# The scene renderer (label orxrender_render_scene; GL under
# X, Xvfb here).
cor_test(orxrender_scene_renderer_tests MODULE orxrender_render_scene NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/scene_renderer_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc)
# The offscreen renderer (label orxrender_models_offscreen; GL under X).
cor_test(orxrender_offscreen_render_tests MODULE orxrender_models_offscreen NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_render_test.cpp
  LIBS orxrender_gl_test_support ORXRender)
# A frame through the offscreen renderer with the object kit's frames (and
# synthcam's lens images for the export's picture at four samples).
cor_test(orxrender_offscreen_model_tests MODULE orxrender_models_offscreen NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_model_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ZedeVazurozaRer synthcam ${COR_LIBYUV}
       opencv_imgproc opencv_imgcodecs)
# Render models through the offscreen renderer against cv::remap, cv::rotate
# and libyuv (label orxrender_models_offscreen; GL under X).
cor_test(orxrender_offscreen_projection_tests MODULE orxrender_models_offscreen NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offscreen_projection_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ZedeVazurozaRer synthcam ${COR_LIBYUV}
       opencv_imgproc)
# The render capturer of the live renderer (label orxrender_render_live; GL
# under X).
cor_test(orxrender_render_capturer_tests MODULE orxrender_render_live NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_capturer_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc)
# The live preview renderer attached to an OryolWidget (label
# orxrender_render_live; GL under X).
find_package(Qt5 COMPONENTS Test Widgets)
cor_test(orxrender_hybrid_render_tests MODULE orxrender_render_live NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hybrid_render_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc Qt5::Test Qt5::Widgets)
