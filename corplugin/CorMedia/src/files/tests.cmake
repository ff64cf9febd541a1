# The per-file object (label cormedia_files): its CUDA context over the
# render engine's stand-in driver and runtime libraries.
cor_test(cormedia_cuda_context_tests MODULE cormedia_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_context_test.cpp
  LIBS cormedia_core ORXRender zavavudi knife ${CMAKE_DL_LIBS})
if(TARGET cormedia_cuda_context_tests AND TARGET orxrender_fake_cuda_full AND TARGET orxrender_fake_cuda_runtime)
  add_dependencies(cormedia_cuda_context_tests orxrender_fake_cuda_full orxrender_fake_cuda_runtime)
  target_compile_definitions(cormedia_cuda_context_tests PRIVATE
    "FAKE_CUDA_DRIVER=\"$<TARGET_FILE:orxrender_fake_cuda_full>\""
    "FAKE_CUDA_RUNTIME=\"$<TARGET_FILE:orxrender_fake_cuda_runtime>\"")
endif()
# The stabiliser registry over camera files made by the test, and the
# library's stabilisation back end inside what it hands out.
cor_test(cormedia_stabilizer_registry_tests MODULE cormedia_files TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/stabilizer_registry_test.cpp
  LIBS cormedia_core cormedia_gyro ORXRender ExtraInfoTools corv_sample_writer synthcam llog_testing)
# The per-file object's records against ffprobe, and its extractors.
cor_test(cormedia_file_object_tests MODULE cormedia_files TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/file_object_test.cpp
  LIBS cormedia_core ORXRender zavavudi corv_sample_writer synthcam knife rir_jpeg_whole_testing)
# Hostile photos refused within a memory bound (labels cormedia_files and
# hostile_inputs).
cor_test_labels(cormedia_file_object_tests LABELS cormedia_files hostile_inputs
  TESTS FileRecords.HostilePhotosAreRefusedWithinAMemoryBound)
# A lens record the exports refuse describes no camera (labels hostile_inputs
# and cormedia_files).
cor_test(cormedia_lens_record_tests MODULE hostile_inputs cormedia_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lens_record_test.cpp
  LIBS cormedia_core ORXRender zavavudi corv_sample_writer knife)
if(TARGET cormedia_lens_record_tests)
  target_include_directories(cormedia_lens_record_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../render)
endif()
# The photo data walk against pictures OpenCV encodes (labels cormedia_files
# and hostile_inputs).
cor_test(cormedia_photo_data_tests MODULE cormedia_files hostile_inputs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/photo_data_test.cpp
  LIBS cormedia_core opencv_core opencv_imgcodecs)
cor_fuzz(cormedia_jpeg_end_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/jpeg_end_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/PhotoData.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/..)
