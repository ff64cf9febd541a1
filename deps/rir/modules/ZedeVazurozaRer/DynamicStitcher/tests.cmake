# Tests of the dynamic stitcher and its matcher, label stitch_dynamic. The
# suppressions only matter in a -DSANITIZE=thread build (see tsan.supp).
set(_ds ${CMAKE_CURRENT_LIST_DIR}/tests)
cor_test(stitch_dynamic_tests MODULE stitch_dynamic
  SOURCES
    ${_ds}/my_match_template_test.cpp
    ${_ds}/dynamic_sticher_test.cpp
    ${_ds}/row_rules_test.cpp
  LIBS ZedeVazurozaRer opencv_imgproc
  ENV TSAN_OPTIONS=suppressions=${_ds}/tsan.supp)
