# Tests of the SURF detector, label stitch_surf.
cor_test(stitch_surf_tests MODULE stitch_surf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/surf_test.cpp
  LIBS ZedeVazurozaRer)
# The same tests with OpenCV told not to use AVX-512, so that on processors
# that have it the AVX2 kernels are checked against the plain loops as well.
cor_test(stitch_surf_avx2_tests MODULE stitch_surf
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/surf_test.cpp
  LIBS ZedeVazurozaRer
  ENV OPENCV_CPU_DISABLE=AVX512F,AVX512VL)
