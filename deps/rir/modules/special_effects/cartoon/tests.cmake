# The cartoon style on the CPU: tables and look, steps, the stream protocol
# and a stylised scene.
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(cartoon_style_cpu_tests MODULE photo_effects_cartoon_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cartoon_style_test.cpp
  LIBS rir_special_effects knife opencv_imgproc
  ENV RIR_DEVICE_KIND=real)
if(TARGET cartoon_style_cpu_tests)
  target_compile_definitions(cartoon_style_cpu_tests PRIVATE
    "CARTOON_LUT_SCRIPT=\"${CMAKE_CURRENT_LIST_DIR}/make_color_lut.py\""
    "CARTOON_LUT_FILE=\"${CMAKE_CURRENT_LIST_DIR}/src/cartoon_color_lut.inc\"")
endif()
# The Vulkan back end (label photo_effects_cartoon_vulkan), on the driver the
# loader finds (lavapipe here) with the Khronos validation layer; hpc's
# Vulkan test main fails a test during which the layer reports. The
# shared-device test runs an underwater stream beside the cartoon ones.
set(_cvk ${CMAKE_CURRENT_LIST_DIR})
set(_cvk_hpc_tests ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests)
if(HPC_VULKAN_ENABLED AND EXISTS ${_cvk_hpc_tests}/vulkan_test_main.cpp)
  find_program(COR_CARTOON_SPIRV_VAL spirv-val)
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(cartoon_style_vulkan_tests MODULE photo_effects_cartoon_vulkan NO_MAIN
    SOURCES ${_cvk}/tests/cartoon_vulkan_test.cpp
      ${_cvk}/tests/cartoon_vulkan_shared_test.cpp
      ${_cvk_hpc_tests}/vulkan_test_main.cpp
      ${_cvk_hpc_tests}/vulkan_test_util.cpp
    LIBS rir_special_effects rir_underwater hpc opencv_imgproc TBB::tbb
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation RIR_DEVICE_KIND=real)
  if(TARGET cartoon_style_vulkan_tests)
    target_include_directories(cartoon_style_vulkan_tests PRIVATE ${_cvk}/tests ${_cvk_hpc_tests})
    if(COR_CARTOON_SPIRV_VAL)
      target_compile_definitions(cartoon_style_vulkan_tests PRIVATE HPC_SPIRV_VAL="${COR_CARTOON_SPIRV_VAL}")
    endif()
  endif()
  # The loader pointed at no driver.
  cor_test(cartoon_style_vulkan_nodriver_tests MODULE photo_effects_cartoon_vulkan
    SOURCES ${_cvk}/tests/cartoon_vulkan_nodriver_test.cpp
    LIBS rir_special_effects hpc
    ENV VK_DRIVER_FILES=/nonexistent.json)
endif()
