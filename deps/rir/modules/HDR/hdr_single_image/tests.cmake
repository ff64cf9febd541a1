# Tests of the single-image HDR on the CPU (label photo_single_hdr_cpu): the
# closed forms of the steps, the guided filter against OpenCV's, a scene with
# known truth, the pixel formats and the facade's table of answers.
find_package(OpenCV REQUIRED COMPONENTS core imgproc ximgproc)
set(_shi ${CMAKE_CURRENT_LIST_DIR})
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(hdr_single_image_tests MODULE photo_single_hdr_cpu
  SOURCES
    ${_shi}/tests/hdr_steps_test.cpp
    ${_shi}/tests/hdr_cpu_test.cpp
    ${_shi}/tests/hdr_facade_test.cpp
  LIBS rir_hdr opencv_imgproc opencv_ximgproc
  ENV RIR_DEVICE_KIND=real)
if(TARGET hdr_single_image_tests)
  target_include_directories(hdr_single_image_tests PRIVATE ${_shi}/src ${_shi}/tests)
endif()

# Tests of the Vulkan back ends (label photo_single_hdr_vulkan), on the driver
# the loader finds (lavapipe here) with the Khronos validation layer; hpc's
# Vulkan test main fails a test during which the layer reports an error.
set(_shi_vk_tests ${CMAKE_SOURCE_DIR}/deps/rir/modules/hpc/vulkan/tests)
if(COR_HDR_VULKAN AND EXISTS ${_shi_vk_tests}/vulkan_test_main.cpp)
  find_program(COR_HDR_SPIRV_VAL spirv-val)
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(hdr_single_image_vulkan_tests MODULE photo_single_hdr_vulkan NO_MAIN
    SOURCES
      ${_shi}/tests/hdr_vulkan_cpu_test.cpp
      ${_shi}/tests/hdr_vulkan_shader_test.cpp
      ${_shi}/tests/hdr_vulkan_stream_test.cpp
      ${_shi}/tests/hdr_vulkan_shared_test.cpp
      ${_shi}/tests/hdr_vulkan_facade_test.cpp
      ${_shi_vk_tests}/vulkan_test_main.cpp
      ${_shi_vk_tests}/vulkan_test_util.cpp
    LIBS rir_hdr hpc opencv_imgproc
    ENV VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation RIR_DEVICE_KIND=real)
  if(TARGET hdr_single_image_vulkan_tests)
    target_include_directories(hdr_single_image_vulkan_tests PRIVATE ${_shi}/src ${_shi}/tests ${_shi_vk_tests})
    if(COR_HDR_SPIRV_VAL)
      target_compile_definitions(hdr_single_image_vulkan_tests PRIVATE HPC_SPIRV_VAL="${COR_HDR_SPIRV_VAL}")
    endif()
  endif()
  # The loader pointed at no driver.
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(hdr_single_image_vulkan_nodriver_tests MODULE photo_single_hdr_vulkan
    SOURCES ${_shi}/tests/hdr_vulkan_nodriver_test.cpp
    LIBS rir_hdr hpc
    ENV VK_DRIVER_FILES=/nonexistent.json RIR_DEVICE_KIND=real)
  if(TARGET hdr_single_image_vulkan_nodriver_tests)
    target_include_directories(hdr_single_image_vulkan_nodriver_tests PRIVATE ${_shi}/src)
  endif()
endif()

# Tests of the OpenCL back end (label photo_single_hdr_opencl), on the
# machine's OpenCL runtime (PoCL here); every test first checks that the
# device is PoCL's. The OpenGL texture forms run under an X display (Xvfb)
# with a real context from the engine's offscreen environment.
if(COR_HDR_OPENCL)
  # Its automatic lists in the facade's own order: the devices count as real ones.
  cor_test(hdr_single_image_opencl_tests MODULE photo_single_hdr_opencl
    SOURCES ${_shi}/tests/hdr_cl_test.cpp
    LIBS rir_hdr hpc opencv_imgproc
    ENV RIR_DEVICE_KIND=real)
  if(TARGET hdr_single_image_opencl_tests)
    target_include_directories(hdr_single_image_opencl_tests PRIVATE ${_shi}/src ${_shi}/tests)
  endif()
endif()
if(COR_HDR_OPENCL AND TARGET orxoryol_gl_test_support)
  cor_test(hdr_single_image_opencl_gl_tests MODULE photo_single_hdr_opencl NO_MAIN TIMEOUT 120
    SOURCES ${_shi}/tests/hdr_cl_gl_test.cpp ${_shi}/tests/hdr_gl_main.cpp
    LIBS rir_hdr hpc orxoryol orxoryol_gl_test_support)
  if(TARGET hdr_single_image_opencl_gl_tests)
    target_include_directories(hdr_single_image_opencl_gl_tests PRIVATE ${_shi}/src ${_shi}/tests)
  endif()
endif()

# Tests of the CUDA back end (label photo_single_hdr_cuda): its per-pixel
# rules on the host (built with or without CUDA); where nvcc is found, the
# launch shapes, the machine without a device and (where a device answers)
# the video table and the agreement with the CPU.
cor_test(hdr_single_image_cuda_rules_tests MODULE photo_single_hdr_cuda
  SOURCES ${_shi}/tests/hdr_cuda_rules_test.cpp
  LIBS rir_hdr opencv_imgproc)
if(TARGET hdr_single_image_cuda_rules_tests)
  target_include_directories(hdr_single_image_cuda_rules_tests PRIVATE ${_shi}/src ${_shi}/tests)
endif()
if(TARGET rir_hdr)
  cor_cuda_target(rir_hdr)
endif()
if(COR_HDR_CUDA)
  cor_test(hdr_single_image_cuda_tests MODULE photo_single_hdr_cuda TIMEOUT 60
    SOURCES ${_shi}/tests/hdr_cuda_backend_test.cpp
    LIBS rir_hdr hpc opencv_imgproc)
  if(TARGET hdr_single_image_cuda_tests)
    target_include_directories(hdr_single_image_cuda_tests PRIVATE ${_shi}/src ${_shi}/tests)
  endif()
  if(TARGET orxoryol_gl_test_support)
    # The shared-texture road with real OpenGL textures (skips without a
    # CUDA device driving the context).
    cor_test(hdr_single_image_cuda_gl_tests MODULE photo_single_hdr_cuda NO_MAIN TIMEOUT 120
      SOURCES ${_shi}/tests/hdr_cuda_gl_test.cpp ${_shi}/tests/hdr_gl_main.cpp
      LIBS rir_hdr hpc orxoryol orxoryol_gl_test_support)
    if(TARGET hdr_single_image_cuda_gl_tests)
      target_include_directories(hdr_single_image_cuda_gl_tests PRIVATE ${_shi}/src ${_shi}/tests)
    endif()
  endif()
endif()
