# Tests of the path resolver, the footage file-name rules and the presets
# (label atelier_shell_paths). The file-name rules run on camera files made
# by our own sample writer.
cor_test(atelier_paths_tests MODULE atelier_shell_paths NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/path_resolver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/presets_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)
# Tests of the application helpers: frames and images, validators, footage
# facts, snapshots, the case-detection reset and the render set-up (label
# atelier_shell_helpers).
cor_test(atelier_helpers_tests MODULE atelier_shell_helpers NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/helpers_test.cpp
  LIBS atelier atelier_test_main cor_cuda hpc $<$<BOOL:${WITH_CUDA}>:cumat> swscale corv_sample_writer synthcam
       ZedeVazurozaRer opencv_imgcodecs)
