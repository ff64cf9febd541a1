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
