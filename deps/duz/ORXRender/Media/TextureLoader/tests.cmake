# Texture uploads (label orxrender_textures_upload): GL tests under X (Xvfb)
# with ffmpeg-made frames. The texture kit is shared with the colour
# converters' tests.
if(COR_BUILD_TESTS)
  add_library(orxrender_texture_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/texture_kit.cpp)
  target_include_directories(orxrender_texture_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests)
  target_link_libraries(orxrender_texture_kit PUBLIC ORXRender)
endif()
cor_test(orxrender_texture_upload_tests MODULE orxrender_textures_upload NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_upload_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
# The CUDA NV12 loader on a device (built with the toolkit; skips without a
# device).
if(WITH_CUDA)
  cor_test(orxrender_cuda_nv12_loader_tests MODULE orxrender_textures_upload NO_MAIN TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_nv12_loader_test.cpp
    LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender)
endif()
