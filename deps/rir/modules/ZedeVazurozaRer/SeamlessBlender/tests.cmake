# Tests of the seamless blender facade and the CPU per-format blenders (label
# seamless_cpu).
cor_test(seamless_facade_tests MODULE seamless_cpu
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_facade_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_formats_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc)
