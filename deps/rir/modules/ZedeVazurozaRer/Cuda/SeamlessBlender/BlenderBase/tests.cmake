# The CUDA seamless blender: host-side cases, and the device cases where a
# device answers (label seamless_cuda, with the map updater's tests).
if(WITH_CUDA)
  cor_test(cuda_seamless_blender_tests MODULE seamless_cuda
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_seamless_blender_test.cpp
    LIBS ZedeVazurozaRer synthcam opencv_imgproc)
  if(TARGET cuda_seamless_blender_tests)
    target_include_directories(cuda_seamless_blender_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../../../SeamlessBlender/BlenderBase/tests)
  endif()
endif()
