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
# The handle filters with their real image modules on 1920 x 1080 frames in
# a pass (label render_handles_frames): GL tests under X (Xvfb), the modules
# on lavapipe where they pick Vulkan, the neural HDR grid from the
# generated grid model of the vision library's test models; the devices are
# taken as real ones, so the automatic lists keep their GPU-first order.
cor_test(orxrender_handle_modules_tests MODULE render_handles_frames NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/handle_modules_test.cpp
  LIBS orxrender_filter_test_kit
  ENV BVA_MODELS=${BVA_MODEL_DIR} OPENCV_OPENCL_DEVICE=:CPU: RIR_DEVICE_KIND=real)
bva_models_required(orxrender_handle_modules_tests)
# With Vulkan hidden: the OpenCL start of the single-image HDR's list (the
# OpenCL device taken as a real one).
cor_test(orxrender_handle_no_vulkan_tests MODULE render_handles_frames NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/handle_no_vulkan_test.cpp
  LIBS orxrender_filter_test_kit
  ENV VK_ICD_FILENAMES=/nonexistent/no_icd.json OPENCV_OPENCL_DEVICE=:CPU: RIR_DEVICE_KIND=real)
