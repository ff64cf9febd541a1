# The Vulkan back end on lavapipe with the validation layer, beside the CPU
# (label photo_night_denoise_gpu).
set(_dn_vk_main ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests/vulkan_test_main.cpp)
if(COR_DENOISE_VULKAN AND EXISTS ${_dn_vk_main})
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(sequence_denoise_vk_tests MODULE photo_night_denoise_gpu denoise NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_denoise_vk_test.cpp ${_dn_vk_main}
    LIBS rir_denoise hpc opencv_imgproc TBB::tbb
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation RIR_DEVICE_KIND=real)
  if(TARGET sequence_denoise_vk_tests)
    target_include_directories(sequence_denoise_vk_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/../tests ${CMAKE_CURRENT_LIST_DIR}/../src)
  endif()
endif()
