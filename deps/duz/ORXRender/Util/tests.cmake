# The engine core's logger (label orxrender_lens_offset).
cor_test(orxrender_logger_tests MODULE orxrender_lens_offset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/oryol_logger_test.cpp
  LIBS ORXRender)

# The GPU sync event (label orxrender_textures_upload): its own small program
# on llog only, so that a -DSANITIZE=thread build needs little else.
cor_test(orxrender_gpu_sync_event_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/gpu_sync_event_test.cpp ${CMAKE_CURRENT_LIST_DIR}/GPUSyncEvent.cpp
  LIBS llog)
if(TARGET orxrender_gpu_sync_event_tests)
  target_include_directories(orxrender_gpu_sync_event_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
# The OpenCL helpers (label orxrender_textures_upload): GL under X (Xvfb),
# OpenCL on PoCL.
cor_test(orxrender_opencl_util_tests MODULE orxrender_textures_upload NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_util_test.cpp
  LIBS orxrender_gl_test_support ORXRender
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
# CUDA library loading without a driver (label orxrender_textures_upload).
cor_test(orxrender_cuda_libraries_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_libraries_test.cpp
  LIBS ORXRender)
