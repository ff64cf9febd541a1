# Image fusion on the CPU: geometry and map operations, the screened-Poisson
# solve, the seam correction of a pair with a known gain, the facade.
cor_test(image_fusion_cpu_tests MODULE photo_fusion_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fusion_test.cpp
  LIBS rir_image_fusion opencv_imgproc)
