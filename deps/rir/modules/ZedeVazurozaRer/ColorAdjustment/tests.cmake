# Remaps of the colour adjustment and their samplers.
cor_test(stitch_color_remap_tests MODULE stitch_maps_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BilinearRemap_test.cpp
  LIBS ZedeVazurozaRer)
