# Tests of the camera metadata, its layout types, offsets and cache, and the
# wide-angle view table (label atelier_footage_metadata); files are made by
# ffmpeg and our trailer writer, frame times checked against ffprobe.
cor_test(atelier_footage_metadata_tests MODULE atelier_footage_metadata NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_metadata_test.cpp
  LIBS atelier atelier_test_main cor_cuda hpc $<$<BOOL:${WITH_CUDA}>:cumat>)
if(TARGET atelier_footage_metadata_tests)
  target_compile_definitions(atelier_footage_metadata_tests PRIVATE
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/make_linear_dng.py"
    MAKE_MOSAIC_DNG="${PROJECT_SOURCE_DIR}/src/utilities/tests/fixtures/make_mosaic_dng.py")
endif()
