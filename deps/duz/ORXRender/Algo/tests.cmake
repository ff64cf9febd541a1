# The CPU/GPU image buffers (label orxrender_filters_compose). GL tests under
# X (Xvfb).
cor_test(orxrender_acceleration_buffer_tests MODULE orxrender_filters_compose NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/acceleration_buffer_test.cpp
  LIBS orxrender_filter_test_kit)
# The handles' frame pipeline (label orxrender_filters_handles). GL tests
# under X (Xvfb).
cor_test(orxrender_buffer_item_queue_tests MODULE orxrender_filters_handles NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/buffer_item_queue_test.cpp
  LIBS orxrender_filter_test_kit)
# The render side's vision utilities (label render_handles_support): lens
# maps, YUV planes made by ffmpeg, the CUDA context calls without a driver.
# A program of the utilities' own sources, so that a sanitizer build
# (-DSANITIZE=address) builds little besides it.
find_library(COR_LIBYUV yuv REQUIRED)
set(_orxrender_cv_util_sources
  ${CMAKE_CURRENT_LIST_DIR}/CvUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Util/CudaLibraries.cpp)
if(WITH_CUDA)
  list(APPEND _orxrender_cv_util_sources ${CMAKE_CURRENT_LIST_DIR}/CudaFrameContext_cuda.cpp)
else()
  list(APPEND _orxrender_cv_util_sources ${CMAKE_CURRENT_LIST_DIR}/CudaFrameContext_none.cpp)
endif()
set(_orxrender_cv_util_libs zavavudi knife llog opencv_core opencv_imgproc ${COR_LIBYUV} cor_cuda ${CMAKE_DL_LIBS})
cor_test(orxrender_cv_util_tests MODULE render_handles_support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cv_util_test.cpp ${_orxrender_cv_util_sources}
  LIBS ${_orxrender_cv_util_libs})
# The context calls over the CUDA loader's complete stand-in driver, built
# once more under the driver's own name into a folder of the library path.
cor_test(orxrender_cuda_context_tests MODULE render_handles_support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_context_test.cpp ${_orxrender_cv_util_sources}
  LIBS ${_orxrender_cv_util_libs}
  ENV LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/fake_cuda_driver)
foreach(_t orxrender_cv_util_tests orxrender_cuda_context_tests)
  if(TARGET ${_t})
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  endif()
endforeach()
if(TARGET orxrender_cuda_context_tests)
  add_library(orxrender_fake_libcuda MODULE ${CMAKE_CURRENT_LIST_DIR}/../Util/tests/fake_cuda_driver.cpp)
  set_target_properties(orxrender_fake_libcuda PROPERTIES
    PREFIX "lib" OUTPUT_NAME "cuda" SUFFIX ".so.1"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_cuda_driver)
  add_dependencies(orxrender_cuda_context_tests orxrender_fake_libcuda)
endif()
# The buffer size refusal and the missing look-up image on real GL (label
# render_handles_support; X, Xvfb here).
cor_test(orxrender_support_gl_tests MODULE render_handles_support NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/support_gl_test.cpp
  LIBS orxrender_filter_test_kit)
# The dynamic stitcher over synthcam frames (label render_handles_dynstitch);
# OpenCL on PoCL where the blender choice asks for it.
cor_test(orxrender_dynamic_stitcher_tests MODULE render_handles_dynstitch TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dynamic_stitcher_test.cpp
  LIBS ORXRender Steadix synthcam
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
