# Texture frames and colour formats without GL (label orxrender_textures_upload).
cor_test(orxrender_texture_frame_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_frame_test.cpp
  LIBS ORXRender)
# The frame pool without GL (label orxrender_textures_video).
cor_test(orxrender_frame_pool_tests MODULE orxrender_textures_video
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_frame_pool_test.cpp
  LIBS ORXRender)
# The video texture in both modes, its loader thread on a shared context
# (label orxrender_textures_video): GL tests under X (Xvfb).
cor_test(orxrender_video_texture_tests MODULE orxrender_textures_video NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/video_texture_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
# The asynchronous video texture without a loader context (labels
# orxrender_textures_video and thread_lifetimes): GL tests under X (Xvfb).
cor_test(orxrender_video_texture_loader_tests MODULE orxrender_textures_video thread_lifetimes NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/video_texture_loader_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
