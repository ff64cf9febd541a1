# The shared operations beside cv::remap (BORDER_WRAP) and cv::blur, and the
# CPU back ends' frame rates, at 1920 × 960 and 3840 × 1920.
cor_bench(image_fusion_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fusion_bench.cpp
  LIBS rir_image_fusion opencv_imgproc)
