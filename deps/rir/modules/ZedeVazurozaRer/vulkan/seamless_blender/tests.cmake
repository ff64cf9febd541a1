# Tests of the Vulkan seamless blender (label seamless_svm_vulkan), on the
# driver the loader finds (lavapipe here) with the Khronos validation layer;
# hpc's Vulkan test main fails a test during which the layer reports an error.
set(_seam_vk_main ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests/vulkan_test_main.cpp)
if(COR_SEAMLESS_VULKAN AND EXISTS ${_seam_vk_main})
  cor_test(seamless_vulkan_tests MODULE seamless_svm_vulkan NO_MAIN
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_vulkan_test.cpp
      ${_seam_vk_main}
    LIBS ZedeVazurozaRer synthcam opencv_imgproc
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation)
  if(TARGET seamless_vulkan_tests)
    # The CPU blender's test fixtures (offset, set-up, synthetic frames).
    target_include_directories(seamless_vulkan_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/../../SeamlessBlender/BlenderBase/tests)
  endif()
endif()
