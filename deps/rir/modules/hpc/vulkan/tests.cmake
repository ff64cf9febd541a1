# Tests of the Vulkan layer, label hpc_vulkan. They run on whatever Vulkan
# driver the loader finds (lavapipe here) with the Khronos validation layer;
# the test main fails a test that makes the layer report an error.
if(HPC_VULKAN_ENABLED)
  find_program(HPC_SPIRV_VAL spirv-val)
  set(_vk ${CMAKE_CURRENT_LIST_DIR})
  # Only the test files that exist, so the tree configures while tests are added.
  set(_vk_test_sources)
  foreach(_f vulkan_test_main vulkan_test_util vulkan_utils_test vulkan_device_test
             vulkan_command_buffer_test vulkan_buffer_test vulkan_texture_test vulkan_shader_test
             vulkan_compute_pipeline_test gpu_mem_test)
    if(EXISTS ${_vk}/tests/${_f}.cpp)
      list(APPEND _vk_test_sources ${_vk}/tests/${_f}.cpp)
    endif()
  endforeach()
endif()
if(HPC_VULKAN_ENABLED AND EXISTS ${_vk}/tests/vulkan_test_main.cpp AND EXISTS ${_vk}/tests/vulkan_nodriver_test.cpp)
  cor_test(hpc_vulkan_tests MODULE hpc_vulkan NO_MAIN
    SOURCES ${_vk_test_sources}
    LIBS hpc opencv_core
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation)
  if(TARGET hpc_vulkan_tests AND HPC_SPIRV_VAL)
    target_compile_definitions(hpc_vulkan_tests PRIVATE HPC_SPIRV_VAL="${HPC_SPIRV_VAL}")
  endif()
  # The loader pointed at no driver: no device, and the queries answer false.
  cor_test(hpc_vulkan_nodriver_tests MODULE hpc_vulkan NO_MAIN
    SOURCES
      ${_vk}/tests/vulkan_test_main.cpp
      ${_vk}/tests/vulkan_nodriver_test.cpp
    LIBS hpc
    ENV VK_DRIVER_FILES=/nonexistent.json)
endif()
