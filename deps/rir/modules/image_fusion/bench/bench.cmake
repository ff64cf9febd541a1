# The shared operations beside cv::remap (BORDER_WRAP) and cv::blur, and the
# CPU back ends' frame rates, at 1920 × 960 and 3840 × 1920; MLP beside
# cv::MergeMertens of the same pair up to 5760 × 2880.
cor_bench(image_fusion_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fusion_bench.cpp
  LIBS rir_image_fusion opencv_imgproc opencv_photo)
# MGP2::Process beside cv::detail::MultiBandBlender and the screened-Poisson
# solve beside cv::dct + cv::idct, on a widened 3840 x 1920 frame.
cor_bench(image_fusion_solvers_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/solvers_bench.cpp
  LIBS rir_image_fusion opencv_imgproc opencv_stitching)
