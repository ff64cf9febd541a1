# The multi-frame averaging beside the same arithmetic in OpenCV calls, the
# whole video mode (flows included) in BGR24 and YUV420, and the DCT denoiser
# beside cv::xphoto::dctDenoising, all at 1920 x 1080.
cor_bench(denoise_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/denoise_bench.cpp
  LIBS rir_denoise opencv_imgproc opencv_xphoto TBB::tbb)
if(TARGET denoise_bench)
  target_include_directories(denoise_bench PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../sequenceDenoise/src
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
