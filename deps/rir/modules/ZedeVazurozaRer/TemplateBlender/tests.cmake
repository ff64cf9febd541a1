# Template blender tests (label template_cpu). The stop-request test is also
# meant to run under -DSANITIZE=thread.
cor_test(template_cpu_tests MODULE template_cpu
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_samplers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_setup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_blend_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/template_support_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
# The facade: type-code table, init, forwarders without implementation and
# the device probes (label template_cuda, with the CUDA blender's tests).
cor_test(template_facade_tests MODULE template_cuda
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/template_facade_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
