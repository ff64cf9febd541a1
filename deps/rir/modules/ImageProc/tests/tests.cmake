# The six adjustments against their formulas and OpenCV's chains, the
# tone-curve toolkit, the pictures, the guided filters against OpenCV's
# contrib guided filter and the dehaze on a synthetic haze.
find_package(OpenCV REQUIRED COMPONENTS ximgproc)
cor_test(imageproc_tests MODULE photo_effects_adjust_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adjust_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pictures_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tone_curve_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/guided_filter_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dehaze_test.cpp
  LIBS rir_imageproc opencv_imgproc opencv_ximgproc)
if(TARGET imageproc_tests)
  # The dehaze's worker bands are private; their test includes them.
  target_include_directories(imageproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../dehaze/src)
endif()
# The tuning window under a display (Xvfb in the tests); skips without one.
find_package(Qt5 REQUIRED COMPONENTS Widgets)
cor_test(imageproc_window_tests MODULE photo_effects_adjust_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tuning_window_test.cpp
  LIBS rir_imageproc opencv_highgui Qt5::Widgets)
