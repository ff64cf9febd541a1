# Direction blend, checked against closed forms of straight and circular paths.
cor_test(stitch_direction_blend_tests MODULE stitch_support_dive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/direction_blend_test.cpp
  LIBS ZedeVazurozaRer)
