# Raw pipeline core: filter codes, grey preview, RCD against OpenCV's
# demosaicing, defect pixel correction.
cor_test(isp_tests MODULE template_formats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/isp_test.cpp
  LIBS rir_isp opencv_imgproc)
# Every demosaic algorithm against synthetic frames and OpenCV, determinism
# over threads, the device forms and refusals, the tone-curve tables (OpenCL
# on PoCL's CPU device).
cor_test(isp_demosaic_tests MODULE isp_demosaic
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demosaic_test.cpp ${CMAKE_CURRENT_LIST_DIR}/curve_test.cpp
  LIBS rir_isp hpc opencv_imgproc TBB::tbb
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
# Upright turns, planes and phases, mosaic resizing, camera colour, highlight
# recovery, vibrance, the half-size grey previews and the defect masks.
cor_test(isp_raw_steps_tests MODULE isp_raw_steps
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_test.cpp ${CMAKE_CURRENT_LIST_DIR}/color_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gray_preview_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/defect_mask_test.cpp
  LIBS rir_isp hpc opencv_imgproc TBB::tbb)
# The bracket fusion weights: the well-exposedness map, its highlight bias and
# clipping mask, and the ghost regions of a bracket against OpenCV's connected
# components and a synthetic bracket with a moved square.
cor_test(isp_exposure_weight_tests MODULE photo_hdr_raw_weights
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exposure_weight_test.cpp
  LIBS rir_isp opencv_imgproc)
# The bracket fusion steps: luminance-matched weights and fusion, the detail
# and equalising tone maps, the box guided filter (against OpenCV's) and
# saturation scaling.
cor_test(isp_bracket_fusion_tests MODULE photo_hdr_bracket_fusion
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bracket_fusion_test.cpp
  LIBS rir_isp opencv_imgproc opencv_ximgproc TBB::tbb)
# The multi-scale box filter's accumulation loops against cv::blur bands and
# cv::Mat arithmetic for every depth and channel count.
cor_test(isp_multi_scale_box_tests MODULE photo_fusion_solvers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/multi_scale_box_filter_test.cpp
  LIBS rir_isp opencv_imgproc)
# Black level, the raw development step, manual, automatic and underwater
# white balance and the simple estimators, against closed forms, OpenCV's
# demosaicing, grey-world balance and histograms; the CUDA kernels' rules
# against the CPU workers (device cases skip without a device).
cor_test(isp_white_balance_tests MODULE photo_raw_white_balance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/white_balance_test.cpp ${CMAKE_CURRENT_LIST_DIR}/auto_white_balance_test.cpp
  LIBS rir_isp hpc opencv_imgproc opencv_xphoto)
# The grey-world estimate without a tile, and the upright turn of
# every DNG record orientation against the TIFF definition of its value.
cor_test(isp_raw_repairs_tests MODULE photo_raw_white_balance raw_photo_roads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_repairs_test.cpp
  LIBS rir_isp opencv_imgproc)
# Histograms against cv::calcHist, automatic exposure, lens-shading gain
# maps, curve parameters, gain and tone curves and their application against
# closed forms, and the residual black-level fix.
cor_test(isp_raw_curves_tests MODULE photo_raw_curves
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/histogram_test.cpp ${CMAKE_CURRENT_LIST_DIR}/raw_gain_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tone_curve_test.cpp ${CMAKE_CURRENT_LIST_DIR}/black_level_fix_test.cpp
  LIBS rir_isp opencv_imgproc TBB::tbb)
# Local tone mapping and its parts: the multi-scale box filter's fusion, the
# fast guided filter, sharpening and local contrast, pyramids and exposure
# curves, against cv::blur closed forms, OpenCV's guided filter and pyramids.
cor_test(isp_tone_mapping_tests MODULE photo_raw_tone_mapping
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/box_fusion_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fast_guided_filter_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/detail_test.cpp ${CMAKE_CURRENT_LIST_DIR}/pyramid_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/local_tone_mapping_test.cpp
  LIBS rir_isp opencv_imgproc opencv_ximgproc TBB::tbb)
