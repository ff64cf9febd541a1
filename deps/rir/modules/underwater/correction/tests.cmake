# The facade, the stages against closed forms, a synthetic underwater chart
# and the SSE4.1 back end beside the CPU one.
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(underwater_correction_tests MODULE photo_effects_underwater_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/underwater_correction_test.cpp
  LIBS rir_underwater opencv_imgproc opencv_xphoto
  ENV RIR_DEVICE_KIND=real)
