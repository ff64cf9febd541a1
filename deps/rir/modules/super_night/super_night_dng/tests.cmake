# The raw night stacker and the development chain (label photo_night_raw_stack).
cor_test(super_night_dng_tests MODULE photo_night_raw_stack super_night
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hdr_plus_test.cpp
  LIBS rir_super_night synthcam rir_hdr opencv_imgproc)
if(TARGET super_night_dng_tests)
  target_include_directories(super_night_dng_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
