# The night video (label photo_night_modes): the gain map and the gain step
# against their closed forms, the stream protocol, the pixel formats, a dark
# noisy clip on the CPU; the OpenCL (PoCL) and Vulkan (lavapipe, with the
# validation layer) back ends against the CPU on one clip.
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(super_night_video_tests MODULE photo_night_modes super_night
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/night_video_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/night_video_cl_test.cpp
  LIBS rir_super_night opencv_imgproc
  ENV RIR_DEVICE_KIND=real)
if(TARGET super_night_video_tests)
  target_include_directories(super_night_video_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_LIST_DIR}/../night_photo/tests)
endif()
set(_night_vk_main ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests/vulkan_test_main.cpp)
if(COR_SUPER_NIGHT_VULKAN AND EXISTS ${_night_vk_main})
  cor_test(super_night_vulkan_tests MODULE photo_night_modes super_night NO_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/night_video_vulkan_test.cpp ${_night_vk_main}
    LIBS rir_super_night opencv_imgproc
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation)
  if(TARGET super_night_vulkan_tests)
    target_include_directories(super_night_vulkan_tests PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_LIST_DIR}/../night_photo/tests
      ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests)
  endif()
endif()
