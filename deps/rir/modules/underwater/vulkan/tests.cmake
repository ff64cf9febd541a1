# Tests of the Vulkan back end (label photo_effects_underwater_vulkan), on the
# driver the loader finds (lavapipe here) with the Khronos validation layer;
# hpc's Vulkan test main fails a test during which the layer reports.
set(_uwvk ${CMAKE_CURRENT_LIST_DIR})
set(_uwvk_hpc_tests ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests)
if(COR_UNDERWATER_VULKAN AND EXISTS ${_uwvk_hpc_tests}/vulkan_test_main.cpp)
  find_program(COR_UNDERWATER_SPIRV_VAL spirv-val)
  set(_uwvk_libs rir_underwater hpc opencv_imgproc TBB::tbb)
  set(_uwvk_sources ${_uwvk}/tests/underwater_vulkan_test.cpp)
  # The shared-device test runs a single-image HDR stream beside two of ours.
  if(TARGET rir_hdr AND COR_HDR_VULKAN)
    list(APPEND _uwvk_libs rir_hdr)
    list(APPEND _uwvk_sources ${_uwvk}/tests/underwater_vulkan_shared_test.cpp)
  endif()
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(underwater_vulkan_tests MODULE photo_effects_underwater_vulkan NO_MAIN
    SOURCES ${_uwvk_sources}
      ${_uwvk_hpc_tests}/vulkan_test_main.cpp
      ${_uwvk_hpc_tests}/vulkan_test_util.cpp
    LIBS ${_uwvk_libs}
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation RIR_DEVICE_KIND=real)
  if(TARGET underwater_vulkan_tests)
    target_include_directories(underwater_vulkan_tests PRIVATE ${_uwvk}/tests ${_uwvk_hpc_tests})
    if(COR_UNDERWATER_SPIRV_VAL)
      target_compile_definitions(underwater_vulkan_tests PRIVATE HPC_SPIRV_VAL="${COR_UNDERWATER_SPIRV_VAL}")
    endif()
  endif()
  # The loader pointed at no driver.
  cor_test(underwater_vulkan_nodriver_tests MODULE photo_effects_underwater_vulkan
    SOURCES ${_uwvk}/tests/underwater_vulkan_nodriver_test.cpp
    LIBS rir_underwater hpc
    ENV VK_DRIVER_FILES=/nonexistent.json)
endif()
