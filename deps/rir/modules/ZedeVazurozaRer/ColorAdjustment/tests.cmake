# Remaps of the colour adjustment and their samplers.
cor_test(stitch_color_remap_tests MODULE stitch_maps_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BilinearRemap_test.cpp
  LIBS ZedeVazurozaRer)
# Colour matching between the lenses: the panorama way's gain maps and the
# frame way, on frames of the synthetic camera measured with OpenCV's remap;
# the template blender blending with the gain maps.
cor_test(stitch_colour_cpu_tests MODULE stitch_colour_cpu
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seam_gains_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_adjustment_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/blender_colour_test.cpp
  LIBS ZedeVazurozaRer synthcam)
