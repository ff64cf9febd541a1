# Render model type, render model base, screen–sphere mapping and the view
# camera (label orxrender_models_view).
cor_test(orxrender_models_view_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/render_model_type_test.cpp
  LIBS ORXRender)
# The render model base on real GL (under X; Xvfb here).
cor_test(orxrender_models_view_gl_tests MODULE orxrender_models_view NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/render_model_test.cpp
  LIBS orxrender_gl_test_support ORXRender)
# Sub-model viewports of the composite (label orxrender_render_scene).
cor_test(orxrender_sub_model_viewport_tests MODULE orxrender_render_scene
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sub_model_viewport_test.cpp
  LIBS ORXRender)
# The composite render model (label orxrender_render_scene; GL parts under X,
# Xvfb here).
cor_test(orxrender_composite_model_tests MODULE orxrender_render_scene NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/composite_model_test.cpp
  LIBS orxrender_gl_test_support ORXRender)
# The sphere and plane render models and the offscreen renderer (GL under X;
# Xvfb here).
cor_test(orxrender_models_offscreen_tests MODULE orxrender_models_offscreen NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sphere_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/plane_model_test.cpp
  LIBS orxrender_gl_test_support ORXRender ZedeVazurozaRer synthcam opencv_imgcodecs)
# The shader cache of the live renderer (label orxrender_render_live; GL under
# X, Xvfb here).
cor_test(orxrender_shader_cacher_tests MODULE orxrender_render_live NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shader_cacher_test.cpp
  LIBS orxrender_gl_test_support ORXRender)
# The render model factory (label orxrender_render_live).
cor_test(orxrender_render_model_factory_tests MODULE orxrender_render_live
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_model_factory_test.cpp
  LIBS ORXRender ZedeVazurozaRer)
