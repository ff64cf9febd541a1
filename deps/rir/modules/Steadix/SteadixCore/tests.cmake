# Steadix cube map, CPU maps and the map service (label steadix_maps). The pool
# cases are also meant to run under -DSANITIZE=thread.
find_package(Eigen3 REQUIRED NO_MODULE)
cor_test(steadix_core_tests MODULE steadix_maps
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/cube_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_map_test.cpp
  LIBS Steadix Eigen3::Eigen)
# With the synthetic camera's frames and a known panorama.
cor_test(steadix_synthcam_tests MODULE steadix_maps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_synthcam_test.cpp
  LIBS Steadix synthcam Eigen3::Eigen)
# The OpenCL renderer against the CPU renderer (label steadix_gpu), and the
# same renderer without an OpenCL runtime.
cor_test(steadix_opencl_tests MODULE steadix_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_opencl_test.cpp
  LIBS Steadix Eigen3::Eigen)
cor_test(steadix_opencl_disabled_tests MODULE steadix_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_opencl_disabled_test.cpp
  LIBS Steadix Eigen3::Eigen
  ENV RIR_OPENCL_RUNTIME=disabled)
cor_test(steadix_blender_tests MODULE steadix_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/weighted_blender_test.cpp
  LIBS Steadix)
# Repairs found by review (label stitch_repairs beside the module's own).
cor_test(steadix_repair_tests MODULE steadix_gpu stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/weighted_blender_limit_test.cpp
  LIBS Steadix)
# The Vulkan renderer under the Vulkan layer's test main, which fails a test on
# any validation report; and with no driver at all.
set(_steadix_vk_main ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests/vulkan_test_main.cpp)
if(EXISTS ${_steadix_vk_main})
  cor_test(steadix_vulkan_tests MODULE steadix_gpu NO_MAIN
    SOURCES ${_steadix_vk_main} ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_vulkan_test.cpp
    LIBS Steadix Eigen3::Eigen
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation)
  cor_test(steadix_vulkan_nodriver_tests MODULE steadix_gpu NO_MAIN
    SOURCES ${_steadix_vk_main} ${CMAKE_CURRENT_LIST_DIR}/tests/steadix_vulkan_nodriver_test.cpp
    LIBS Steadix Eigen3::Eigen
    ENV VK_DRIVER_FILES=/nonexistent.json)
endif()
