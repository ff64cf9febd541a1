# The multi-frame denoiser: protocol, facade codes, closed forms, OpenCV's
# flows, noise figures (label photo_night_denoise_cpu).
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(sequence_denoise_tests MODULE photo_night_denoise_cpu denoise
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_denoise_test.cpp
  LIBS rir_denoise hpc opencv_video opencv_imgproc
  ENV RIR_DEVICE_KIND=real)
if(TARGET sequence_denoise_tests)
  target_include_directories(sequence_denoise_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
