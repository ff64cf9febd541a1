# Lens maps, checked against closed forms, round trips through the inverse
# projections and frames of the synthetic dual-fisheye camera.
cor_test(stitch_maps_lens_tests MODULE stitch_maps_lens
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sphere_maps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dewarp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_maps_test.cpp
  LIBS ZedeVazurozaRer synthcam)
# Refused lens lists and sizes (labels stitch_maps_lens and stitch_repairs).
cor_test(stitch_maps_lens_repairs_tests MODULE stitch_maps_lens stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dewarp_repairs_test.cpp
  LIBS ZedeVazurozaRer)
