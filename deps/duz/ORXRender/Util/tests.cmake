# Screen–sphere point mapping and the view camera controllers (label
# orxrender_models_view).
cor_test(orxrender_view_util_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/screen_sphere_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/view_pose_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/camera_controller_test.cpp
  LIBS ORXRender)
# The controller across threads, in a program of its own that needs only the
# controller's sources and the engine core, so that a ThreadSanitizer build
# (-DSANITIZE=thread) builds little besides it.
cor_test(orxrender_camera_controller_thread_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/camera_controller_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CameraController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BaseCameraController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SphereViewMode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenSphere.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../RenderModel/CameraPose.cpp
  LIBS orxoryol llog)
if(TARGET orxrender_camera_controller_thread_tests)
  target_include_directories(orxrender_camera_controller_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

# The engine core's logger (label orxrender_lens_offset).
cor_test(orxrender_logger_tests MODULE orxrender_lens_offset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/oryol_logger_test.cpp
  LIBS ORXRender)

# The GPU sync event (label orxrender_textures_upload): its own small program
# on llog only, so that a -DSANITIZE=thread build needs little else.
cor_test(orxrender_gpu_sync_event_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/gpu_sync_event_test.cpp ${CMAKE_CURRENT_LIST_DIR}/GPUSyncEvent.cpp
  LIBS llog)
if(TARGET orxrender_gpu_sync_event_tests)
  target_include_directories(orxrender_gpu_sync_event_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
# The OpenCL helpers (label orxrender_textures_upload): GL under X (Xvfb),
# OpenCL on PoCL.
cor_test(orxrender_opencl_util_tests MODULE orxrender_textures_upload NO_MAIN TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencl_util_test.cpp
  LIBS orxrender_gl_test_support ORXRender
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
# CUDA library loading without a driver (label orxrender_textures_upload),
# and with two stand-in driver libraries of ours: complete, and without
# cuCtxGetDevice.
cor_test(orxrender_cuda_libraries_tests MODULE orxrender_textures_upload
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_libraries_test.cpp
  LIBS ORXRender)
if(TARGET orxrender_cuda_libraries_tests)
  add_library(orxrender_fake_cuda_full MODULE ${CMAKE_CURRENT_LIST_DIR}/tests/fake_cuda_driver.cpp)
  add_library(orxrender_fake_cuda_partial MODULE ${CMAKE_CURRENT_LIST_DIR}/tests/fake_cuda_driver.cpp)
  target_compile_definitions(orxrender_fake_cuda_partial PRIVATE FAKE_CUDA_WITHOUT_GET_DEVICE)
  # The runtime's stand-in, for users that need both tables.
  add_library(orxrender_fake_cuda_runtime MODULE ${CMAKE_CURRENT_LIST_DIR}/tests/fake_cuda_runtime.cpp)
  add_dependencies(orxrender_cuda_libraries_tests orxrender_fake_cuda_full orxrender_fake_cuda_partial)
  target_compile_definitions(orxrender_cuda_libraries_tests PRIVATE
    "FAKE_CUDA_FULL=\"$<TARGET_FILE:orxrender_fake_cuda_full>\""
    "FAKE_CUDA_PARTIAL=\"$<TARGET_FILE:orxrender_fake_cuda_partial>\"")
endif()
# Image decoding and the texture utilities (label orxrender_textures_video):
# decoding against OpenCV, textures on real GL under X (Xvfb).
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
cor_test(orxrender_image_utils_tests MODULE orxrender_textures_video NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/image_utils_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender opencv_imgcodecs opencv_imgproc)
# The static meshes of the render objects (label orxrender_objects_base).
cor_test(orxrender_geometry_builder_tests MODULE orxrender_objects_base
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/geometry_builder_test.cpp
  LIBS ORXRender)
# The mesh importer's four kinds (label render_handles_support), in a program
# of its own sources.
cor_test(orxrender_mesh_importer_tests MODULE render_handles_support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mesh_importer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/MeshImporter.cpp
  LIBS knife llog PkgConfig::ORXRENDER_TINYOBJ)
if(TARGET orxrender_mesh_importer_tests)
  target_include_directories(orxrender_mesh_importer_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
# Mesh files are outside input: both readers under libFuzzer (-DFUZZ=ON).
set(_mesh_fuzz_args
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/mesh_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/MeshImporter.cpp
  LIBS knife llog PkgConfig::ORXRENDER_TINYOBJ
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/..)
cor_fuzz(orxrender_mesh_obj_fuzz ${_mesh_fuzz_args})
cor_fuzz(orxrender_mesh_binary_fuzz ${_mesh_fuzz_args})
if(TARGET orxrender_mesh_binary_fuzz)
  target_compile_definitions(orxrender_mesh_binary_fuzz PRIVATE MESH_FUZZ_BINARY)
endif()
