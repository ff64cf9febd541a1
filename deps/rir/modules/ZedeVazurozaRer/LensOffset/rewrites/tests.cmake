# Tests of the offset rewrites and lens fits (label stitch_lens_rewrite).
cor_test(stitch_lens_rewrite_tests MODULE stitch_lens_rewrite
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_conversions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_rotations_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/rig_tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lens_fits_test.cpp
  LIBS ZedeVazurozaRer)
