# Tests of the seamless blender's base (label seamless_base).
cor_test(seamless_base_tests MODULE seamless_base
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_samplers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/parallel_remap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_row_bodies_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_blender_base_test.cpp
  LIBS ZedeVazurozaRer opencv_imgproc)
# Tests of the CPU seamless blender (label seamless_cpu).
cor_test(seamless_cpu_tests MODULE seamless_cpu
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_maps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_cpu_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
# The blend plan on the stitching road (label stitch_speed): planned
# panoramas against the per-pixel formula for every format, the plan kept up
# to date by the seam step, and the stitched chart's floors. The second
# program runs the same with AVX2 switched off, so the scalar row loops meet
# the formula too.
cor_test(stitch_speed_tests MODULE stitch_speed
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/blend_plan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/seamless_formats_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc opencv_imgcodecs)
cor_test(stitch_speed_scalar_tests MODULE stitch_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/blend_plan_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc
  ENV OPENCV_CPU_DISABLE=AVX2)
