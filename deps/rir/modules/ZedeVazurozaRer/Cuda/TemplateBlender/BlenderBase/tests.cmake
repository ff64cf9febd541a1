# The CUDA template blender: host-side cases, and the device cases where a
# device answers (label template_cuda, with the facade's tests). It shares the
# template blender tests' fixtures.
if(WITH_CUDA AND COR_BUILD_TESTS)
  cor_test(template_cuda_tests MODULE template_cuda
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_template_blender_test.cpp
    LIBS ZedeVazurozaRer hpc synthcam opencv_imgproc)
  target_include_directories(template_cuda_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../../TemplateBlender/tests)
  # Repairs (labels template_cuda and stitch_repairs).
  cor_test(template_cuda_repairs_tests MODULE template_cuda stitch_repairs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cuda_template_repairs_test.cpp
    LIBS ZedeVazurozaRer hpc synthcam opencv_imgproc)
  target_include_directories(template_cuda_repairs_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../../TemplateBlender/tests)
endif()
