# The DCT denoiser: transforms against cv::dct, the block mask against
# cv::RNG, caching, and the result beside cv::xphoto::dctDenoising (label
# photo_night_denoise_cpu).
cor_test(dct_denoise_tests MODULE photo_night_denoise_cpu denoise
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dct_denoise_test.cpp
  LIBS rir_denoise opencv_imgproc opencv_xphoto)
if(TARGET dct_denoise_tests)
  target_include_directories(dct_denoise_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
