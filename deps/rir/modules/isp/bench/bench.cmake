# RCD and Simple beside OpenCV's edge-aware and VNG demosaicing on one
# 6000 × 4000 mosaic, at the same thread counts.
cor_bench(isp_demosaic_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demosaic_bench.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
# The camera-to-sRGB conversion beside cv::transform followed by cv::min on a
# 6000 × 4000 CV_16UC3 image; defect detection and correction on a mosaic of
# that size (no peer).
cor_bench(isp_raw_steps_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_steps_bench.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
# The bracket fusion helpers: labelRegions beside cv::connectedComponents on
# a 1440 × 720 mask of blobs, WellExposednessWeight beside the same formula as
# an OpenCV chain on a 5760 × 2880 BGR image.
cor_bench(isp_exposure_weight_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exposure_weight_bench.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
# The self-guided box filter beside cv::ximgproc::guidedFilter on a 1500 × 750
# float luminance (radius 21, eps 0.01), and the detail tone map on it.
cor_bench(isp_bracket_fusion_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bracket_fusion_bench.cpp
  LIBS rir_isp opencv_imgproc opencv_ximgproc TBB::tbb)
# The raw development step (with a 4 × (13 × 17) gain map) and the manual
# white balance beside one cv::Mat::convertTo pass on a 6000 × 4000 raw.
cor_bench(isp_white_balance_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/white_balance_bench.cpp
  LIBS rir_isp TBB::tbb)
# The general 16-bit histogram beside cv::calcHist with 65536 bins on a
# 6000 × 4000 image; the colour form of UseCurve on 6000 × 4000 (no peer).
cor_bench(isp_raw_curves_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_curves_bench.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
# The multi-scale box filter beside the cv::blur calls of its fusion (three
# 3000 × 1500 greys), the fast guided filter beside cv::ximgproc::guidedFilter
# at full resolution (6000 × 4000, r 120), and the local tone mapping of a
# 6000 × 4000 CV_16UC3 image (no peer).
cor_bench(isp_tone_mapping_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tone_mapping_bench.cpp
  LIBS rir_isp opencv_imgproc opencv_ximgproc TBB::tbb)
