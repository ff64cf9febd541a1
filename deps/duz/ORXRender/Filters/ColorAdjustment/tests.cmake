# The colour-table filters (label orxrender_filters_looks): GL tests under X
# (Xvfb), tables from .cube files the tests write (read with cor_filter's
# reader).
cor_test(orxrender_lut_filter_tests MODULE orxrender_filters_looks NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lut_filter_test.cpp
  LIBS orxrender_filter_test_kit cor_cube_file)
# In-pass mode refused on a context whose driver hides framebuffer fetch.
cor_test(orxrender_lut_in_pass_refused_tests MODULE orxrender_filters_looks NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lut_in_pass_refused_test.cpp
  LIBS orxrender_filter_test_kit
  ENV MESA_EXTENSION_OVERRIDE=-GL_EXT_shader_framebuffer_fetch)
# The filters that drive an image-algorithm handle (label
# orxrender_filters_handles): GL tests under X (Xvfb), with steps of the
# test's own.
cor_test(orxrender_handle_filters_tests MODULE orxrender_filters_handles NO_MAIN TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/handle_filters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hdr_pro_filter_test.cpp
  LIBS orxrender_filter_test_kit)
