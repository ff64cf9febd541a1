# The online raw stack and the rotation estimate (label photo_night_raw_stack).
cor_test(super_night_stacking_tests MODULE photo_night_raw_stack super_night
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/stacking_online_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/motion_estimate_test.cpp
  LIBS rir_super_night synthcam opencv_imgproc opencv_video)
if(TARGET super_night_stacking_tests)
  target_include_directories(super_night_stacking_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests
    ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
