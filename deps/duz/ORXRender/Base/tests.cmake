# Media textures, their groups and frame texture data (label
# orxrender_textures_video): GL tests under X (Xvfb) over frames the loaders
# filled.
cor_test(orxrender_media_texture_tests MODULE orxrender_textures_video NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/media_texture_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
