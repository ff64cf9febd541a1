# The CUDA kernels' per-pixel rules on the host against the CPU formulas,
# the launchers' refusals and failure codes (without a device), and the
# device images against the host results where a device answers.
cor_test(imageproc_cuda_tests MODULE photo_effects_adjust_gpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/adjust_cuda_rules_test.cpp
  LIBS rir_imageproc hpc opencv_imgproc)
