# Tests of the SURF detector, label stitch_surf.
cor_test(stitch_surf_tests MODULE stitch_surf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/surf_test.cpp
  LIBS ZedeVazurozaRer)
