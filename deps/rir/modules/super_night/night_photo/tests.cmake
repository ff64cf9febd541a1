# The night photo on a chart burst made at test time (label photo_night_modes).
cor_test(super_night_photo_tests MODULE photo_night_modes super_night
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/super_night_test.cpp
  LIBS rir_super_night opencv_imgproc)
