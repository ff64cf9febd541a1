# The adjustments on cv::UMat images against their host results, on PoCL's
# CPU device (OpenCV's OpenCL layer reaches it only with
# OPENCV_OPENCL_DEVICE=:CPU:), and with OpenCL switched off.
cor_test(imageproc_opencl_tests MODULE photo_effects_adjust_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/adjust_opencl_test.cpp
  LIBS rir_imageproc opencv_imgproc
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
cor_test(imageproc_opencl_nodevice_tests MODULE photo_effects_adjust_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/adjust_opencl_nodevice_test.cpp
  LIBS rir_imageproc
  ENV OPENCV_OPENCL_DEVICE=disabled)
