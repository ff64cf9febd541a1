# Tests of the offset rotation utilities (label stitch_lens_rewrite).
cor_test(stitch_offset_rotation_utils_tests MODULE stitch_lens_rewrite
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offset_rotation_utils_test.cpp
  LIBS ZedeVazurozaRer)
